/*
 * Checks how a flat list of match events becomes numbered time spans, and how goals and clip
 * windows are then fitted to them. The event-based tests build their input with ev and compare
 * whole results, while the goal and clamping tests start from hand-written spans, so a failure
 * there does not come from the span computation.
 */
#include "core/pipeline/match_spans.h"

#include <gtest/gtest.h>

namespace velmora::pipeline {
namespace {

using model::Event;
using model::GoalEvent;

Event ev(double t, const char* type, long long match = 1) {
    return {t, type, {{"match", match}}};
}

// Every event keeps match 1 from ev's default, so the 2 in some expected spans must come from the
// computation. Full times follow all kick-offs, so the list need not be in time order.
std::vector<Event> kickoffs_and_fulltimes(std::vector<double> k1, std::vector<double> ft) {
    std::vector<Event> out;
    for (double t : k1) {
        out.push_back(ev(t, "KICKOFF_1"));
    }
    for (double t : ft) {
        out.push_back(ev(t, "FT"));
    }
    return out;
}

TEST(MatchSpans, Table) {
    struct Case {
        const char* name;
        std::vector<double> kickoffs, fulltimes;
        double duration;
        MatchSpans expected;
    } cases[] = {
        {"two matches", {60, 3000}, {2900, 5800}, 6000, {{1, {60, 2900}}, {2, {3000, 5800}}}},
        {"full time too early", {60, 3000}, {120}, 0, {{1, {60, 3000}}}},
        {"no full time, length unknown", {100}, {}, 0, {}},
        {"no full time, runs to the end", {100}, {}, 4000, {{1, {100, 4000}}}},
        {"later of two full times", {60}, {1000, 2800}, 3000, {{1, {60, 2800}}}},
        {"repeated kick-off counted once", {60, 60, 3000}, {2900}, 0, {{1, {60, 2900}}}},
        {"full time past the window", {60, 3000}, {3100}, 0, {{1, {60, 3000}}, {2, {3000, 3100}}}},
        {"too early, no window", {60}, {100}, 0, {}},
        {"full time before the kick-off ignored", {500}, {100}, 900, {{1, {500, 900}}}},
    };
    // The table brackets the shortest match: a full time 60 s after the kick-off (60 to 120) is
    // rejected, one 100 s after it (3000 to 3100) is accepted.
    for (const auto& c : cases) {
        EXPECT_EQ(compute_match_spans(kickoffs_and_fulltimes(c.kickoffs, c.fulltimes), c.duration),
                  c.expected)
            << c.name;
    }
}

TEST(MatchSpans, GoalsTakeTheFirstContainingSpan) {
    const MatchSpans spans{{1, {60, 3000}}, {2, {3000, 5800}}};
    std::vector<GoalEvent> goals{{30, "oben", "MY", 1},
                                 {3000, "oben", "MY", 1},
                                 {4000, "unten", "OPP", 1},
                                 {9000, "oben", "MY", 4}};
    // Numbers change in place: the goal at 4000 enters as 1 and leaves as 2. The one at 9000
    // enters as 4, so keeping it differs visibly from a reset to 1.
    assign_goals_to_matches(goals, spans);
    EXPECT_EQ(goals[0].match, 1); // before every span: keeps its number
    EXPECT_EQ(goals[1].match, 1); // on the border: the lower number
    EXPECT_EQ(goals[2].match, 2);
    EXPECT_EQ(goals[3].match, 4);
}

TEST(MatchSpans, ClampingIntoTheMatch) {
    const MatchSpans spans{{1, {60, 3000}}};
    // A goal at 30 s with post 4: its window ends before the span starts.
    const Span early = clamp_to_match({22, 34}, 1, spans);
    // No overlap shows as an end not after the start; the exact values are left open.
    EXPECT_FALSE(early.t1 > early.t0);
    EXPECT_EQ(clamp_to_match({2989, 3001}, 1, spans), (Span{2989, 3000}));
    EXPECT_EQ(clamp_to_match({10, 20}, 2, spans), (Span{10, 20})); // no span: unchanged
}

TEST(MatchSpans, SegmentsNeedAllFourMarkersInOrder) {
    std::vector<Event> events{
        ev(10, "KICKOFF_1", 1),   ev(400, "HT_START", 1),   ev(500, "KICKOFF_2", 1),
        ev(900, "FT", 1),         ev(1000, "KICKOFF_1", 2), ev(1300, "HT_START", 2),
        ev(1400, "KICKOFF_2", 2), ev(2000, "KICKOFF_1", 3), ev(1900, "HT_START", 3),
        ev(2100, "KICKOFF_2", 3), ev(2500, "FT", 3),
    };
    events.push_back({950, "FT", {}}); // no match key: counts as match 1, replaces 900
    // Match 2 drops out for want of a full time, match 3 because its half time at 1900 precedes
    // its kick-off at 2000.
    EXPECT_EQ(match_segments(events), (std::vector<MatchSegment>{{1, 10, 400, 500, 950}}));
}

TEST(MatchSpans, MatchNumberReading) {
    struct Case {
        model::Payload payload;
        int expected;
    } cases[] = {
        {{}, 1},
        {{{"match", 3LL}}, 3},
        {{{"match", 0LL}}, 1},
        {{{"match", std::string("2")}}, 2},
        {{{"match", std::string("")}}, 1},
        {{{"match", std::string("x")}}, 1},
        {{{"match", true}}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(match_number_of({0, "FT", c.payload}), c.expected);
    }
}

} // namespace
} // namespace velmora::pipeline
