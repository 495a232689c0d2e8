/*
 * Runs TagCheck on drawn HUD frames at hand-set times, with no video involved. A rig holds the
 * timeline, goal detector, side rectangles and event list that the check reads and changes. A test
 * sets up that state, lets the HUD return after a gap, runs the check once its delay has passed,
 * then reads the events and state left behind. After the first test, the others begin with a match
 * whose tags are the reference for a later return. They cover a user who changed rows, a new match
 * found by tags or by reset scores, and leftover match-end candidates.
 */
#include "core/hud/tag_check.h"

#include "hud_frames.h"

#include <gtest/gtest.h>

namespace velmora::hud {
namespace {

using model::Event;
using model::Payload;
using testing::draw_hud_frame;
using testing::HudLook;

// Tags drawn by the test helper. "WWW"/"MMM" and "-"/"=" are far apart as sets (about 0.46);
// "ABC"/"--" sits between the same and the other teams (about 0.34) against "WWW"/"MMM".
cv::Mat frame(const std::string& top, const std::string& bottom, int top_score = 0,
              int bottom_score = 0) {
    HudLook look;
    look.top = {true, top_score, top};
    look.bottom = {true, bottom_score, bottom};
    return draw_hud_frame(look);
}

// The match number is widened because payload integers are held as long long, the type the tests
// read them back with.
Event ev(double t, const char* type, int match) {
    return {t, type, Payload{{"match", static_cast<long long>(match)}}};
}

// ctx() has to hand over the rig's own objects, not copies: the tests read what a check did from
// tl, det, sides and out after the call.
struct Rig {
    // The user starts on the top row, "oben"; a position switch moves them to "unten".
    Rig() { sides = SideRects::for_side("oben", rois); }
    TagCheckContext ctx() { return {rois, tl, det, sides, out}; }

    // The HUD returns at t after a gap that began at off_t.
    void hud_returns(double t, double off_t) {
        // The off state and the gap's start must be in place before begin_return, and schedule
        // comes last because it takes hud_on_seq as begin_return left it. hud_returns(140.0,
        // 100.0) makes a gap of 40 s.
        tl.hud_state = HudState::off;
        tl.off_start_t = off_t;
        tl.last_hud_off_t = off_t;
        tl.begin_return(t);
        tc.schedule(t, tl.hud_on_seq);
    }
    void check(double t, const cv::Mat& f) { tc.maybe_run(t, f, ctx()); }
    // Match 1 kicked off at 10 s with "WWW" (mine, on top) against "MMM".
    void first_match() {
        // The kick-off comes before the check so that match 1 is running when its tags are
        // captured. The events up to here are dropped, so index 0 in a test is the first event of
        // the return it examines.
        hud_returns(10.0, 0.0);
        tl.kick_off_if_needed(10.0, out);
        check(10.95, frame("WWW", "MMM"));
        out.events.clear();
    }

    RoisCrop rois = rois_for_crop(1260, 480);
    Timeline tl;
    GoalDetector det;
    SideRects sides;
    Emitter out;
    TagCheck tc;
};

TEST(TagCheck, RunsOnceForEachReturnOnceTheTagsAreUsable) {
    Rig rig;
    rig.hud_returns(10.0, 0.0);
    rig.tl.kick_off_if_needed(10.0, rig.out);
    rig.out.events.clear();
    // The check falls due 0.95 s after the return: 10.95 for a return at 10.0, so 10.9 is still
    // too early.
    EXPECT_FALSE(rig.tc.wants(10.9));
    EXPECT_TRUE(rig.tc.wants(10.95));
    rig.check(10.95, frame("", "MMM")); // a blank tag: retry 0.35 s later
    EXPECT_TRUE(rig.out.events.empty());
    EXPECT_DOUBLE_EQ(*rig.tc.due_t, 11.3);
    EXPECT_FALSE(rig.tc.wants(11.2));
    rig.check(11.3, frame("WWW", "MMM"));
    // One usable frame does two things, in this order: it learns the user's own tag and it stores
    // the pair of tags as the reference of match 1.
    ASSERT_EQ(rig.out.events.size(), 2u);
    EXPECT_EQ(rig.out.events[0].type, "TEAM_TAGSIG_LEARNED");
    EXPECT_EQ(std::get<std::string>(*rig.out.events[0].payload.find("side")), "oben");
    EXPECT_GE(std::get<long long>(*rig.out.events[0].payload.find("ink_top")), 14);
    EXPECT_EQ(rig.out.events[1], ev(11.3, "MATCH_TAGS_CAPTURED", 1));
    EXPECT_EQ(rig.sides.my_pos, "oben"); // its own tag: distance 0, no switch
    // A successful check uses up the return: nothing is wanted again until another one is
    // scheduled.
    EXPECT_FALSE(rig.tc.wants(12.0));
    EXPECT_EQ(rig.tc.cur_match_tags_ref_mid, 1);
}

TEST(TagCheck, MovesTheUserToTheRowThatCarriesTheLearnedTag) {
    Rig rig;
    rig.first_match();
    rig.det.rows[0].b8 = cv::Mat::ones(8, 8, CV_8U); // a look to be dropped
    // Idle differs from the state expected at the end, so the assertions below show that the
    // switch itself sent the row back to learning.
    rig.det.rows[0].state = BoxTracker::State::idle;
    rig.hud_returns(100.0, 95.0);
    rig.check(100.95, frame("-", "WWW"));
    ASSERT_EQ(rig.out.events.size(), 1u);
    EXPECT_EQ(rig.out.events[0], (Event{100.95, "TEAM_POS_SWITCH",
                                        Payload{{"old", std::string("oben")},
                                                {"new", std::string("unten")},
                                                {"top", std::string()},
                                                {"bottom", std::string()},
                                                {"sTop", std::string("0.00")},
                                                {"sBot", std::string("0.00")}}}));
    EXPECT_EQ(rig.sides.my_pos, "unten");
    // The score rectangles must follow the user's position, or the goals of one team would be
    // credited to the other.
    EXPECT_EQ(rig.sides.my_score, rig.rois.unten_score);
    EXPECT_EQ(rig.sides.oth_score, rig.rois.oben_score);
    EXPECT_EQ(rig.det.rows[0].state, BoxTracker::State::learning);
    EXPECT_TRUE(rig.det.rows[0].b8.empty());
}

TEST(TagCheck, OtherTeamsAfterALongGapStartANewMatch) {
    struct Case {
        const char* name;
        double off_t;
        cv::Mat f;
        bool new_match;
    };
    // The HUD returns at 140 s in each case, so an off_t of 100.0 is a gap of 40 s and 111.0 one
    // of 29 s. A new match needs both a long gap and clearly different tags; the last three rows
    // each lack one of these.
    const Case cases[] = {
        {"other teams after 40 s", 100.0, frame("-", "="), true},
        {"other teams, swapped rows", 100.0, frame("=", "-"), true},
        {"other teams after 29 s", 111.0, frame("-", "="), false},
        {"same teams after 40 s", 100.0, frame("MMM", "WWW"), false},
        {"partly other teams after 40 s", 100.0, frame("ABC", "--"), false},
    };
    for (const auto& c : cases) {
        // A fresh rig for each case, since a confirmed match changes the index and the reference
        // tags.
        Rig rig;
        rig.first_match();
        rig.hud_returns(140.0, c.off_t);
        rig.check(140.95, c.f);
        std::vector<std::string> types;
        for (const auto& e : rig.out.events) {
            types.push_back(e.type);
        }
        if (!c.new_match) {
            // The same teams in swapped rows count as the same pair, so only the user's position
            // changes; the other two cases give no event.
            EXPECT_TRUE(types.empty() || types == std::vector<std::string>{"TEAM_POS_SWITCH"})
                << c.name;
            EXPECT_EQ(rig.tl.match_idx, 1) << c.name;
            continue;
        }
        // Full time is dated back to the start of the gap (100.0), while the new match starts at
        // the time of the check (140.95), not at the return (140.0).
        ASSERT_EQ(rig.out.events.size(), 5u) << c.name;
        EXPECT_EQ(rig.out.events[0], ev(100.0, "FT", 1)) << c.name;
        const Event& confirmed = rig.out.events[1];
        EXPECT_EQ(confirmed.type, "NEW_MATCH_CONFIRMED");
        EXPECT_EQ(std::get<long long>(*confirmed.payload.find("prev_match")), 1);
        EXPECT_EQ(std::get<std::string>(*confirmed.payload.find("reason")), "LONGOFF_TAGS");
        EXPECT_GE(std::stod(std::get<std::string>(*confirmed.payload.find("dist"))), 0.4);
        EXPECT_EQ(std::get<bool>(*confirmed.payload.find("reset")), false);
        EXPECT_EQ(rig.out.events[2], ev(140.95, "MATCH_START", 2));
        EXPECT_EQ(rig.out.events[3], ev(140.95, "KICKOFF_1", 2));
        EXPECT_EQ(rig.out.events[4], ev(140.95, "MATCH_TAGS_CAPTURED", 2));
        EXPECT_EQ(rig.tl.match_idx, 2);
        EXPECT_EQ(rig.tl.kickoff_1, 140.95);
        // The gap is cleared once it has ended a match, so that it cannot end the next one too.
        EXPECT_EQ(rig.tl.last_off_dur, 0.0);
        EXPECT_FALSE(rig.tl.last_hud_off_t);
        EXPECT_EQ(rig.tc.cur_match_tags_ref_mid, 2);
    }
}

TEST(TagCheck, ResolvesMatchEndCandidates) {
    struct Case {
        const char* name;
        cv::Mat f;
        std::vector<std::string> types;
        bool candidate_left;
    };
    const Case cases[] = {
        {"same teams clear it", frame("WWW", "MMM"), {"MATCH_END_CANDIDATE_CLEARED"}, false},
        {"other teams confirm a new match",
         frame("-", "="),
         {"FT", "NEW_MATCH_CONFIRMED", "MATCH_START", "KICKOFF_1", "MATCH_TAGS_CAPTURED"},
         false},
        {"in between: it waits", frame("ABC", "--"), {}, true},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.first_match();
        // A second half is under way and a possible match end is noted at 400 s, which is also
        // where the gap begins.
        rig.tl.kickoff_2 = 300.0;
        rig.tl.match_end_candidate_t = 400.0;
        rig.hud_returns(445.0, 400.0);
        rig.tl.last_off_dur = 10.0; // the rule does not depend on the gap's length
        rig.check(445.95, c.f);
        std::vector<std::string> types;
        for (const auto& e : rig.out.events) {
            types.push_back(e.type);
        }
        EXPECT_EQ(types, c.types) << c.name;
        EXPECT_EQ(rig.tl.match_end_candidate_t.has_value(), c.candidate_left) << c.name;
        // The number of events tells the outcomes apart: five for a new match, one for a cleared
        // candidate, none while it waits.
        if (types.size() == 5) {
            EXPECT_EQ(rig.out.events[0], ev(400.0, "FT", 1));
            EXPECT_EQ(std::get<std::string>(*rig.out.events[1].payload.find("reason")),
                      "CANDIDATE_TAGS");
        }
        if (types.size() == 1) {
            const auto dist = std::get<std::string>(*rig.out.events[0].payload.find("dist"));
            // Clearing needs a distance of at most 0.28 and confirming showed at least 0.4 above.
            // "ABC"/"--", at about 0.34, falls between them, so the candidate stays.
            EXPECT_LE(std::stod(dist), 0.28);
            EXPECT_EQ(dist.size(), 5u); // three decimals
        }
    }
}

// A 0-0 now, after a 2-1 before the gap: the scores look reset.
Rig reset_after_long_gap(double kickoff_1) {
    Rig rig;
    rig.first_match();
    rig.det.capture_zero(frame("WWW", "MMM"), rig.rois);
    // The baselines before the gap show 2-1 (captured the way the zero look is).
    GoalDetector two_one;
    two_one.capture_zero(frame("WWW", "MMM", 2, 1), rig.rois);
    // The 2-1 looks must be in the rows before the snapshot, which keeps them as the state before
    // the gap. The check can then compare them with the 0-0 it sees after the return.
    rig.det.rows[0].b8 = two_one.zero.b8_top;
    rig.det.rows[1].b8 = two_one.zero.b8_bottom;
    rig.det.snapshot_before_off();
    rig.hud_returns(600.0, 540.0);
    // Set last, so that the caller's value is the one the check sees: 10.0 is a match begun long
    // before the gap, 600.0 one begun at this return.
    rig.tl.kickoff_1 = kickoff_1;
    return rig;
}

TEST(TagCheck, ScoresResetAfterALongGapStartANewMatchUnlessTheTimelineJustDidIt) {
    Rig earlier = reset_after_long_gap(10.0);
    // The tags are those of match 1, so only the reset scores can make this a new match.
    earlier.check(600.95, frame("WWW", "MMM"));
    ASSERT_EQ(earlier.out.events.size(), 5u);
    EXPECT_EQ(std::get<std::string>(*earlier.out.events[1].payload.find("reason")),
              "LONGOFF_RESET");
    EXPECT_EQ(std::get<bool>(*earlier.out.events[1].payload.find("reset")), true);

    // The timeline judged the gap full time and kicked off match 2 at this very return: the
    // gap is used up, so the check must not end the match it just began.
    Rig fresh = reset_after_long_gap(600.0);
    // The stored reference still belongs to match 1, so the check captures one for match 2.
    fresh.tl.match_idx = 2;
    fresh.check(600.95, frame("WWW", "MMM"));
    EXPECT_EQ(fresh.out.events, (std::vector<Event>{ev(600.95, "MATCH_TAGS_CAPTURED", 2)}));
    EXPECT_EQ(fresh.tl.match_idx, 2);
}

TEST(TagCheck, CandidateOfAnEndedMatchIsClearedNotConfirmed) {
    Rig rig = reset_after_long_gap(600.0);
    rig.tl.match_idx = 2;
    // 300 s lies before the kick-off at 600 s, so the candidate cannot mean the end of match 2.
    rig.tl.match_end_candidate_t = 300.0; // left over from match 1
    rig.check(600.95, frame("WWW", "MMM"));
    ASSERT_EQ(rig.out.events.size(), 2u);
    EXPECT_EQ(rig.out.events[1].type, "MATCH_END_CANDIDATE_CLEARED");
    EXPECT_FALSE(rig.tl.match_end_candidate_t);
    EXPECT_EQ(rig.tl.match_idx, 2);
}

TEST(TagCheck, AMatchWithoutItsOwnReferenceIsNotComparedWithTheMatchBefore) {
    Rig rig;
    rig.first_match(); // reference of match 1: WWW / MMM
    rig.tl.match_idx = 2;
    rig.tl.kickoff_1 = 200.0; // its first check came too late for a reference
    // A gap of 50 s and quite different tags would confirm a new match if the reference of match 1
    // were used. It is not, because its match number is 1 and the current match is 2.
    rig.hud_returns(300.0, 250.0);
    rig.check(300.95, frame("-", "="));
    EXPECT_EQ(rig.tl.match_idx, 2);
    for (const auto& e : rig.out.events) {
        EXPECT_NE(e.type, "NEW_MATCH_CONFIRMED");
    }
}

} // namespace
} // namespace velmora::hud
