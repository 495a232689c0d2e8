/*
 * Checks how a Timeline turns a gap in the HUD into a half time, a full time or a mere pause, by
 * comparing the events it emits with exact lists. A gap starts at off_start_t, mark_long_gap turns
 * it into a pending break once it has lasted long enough, and the verdict falls when the HUD
 * returns or when close ends the video. The helper judge runs the return for one case, in an order
 * that must be kept. The last test covers the Emitter, which stores every event it is given but
 * writes a log line for some types only.
 */
#include "core/hud/emitter.h"
#include "core/hud/timeline.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace velmora::hud {
namespace {

using model::Event;
using model::Payload;

// The match number goes in as long long, the type the payload is read back with.
Event ev(double t, const char* type, int match) {
    return {t, type, Payload{{"match", static_cast<long long>(match)}}};
}
Event ev(double t, const char* type) {
    return {t, type, {}};
}

// A match in some phase, a long gap starting at `gap`, the HUD back at `t`.
struct BreakCase {
    const char* name;
    // The marks set here choose the phase: none before the first kick-off, kickoff_1 alone in the
    // first half, all three in the second.
    std::optional<double> kickoff_1;
    std::optional<double> ht_start;
    std::optional<double> kickoff_2;
    // Lengths of halves and matches already played, which set what is typical. With both empty,
    // fixed limits apply, such as 720 s for a full match.
    std::vector<double> half_hist;
    std::vector<double> full_hist;
    // The break lasts t - gap: 115 and 140 make 25 s.
    double gap;
    double t;
    // Whether the scores came back reset. In the first half that means full time at 200 s but half
    // time at 170 s; in the second half it means full time even after a 10 s break.
    bool reset;
    // In order of emission: a half time puts KICKOFF_2 before HUD_ON, while a full time puts
    // HUD_ON between FT and the next match's events.
    std::vector<Event> expected;
};

// Sets the phase directly instead of playing a match up to it. The Timeline belongs to the caller,
// who can then look at its histories and match_idx; the Emitter is local and hands back its
// events.
std::vector<Event> judge(const BreakCase& c, Timeline& tl) {
    Emitter out;
    tl.kickoff_1 = c.kickoff_1;
    tl.ht_start = c.ht_start;
    tl.kickoff_2 = c.kickoff_2;
    tl.half_len_hist = c.half_hist;
    tl.full_len_hist = c.full_hist;
    tl.hud_state = HudState::off;
    tl.off_start_t = c.gap;
    // Marks the gap as a break whatever its length, even in the row whose HUD is back after 10 s,
    // so that judge_return has a pending break to decide on.
    tl.mark_long_gap(c.gap + tl.off_min_s);
    tl.begin_return(c.t);
    tl.judge_return(c.t, c.reset, out);
    // Comes last because MATCH_START and KICKOFF_1 are expected after HUD_ON.
    tl.kick_off_if_needed(c.t, out);
    return out.events;
}

// A possible end of match that is reported without an FT, so the match goes on. Both lengths are
// text with one decimal: kickoff_2 at 181, a gap at 360 and a return at 450 give elapsed2 "179.0"
// and break_len "90.0".
Event candidate(double gap, const char* break_len, const char* elapsed2) {
    return {gap, "MATCH_END_CANDIDATE",
            Payload{{"match", 1LL},
                    {"reason", std::string("EARLY_2ND_LONG_OFF")},
                    {"break_len", std::string(break_len)},
                    {"elapsed2", std::string(elapsed2)}}};
}

TEST(Timeline, JudgesBreaksWhenTheHudReturns) {
    const std::vector<Event> new_match_at_800 = {
        ev(720, "FT", 1), ev(800, "HUD_ON"), ev(800, "MATCH_START", 2), ev(800, "KICKOFF_1", 2)};
    // Second-half limits: 720 s without a history, or 0.8 of a typical match (640 = 0.8 * 800)
    // with a break of 40 s. At 360 s a 90 s break is enough if the second half has lasted 180 s;
    // at 179 s it gives only a candidate. A typical half of 1000 s raises that minimum, so the 200
    // s played since 440 are too few.
    const BreakCase cases[] = {
        {"first half, 170 s, scores reset: still half time",
         0.0,
         {},
         {},
         {},
         {},
         170,
         200,
         true,
         {ev(170, "HT_START", 1), ev(200, "KICKOFF_2", 1), ev(200, "HUD_ON")}},
        {"first half, 200 s, scores reset: full time",
         0.0,
         {},
         {},
         {},
         {},
         200,
         230,
         true,
         {ev(200, "FT", 1), ev(230, "HUD_ON"), ev(230, "MATCH_START", 2), ev(230, "KICKOFF_1", 2)}},
        {"first half, long, no history: half time",
         0.0,
         {},
         {},
         {},
         {},
         900,
         960,
         false,
         {ev(900, "HT_START", 1), ev(960, "KICKOFF_2", 1), ev(960, "HUD_ON")}},
        {"first half, 0.75 of a typical match",
         100.0,
         {},
         {},
         {280},
         {600},
         550,
         600,
         false,
         {ev(550, "FT", 1), ev(600, "HUD_ON"), ev(600, "MATCH_START", 2), ev(600, "KICKOFF_1", 2)}},
        {"first half, just under 0.75 of a typical match",
         100.0,
         {},
         {},
         {280},
         {600},
         549,
         600,
         false,
         {ev(549, "HT_START", 1), ev(600, "KICKOFF_2", 1), ev(600, "HUD_ON")}},
        {"first half, 1.75 typical halves",
         0.0,
         {},
         {},
         {300},
         {1000},
         525,
         560,
         false,
         {ev(525, "FT", 1), ev(560, "HUD_ON"), ev(560, "MATCH_START", 2), ev(560, "KICKOFF_1", 2)}},
        {"first half, 22 s stoppage 115 s in: a pause",
         0.0,
         {},
         {},
         {},
         {},
         115,
         137,
         false,
         {ev(137, "HUD_ON")}},
        {"first half, 24 s stoppage 239 s in: a pause",
         0.0,
         {},
         {},
         {},
         {},
         239,
         263,
         false,
         {ev(263, "HUD_ON")}},
        {"first half, 25 s gap 115 s in: half time",
         0.0,
         {},
         {},
         {},
         {},
         115,
         140,
         false,
         {ev(115, "HT_START", 1), ev(140, "KICKOFF_2", 1), ev(140, "HUD_ON")}},
        {"first half, short gap 115 s in, scores reset: half time",
         0.0,
         {},
         {},
         {},
         {},
         115,
         137,
         true,
         {ev(115, "HT_START", 1), ev(137, "KICKOFF_2", 1), ev(137, "HUD_ON")}},
        {"first half, short gap 240 s in: a quickly skipped half time",
         0.0,
         {},
         {},
         {},
         {},
         240,
         262,
         false,
         {ev(240, "HT_START", 1), ev(262, "KICKOFF_2", 1), ev(262, "HUD_ON")}},
        {"first half, short gap under 0.6 of a typical half: a pause",
         0.0,
         {},
         {},
         {300},
         {700},
         179,
         200,
         false,
         {ev(200, "HUD_ON")}},
        {"first half, short gap at 0.6 of a typical half: half time",
         0.0,
         {},
         {},
         {300},
         {700},
         180,
         201,
         false,
         {ev(180, "HT_START", 1), ev(201, "KICKOFF_2", 1), ev(201, "HUD_ON")}},
        {"second half, 720 s without history, 20 s break",
         0.0,
         280.0,
         300.0,
         {},
         {},
         720,
         740,
         false,
         {ev(720, "FT", 1), ev(740, "HUD_ON"), ev(740, "MATCH_START", 2), ev(740, "KICKOFF_1", 2)}},
        {"second half, 720 s without history",
         0.0,
         280.0,
         300.0,
         {},
         {},
         720,
         800,
         false,
         new_match_at_800},
        {"second half, 719 s, short break: a pause",
         0.0,
         280.0,
         300.0,
         {},
         {},
         719,
         800,
         false,
         {ev(800, "HUD_ON")}},
        {"second half, 90 s break at 360 s",
         0.0,
         170.0,
         180.0,
         {},
         {},
         360,
         450,
         false,
         {ev(360, "FT", 1), ev(450, "HUD_ON"), ev(450, "MATCH_START", 2), ev(450, "KICKOFF_1", 2)}},
        {"second half, 90 s break but second half 179 s",
         0.0,
         170.0,
         181.0,
         {},
         {},
         360,
         450,
         false,
         {candidate(360, "90.0", "179.0"), ev(450, "HUD_ON")}},
        {"second half, 100 s in, 40 s break",
         0.0,
         380.0,
         400.0,
         {},
         {},
         500,
         540,
         false,
         {candidate(500, "40.0", "100.0"), ev(540, "HUD_ON")}},
        {"second half, 100 s in, 39 s break",
         0.0,
         380.0,
         400.0,
         {},
         {},
         500,
         539,
         false,
         {ev(539, "HUD_ON")}},
        {"second half, reset overrides the vetoes",
         0.0,
         90.0,
         100.0,
         {},
         {},
         200,
         210,
         true,
         {ev(200, "FT", 1), ev(210, "HUD_ON"), ev(210, "MATCH_START", 2), ev(210, "KICKOFF_1", 2)}},
        {"second half, 0.8 of a typical match, 40 s break",
         0.0,
         300.0,
         320.0,
         {350},
         {800},
         640,
         680,
         false,
         {ev(640, "FT", 1), ev(680, "HUD_ON"), ev(680, "MATCH_START", 2), ev(680, "KICKOFF_1", 2)}},
        {"second half, 0.8 of a typical match, 39 s replay: a pause",
         0.0,
         300.0,
         320.0,
         {350},
         {800},
         640,
         679,
         false,
         {ev(679, "HUD_ON")}},
        {"second half, long typical half raises the minimum",
         0.0,
         300.0,
         440.0,
         {1000},
         {800},
         640,
         680,
         false,
         {ev(680, "HUD_ON")}},
        {"a break before the first kick-off is dropped",
         {},
         {},
         {},
         {},
         {},
         0,
         30,
         false,
         {ev(30, "HUD_ON"), ev(30, "MATCH_START", 1), ev(30, "KICKOFF_1", 1)}},
    };
    for (const auto& c : cases) {
        // A new Timeline for each row, since a full time changes the histories and match_idx.
        Timeline tl;
        EXPECT_EQ(judge(c, tl), c.expected) << c.name;
        // Holds for every verdict, a pause included: close would take a break left pending as the
        // end of the match.
        EXPECT_FALSE(tl.pending_break_t) << c.name;
    }
}

TEST(Timeline, FullTimeInTheSecondHalfLearnsMatchLengths) {
    Timeline tl;
    // The half is 280 - 0 and the match 720 - 0; as 720 is above 1.5 * 280 = 420, both are
    // learned.
    judge({"", 0.0, 280.0, 300.0, {}, {}, 720, 800, false, {}}, tl);
    EXPECT_EQ(tl.half_len_hist, std::vector<double>{280});
    EXPECT_EQ(tl.full_len_hist, std::vector<double>{720});
    EXPECT_EQ(tl.match_idx, 2);
    // An implausible split (full not above 1.5 halves) is not learned.
    Timeline odd;
    // Here 1.5 * 500 = 750 exceeds 720, so the lengths are dropped, yet the match still ends and
    // the next one begins.
    judge({"", 0.0, 500.0, 510.0, {}, {}, 720, 800, false, {}}, odd);
    EXPECT_EQ(odd.match_idx, 2);
    EXPECT_TRUE(odd.half_len_hist.empty());
}

// With the default off_min_s a gap of 19 s is no break and one of 20 s is. The break is dated back
// to the start of the gap, 100, not to the moment it was noticed.
TEST(Timeline, GapBecomesABreakAtOffMinSeconds) {
    Timeline tl;
    tl.off_start_t = 100.0;
    tl.mark_long_gap(119.0);
    EXPECT_FALSE(tl.pending_break_t);
    tl.mark_long_gap(120.0);
    EXPECT_EQ(tl.pending_break_t, 100.0);
    EXPECT_TRUE(tl.long_off_marked);
}

TEST(Timeline, EndOfVideoClosesTheMatch) {
    struct Case {
        const char* name;
        std::optional<double> kickoff_1;
        std::optional<double> kickoff_2;
        // Start of a gap already long enough to be a break; once a match has kicked off, it ends
        // there in either half.
        std::optional<double> pending;
        std::optional<double> hud_off_since; // a gap not yet a break
        std::vector<Event> expected;
    };
    // First halves of 280 s: the second half counts as played out 196 s after its kick-off.
    const Case cases[] = {
        {"after the second kick-off", 0.0, 300.0, {}, {}, {ev(1000, "FT", 1)}},
        {"during a long gap in the second half", 0.0, 300.0, 900.0, {}, {ev(900, "FT", 1)}},
        {"short gap after a played-out second half", 0.0, 300.0, {}, 990.0, {ev(990, "FT", 1)}},
        {"short gap just past the played-out share", 0.0, 300.0, {}, 497.0, {ev(497, "FT", 1)}},
        {"short gap early in the second half (a replay)",
         0.0,
         300.0,
         {},
         495.0,
         {ev(1000, "FT", 1)}},
        {"during a long gap in the first half", 0.0, {}, 250.0, {}, {ev(250, "FT", 1)}},
        {"short gap in the first half", 0.0, {}, {}, 250.0, {}},
        {"first half with the HUD shown", 0.0, {}, {}, {}, {}},
        {"before any kick-off", {}, {}, 20.0, {}, {}},
    };
    for (const auto& c : cases) {
        Timeline tl;
        Emitter out;
        tl.kickoff_1 = c.kickoff_1;
        if (c.kickoff_2) {
            // Gives the first half its 280 s. With no history, 0.7 * 280 = 196 s must have passed
            // since 300: a gap at 497 ends the match there, one at 495 does not and FT falls at
            // 1000.
            tl.ht_start = 280.0;
        }
        tl.kickoff_2 = c.kickoff_2;
        tl.pending_break_t = c.pending;
        // The rows with a pending break leave the state on, so closing at that break must not
        // depend on the HUD being off.
        tl.hud_state = c.hud_off_since ? HudState::off : HudState::on;
        tl.off_start_t = c.hud_off_since ? c.hud_off_since : c.pending;
        // Without a second kick-off only a pending break yields an FT; a short gap or a visible
        // HUD emits nothing.
        tl.close(1000.0, out);
        EXPECT_EQ(out.events, c.expected) << c.name;
    }
}

TEST(Emitter, LogLinesForSomeTypesOnly) {
    struct Case {
        Event e;
        std::optional<std::string> line;
    };
    // Fractions of a second are dropped (754.3 is 12:34) and minutes run past the hour (3725 is
    // 62:05). A match number that is missing, 0 or not a number reads as 1.
    const Case cases[] = {
        {ev(754.3, "MATCH_START", 2), "[12:34] MATCH 2"},
        {ev(5, "MATCH_START"), "[00:05] MATCH 1"},
        {ev(5, "MATCH_START", 0), "[00:05] MATCH 1"},
        {{5, "MATCH_START", Payload{{"match", std::string("x")}}}, "[00:05] MATCH 1"},
        {ev(754.3, "KICKOFF_1", 2), "[12:34] KICKOFF_1"},
        {ev(60, "HUD_ON"), "[01:00] HUD_ON"},
        {ev(60, "HUD_OFF"), "[01:00] HUD_OFF"},
        {ev(60, "HT_START", 1), "[01:00] HT_START"},
        {ev(60, "KICKOFF_2", 1), "[01:00] KICKOFF_2"},
        {ev(3725, "FT", 1), "[62:05] FT"},
        {ev(60, "GOAL"), "[01:00] GOAL HOME"},
        {ev(60, "GOAL_OPP"), "[01:00] GOAL GUEST"},
        {ev(60, "GOAL_CATCHUP"), std::nullopt},
        {ev(60, "BASELINE_OBEN"), std::nullopt},
        {ev(60, "MATCH_END_CANDIDATE", 1), std::nullopt},
    };
    std::vector<std::string> lines;
    Emitter out;
    // Holds a reference to lines, which is declared before out and so outlives it.
    out.on_log = [&](const std::string& l) { lines.push_back(l); };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(log_line(c.e), c.line) << c.e.type;
        out.emit(c.e.t, c.e.type, c.e.payload);
        if (c.line) {
            expected.push_back(*c.line);
        }
    }
    EXPECT_EQ(lines, expected);
    // The types without a log line must still be stored as events.
    EXPECT_EQ(out.events.size(), std::size(cases));
}

} // namespace
} // namespace velmora::hud
