// Half time judged with the whole match known: the gap that splits it evenly.
#include "core/hud/half_time.h"

#include <gtest/gtest.h>

namespace velmora::hud {
namespace {

using model::Event;
namespace et = model::event_type;

Event ev(double t, std::string_view type, int match = 0) {
    Event e{t, std::string(type), {}};
    if (match > 0) {
        e.payload.set("match", static_cast<long long>(match));
    }
    return e;
}

// A match as the analyser emits it: kick-off at 10, HUD gaps given as (off, on), half time
// taken at the gap `ht_gap`, full time at `ft`.
std::vector<Event> match(int m, double kickoff, std::vector<std::pair<double, double>> gaps,
                         std::size_t ht_gap, double ft) {
    std::vector<Event> out{ev(kickoff, et::MATCH_START, m), ev(kickoff, et::KICKOFF_1, m),
                           ev(kickoff, et::HUD_ON)};
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        const auto [off, on] = gaps[i];
        out.push_back(ev(off, et::HUD_OFF));
        if (i == ht_gap) {
            out.push_back(ev(off, et::HT_START, m));
            out.push_back(ev(on, et::KICKOFF_2, m));
        }
        out.push_back(ev(on, et::HUD_ON));
    }
    out.push_back(ev(ft, et::HUD_OFF));
    out.push_back(ev(ft, et::FT, m));
    return out;
}

std::vector<std::pair<std::string, double>> phases(const std::vector<Event>& events) {
    std::vector<std::pair<std::string, double>> out;
    for (const auto& e : events) {
        if (e.type == et::HT_START || e.type == et::KICKOFF_2) {
            out.emplace_back(e.type, e.t);
        }
    }
    return out;
}

TEST(HalfTime, AnEarlyPauseTakenForHalfTimeMovesToTheGapThatSplitsTheMatch) {
    // A 20 s pause 285 s after kick-off passed for half time; the real 75 s break came 93 s
    // later, and the halves are 378 s each.
    auto events = match(1, 10.0, {{295.0, 315.0}, {388.0, 463.0}}, 0, 841.0);
    const auto placed = revise_half_times(events, 20.0);
    EXPECT_EQ(phases(events), (std::vector<std::pair<std::string, double>>{{"HT_START", 388.0},
                                                                           {"KICKOFF_2", 463.0}}));
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].t, 388.0);
    EXPECT_EQ(model::match_number_or_one(placed[1].payload), 1);
    // Where the analyser puts them: just before the HUD_ON that ends the gap.
    const auto at = std::find_if(events.begin(), events.end(),
                                 [](const Event& e) { return e.type == et::HT_START; });
    ASSERT_NE(at, events.end());
    EXPECT_EQ(std::prev(at)->type, et::HUD_OFF);
    EXPECT_EQ(std::next(at, 2)->type, et::HUD_ON);
    EXPECT_EQ(std::next(at, 2)->t, 463.0);
    EXPECT_EQ(events.size(), match(1, 10.0, {{295.0, 315.0}, {388.0, 463.0}}, 0, 841.0).size());
}

TEST(HalfTime, WhatTheReadingGotRightStays) {
    const struct {
        const char* name;
        std::vector<Event> events;
        double min_break;
    } cases[] = {
        // A quick 20 s half time and a 25 s replay late in the second half.
        {"quick half time", match(1, 0.0, {{350.0, 370.0}, {640.0, 665.0}}, 0, 720.0), 20.0},
        // A gap that splits more evenly, but not clearly so.
        {"close call", match(1, 0.0, {{300.0, 330.0}, {345.0, 375.0}}, 0, 700.0), 20.0},
        // The even split is a gap too short for a break.
        {"too short", match(1, 0.0, {{200.0, 230.0}, {350.0, 360.0}}, 0, 710.0), 20.0},
    };
    for (const auto& c : cases) {
        auto events = c.events;
        EXPECT_TRUE(revise_half_times(events, c.min_break).empty()) << c.name;
        EXPECT_EQ(events.size(), c.events.size()) << c.name;
        EXPECT_EQ(phases(events), phases(c.events)) << c.name;
    }
}

TEST(HalfTime, EachMatchOnItsOwnAndOnlyCompleteOnes) {
    auto events = match(1, 0.0, {{100.0, 125.0}, {300.0, 360.0}}, 0, 660.0);
    auto second = match(2, 700.0, {{800.0, 825.0}, {1000.0, 1060.0}}, 0, 1360.0);
    second.pop_back(); // no full time: the recording ended in the second half
    events.insert(events.end(), second.begin(), second.end());
    const auto placed = revise_half_times(events, 20.0);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(
        phases(events),
        (std::vector<std::pair<std::string, double>>{
            {"HT_START", 300.0}, {"KICKOFF_2", 360.0}, {"HT_START", 800.0}, {"KICKOFF_2", 825.0}}));
}

} // namespace
} // namespace velmora::hud
