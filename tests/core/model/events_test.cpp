/*
 * Checks the event payload, which keeps its keys in order, and the small helpers for side names,
 * decimals and unset scores.
 */
#include "core/model/events.h"

#include <gtest/gtest.h>

namespace velmora::model {
namespace {

TEST(Payload, KeepsInsertionOrderAndReplacesInPlace) {
    Payload p{{"match", 1LL}, {"reason", std::string("EARLY_2ND_LONG_OFF")}};
    p.set("reset", true);
    // Replaces the value where it stands: match stays first and is not moved behind reset.
    p.set("match", 2LL);
    std::vector<std::string> keys;
    for (const auto& [k, v] : p) {
        keys.push_back(k);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"match", "reason", "reset"}));
    EXPECT_EQ(std::get<long long>(*p.find("match")), 2);
    // A missing key gives a null pointer, so callers must test before they dereference.
    EXPECT_EQ(p.find("missing"), nullptr);
}

TEST(EventVocabulary, SideTokensAndDecimals) {
    EXPECT_EQ(event_type::baseline(SIDE_TOP), "BASELINE_OBEN");
    EXPECT_EQ(event_type::baseline(SIDE_BOTTOM), "BASELINE_UNTEN");
    EXPECT_EQ(other_side(SIDE_TOP), SIDE_BOTTOM);
    EXPECT_EQ(other_side(SIDE_BOTTOM), SIDE_TOP);
    EXPECT_EQ(dec(0.125, 3), "0.125");
    EXPECT_EQ(dec(2.0, 2), "2.00");
    EXPECT_EQ(dec(21.45, 1), "21.4"); // binary 21.449999...
    GoalEvent g;
    // -1 marks a score not yet known, as 0 is a real one.
    EXPECT_EQ(g.before, (ScorePair{-1, -1}));
    EXPECT_EQ(g.after, (ScorePair{-1, -1}));
}

} // namespace
} // namespace velmora::model
