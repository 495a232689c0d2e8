/*
 * Drives the goal detector frame by frame with drawn score boxes and checks the events, goal
 * records and internal state that come out. A cache draws the frames, two score rectangles are
 * measured on each, and the harness hands the result to the detector with a clock that moves one
 * frame per step. Most scenarios first feed 13 identical frames for a baseline and 24 more for the
 * noise history, then change a score and compare event times with that clock. Gaps in the HUD are
 * imitated by calling the snapshot and reset methods by hand, in the order the catch-up logic
 * depends on.
 */
#include "core/hud/goal_detector.h"
#include "core/hud/signatures.h"

#include "hud_frames.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <map>

namespace velmora::hud {
namespace {

using model::Event;
using testing::draw_hud_frame;
using testing::HudLook;

// At 12 frames a second, 13 frames span exactly 12 steps, or one second. The frame counts below
// rest on this.
constexpr double DT = 1.0 / 12.0;

// Grey HUD-crop frames by score, drawn once.
class Frames {
public:
    // The reference stays valid while other frames are added, because std::map never moves its
    // nodes; callers hold two of them at once. A shift moves the picture right by that many pixels
    // and down by half, so 12 gives 12 and 6, and the uncovered edge repeats the border pixels.
    const cv::Mat& get(int top, int bottom, int shift = 0) {
        auto& f = cache_[{top, bottom, shift}];
        if (f.empty()) {
            HudLook look;
            look.top.score = top;
            look.bottom.score = bottom;
            f = draw_hud_frame(look);
            if (shift != 0) {
                const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, shift, 0, 1, shift / 2);
                cv::warpAffine(f, f, m, f.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            }
        }
        return f;
    }

private:
    std::map<std::tuple<int, int, int>, cv::Mat> cache_;
};

// The ink result is dereferenced unchecked, so the rectangle must be one that yields a pattern on
// this image.
BoxMeasure measure(const cv::Mat& grey, const cv::Rect& r) {
    const auto ink = detail::bin_feat_from_rect(grey, r);
    return {ink->b8, ink->ink, detail::gray_feat_from_rect(grey, r)};
}

// The detector with the run state it talks to; the user plays on the upper row.
struct Rig {
    explicit Rig(int confirm = 2, bool opp = false) { det.settings = {confirm, opp}; }

    // Feeds the same picture n times. The clock moves on after each step, so afterwards t is the
    // time of the next frame, not of the last one fed. With oth_grey the lower box is measured on
    // that second picture while the upper box still comes from grey.
    void feed(const cv::Mat& grey, int n = 1, const cv::Mat* oth_grey = nullptr) {
        for (int i = 0; i < n; ++i) {
            DetectorFrame f{measure(grey, rois.oben_score),
                            measure(oth_grey ? *oth_grey : grey, rois.unten_score)};
            // The run state goes in with every step and the detector can write back to it: a
            // catch-up clears the two gap values held here.
            det.step(t, f, {side, match, last_hud_off_t, last_off_dur, out});
            t += DT;
        }
    }
    std::vector<std::string> types() const {
        std::vector<std::string> v;
        for (const auto& e : out.events) {
            v.push_back(e.type);
        }
        return v;
    }
    // Gives the first event of the type, or null. The pointer leads into the event list, so read
    // it before feeding more frames, which may move the list's contents.
    const Event* find(const std::string& type) const {
        for (const auto& e : out.events) {
            if (e.type == type) {
                return &e;
            }
        }
        return nullptr;
    }

    RoisCrop rois = rois_for_crop(1260, 480);
    GoalDetector det;
    Emitter out;
    std::string side = "oben";
    int match = 1;
    std::optional<double> last_hud_off_t;
    std::optional<double> last_off_dur;
    double t = 10.0;
    Frames frames;
};

// Both conditions have to hold. With confirm 5, ten frames are enough samples but span only 9
// steps, 0.75 s; the 13th frame reaches 12 steps, 1.0 s, and dates the baseline.
TEST(GoalDetector, BaselineNeedsOneSecondAndEnoughStableSamples) {
    Rig rig(5); // max(6, 2 * 5) = 10 samples
    rig.feed(rig.frames.get(0, 0), 10);
    EXPECT_EQ(rig.det.det_state, DetState::need_baseline); // 0.75 s so far
    rig.feed(rig.frames.get(0, 0), 3);
    EXPECT_EQ(rig.det.det_state, DetState::idle);
    ASSERT_EQ(rig.out.events.size(), 1u);
    const Event& b = rig.out.events[0];
    EXPECT_EQ(b.type, "BASELINE_OBEN");
    EXPECT_NEAR(b.t, 10.0 + 12 * DT, 1e-9);
    EXPECT_EQ(b.payload.find("mode")->index(), 1u);
    EXPECT_EQ(std::get<long long>(*b.payload.find("ink")), rig.det.base.my.ink.value());
}

TEST(GoalDetector, MyGoalIsDatedAtTheConfirmationAndRecordedAfterSettling) {
    Rig rig(2);
    rig.feed(rig.frames.get(0, 0), 13);
    ASSERT_EQ(rig.det.det_state, DetState::idle);
    rig.feed(rig.frames.get(0, 0), 24); // quiet frames teach the noise
    // Taken before the changed score is fed, so this is the time of the first changed frame. With
    // confirm 2 the candidate falls on the next one, at change_t + DT.
    const double change_t = rig.t;
    rig.feed(rig.frames.get(1, 0), 2);
    const Event* cand = rig.find("GOAL_CAND");
    ASSERT_TRUE(cand);
    EXPECT_NEAR(cand->t, change_t + DT, 1e-9);
    EXPECT_EQ(rig.det.det_state, DetState::settle);
    rig.feed(rig.frames.get(1, 0), 3);
    EXPECT_FALSE(rig.find("GOAL"));
    rig.feed(rig.frames.get(1, 0), 1); // fourth steady frame
    const Event* goal = rig.find("GOAL");
    ASSERT_TRUE(goal);
    // The goal is emitted four frames after the candidate but keeps the candidate's time.
    EXPECT_NEAR(goal->t, change_t + DT, 1e-9);
    EXPECT_EQ(std::get<std::string>(*goal->payload.find("side")), "OBEN");
    ASSERT_EQ(rig.out.goals.size(), 1u);
    EXPECT_EQ(rig.out.goals[0],
              (model::GoalEvent{change_t + DT, "oben", "MY", 1, {-1, -1}, {-1, -1}}));
    EXPECT_EQ(rig.det.det_state, DetState::idle);
    // The new score is the baseline now: nothing more happens.
    rig.feed(rig.frames.get(1, 0), 24);
    EXPECT_EQ(rig.out.goals.size(), 1u);
    // The three are the baseline, the candidate and the goal.
    EXPECT_EQ(rig.types().size(), 3u);
}

TEST(GoalDetector, SecondChangeWithinTwoSecondsIsLoggedButNotRecorded) {
    Rig rig(2);
    rig.feed(rig.frames.get(0, 0), 13 + 24);
    // Six frames are just enough for one goal: two to confirm and four to settle.
    rig.feed(rig.frames.get(1, 0), 6); // goal at c1, its confirmation
    rig.feed(rig.frames.get(2, 0), 6); // confirmed at c1 + 0.5 s
    EXPECT_EQ(rig.types(), (std::vector<std::string>{"BASELINE_OBEN", "GOAL_CAND", "GOAL",
                                                     "GOAL_CAND", "GOAL"}));
    EXPECT_EQ(rig.out.goals.size(), 1u);
    // The cool-down counts from the withheld goal: a change 2.33 s after the first goal but
    // 1.83 s after the second is withheld too.
    rig.feed(rig.frames.get(2, 0), 16);
    // Confirmations lie 6 + 16 = 22 frames apart here, 1.83 s, and 28 frames, 2.33 s, from the
    // first goal.
    rig.feed(rig.frames.get(3, 0), 6);
    EXPECT_EQ(rig.out.events.size(), 7u);
    EXPECT_EQ(rig.out.goals.size(), 1u);
    // Now 24 + 6 = 30 frames, 2.5 s, separate the confirmations, so the goal is recorded again.
    rig.feed(rig.frames.get(3, 0), 24);
    rig.feed(rig.frames.get(4, 0), 6);
    EXPECT_EQ(rig.out.goals.size(), 2u);
}

TEST(GoalDetector, OpponentGoalRecordedOrIgnoredAsAsked) {
    for (const bool include : {false, true}) {
        Rig rig(2, include);
        rig.feed(rig.frames.get(0, 0), 13 + 24);
        // An opponent change needs no settling phase and raises no candidate; four frames are
        // enough for its event.
        rig.feed(rig.frames.get(0, 1), 4);
        const std::string type = include ? "GOAL_OPP" : "OPP_SCORE_IGNORED";
        const Event* e = rig.find(type);
        ASSERT_TRUE(e) << type;
        EXPECT_EQ(std::get<std::string>(*e->payload.find("side")), "UNTEN");
        EXPECT_FALSE(rig.find("GOAL_CAND"));
        if (include) {
            ASSERT_EQ(rig.out.goals.size(), 1u);
            EXPECT_EQ(rig.out.goals[0].team, "OPP");
            EXPECT_EQ(rig.out.goals[0].side, "unten");
            EXPECT_NEAR(rig.out.goals[0].t, e->t, 1e-12);
        } else {
            EXPECT_TRUE(rig.out.goals.empty());
        }
        // The other box's baseline follows; mine is still measured against 0.
        rig.feed(rig.frames.get(0, 1), 24);
        // Still the baseline and one opponent event: without a new baseline for that box, the same
        // 1 would be reported again.
        EXPECT_EQ(rig.out.events.size(), 2u);
        rig.feed(rig.frames.get(1, 1), 6);
        EXPECT_TRUE(rig.find("GOAL"));
    }
}

// The changes are 6 frames, 0.5 s, apart. Even with opponent goals switched on, the second falls
// into the cool-down and comes out as the ignored type.
TEST(GoalDetector, SecondOpponentChangeWithinTwoSecondsIsIgnored) {
    Rig rig(2, true);
    rig.feed(rig.frames.get(0, 0), 13 + 24);
    rig.feed(rig.frames.get(0, 1), 6);
    rig.feed(rig.frames.get(0, 2), 6);
    EXPECT_EQ(rig.types(),
              (std::vector<std::string>{"BASELINE_OBEN", "GOAL_OPP", "OPP_SCORE_IGNORED"}));
    EXPECT_EQ(rig.out.goals.size(), 1u);
}

TEST(GoalDetector, FlickerEndsInSettleTimeoutAndAFreshBaseline) {
    Rig rig(2);
    rig.feed(rig.frames.get(0, 0), 13 + 24);
    for (int i = 0; i < 140; ++i) { // 11.7 s of a digit that never holds still
        // The remainder binds first, so the score alternates between 1 and 8. The last one, at i =
        // 139, is 8, the digit then held still.
        rig.feed(rig.frames.get(1 + i % 2 * 7, 0));
    }
    // 13 steady frames cover the one second a baseline needs.
    rig.feed(rig.frames.get(8, 0), 13);
    const auto types = rig.types();
    ASSERT_EQ(types.size(), 4u);
    EXPECT_EQ(types[1], "GOAL_CAND");
    EXPECT_EQ(types[2], "SETTLE_TIMEOUT");
    EXPECT_GT(rig.out.events[2].t - rig.out.events[1].t, 10.0);
    EXPECT_EQ(types[3], "BASELINE_OBEN");
    EXPECT_TRUE(rig.out.goals.empty());
}

TEST(GoalDetector, HudSlidingAwayNeverStartsACandidate) {
    // Both boxes slide 12 px a frame: strong and moving on both sides, vetoed.
    Rig both(2);
    both.feed(both.frames.get(0, 0), 13 + 24);
    for (int i = 1; i <= 5; ++i) {
        both.feed(both.frames.get(0, 0, 12 * i));
    }
    EXPECT_FALSE(both.find("GOAL_CAND"));
    // The same movement in my box alone is a change.
    Rig mine(2);
    mine.feed(mine.frames.get(0, 0), 13 + 24);
    for (int i = 1; i <= 5; ++i) {
        // The second picture is the unshifted one, so the lower box stays still and the veto for
        // movement on both sides does not apply.
        mine.feed(mine.frames.get(0, 0, 12 * i), 1, &mine.frames.get(0, 0));
    }
    EXPECT_TRUE(mine.find("GOAL_CAND"));
}

// A gap: the HUD disappears at off_t showing `before`, returns off_dur later showing `after`.
Rig after_gap(int before_my, int before_oth, int after_my, int after_oth, double off_dur) {
    Rig rig(2);
    rig.feed(rig.frames.get(before_my, before_oth), 13 + 24);
    const double off_t = rig.t;
    // The snapshot copies the current baselines, so it must come before gap_reset, which clears
    // them. Without it there would be no old score to compare with after the gap.
    rig.det.snapshot_before_off(rig.side);
    rig.last_hud_off_t = off_t;
    rig.last_off_dur = off_dur;
    // The first frame fed comes one second after the gap's end.
    rig.t = off_t + off_dur + 1.0;
    // The reset is the caller's job and is made here from 8 s on; a shorter gap keeps the
    // baselines.
    if (off_dur >= 8.0) {
        rig.det.gap_reset();
    }
    rig.feed(rig.frames.get(after_my, after_oth), 13 + 24);
    return rig;
}

TEST(GoalDetector, CatchUpAfterGapsOfUpToTenSeconds) {
    const Rig nine = after_gap(0, 0, 1, 0, 9.0);
    const Event* cu = nine.find("GOAL_CATCHUP");
    ASSERT_TRUE(cu);
    // 37 frames were fed before the gap, so the HUD went off at 10 + 37/12 = 13.083 s. The goal is
    // dated 1.2 s before that, at 11.883 s.
    EXPECT_NEAR(cu->t, 10.0 + 37 * DT - 1.2, 1e-9);
    ASSERT_EQ(nine.out.goals.size(), 1u);
    EXPECT_EQ(nine.out.goals[0].team, "MY");
    // The catch-up uses up the gap, so the same gap cannot give a second goal.
    EXPECT_FALSE(nine.last_hud_off_t);
    EXPECT_FALSE(nine.last_off_dur);

    const Rig twelve = after_gap(0, 0, 1, 0, 12.0);
    EXPECT_FALSE(twelve.find("GOAL_CATCHUP"));
    EXPECT_TRUE(twelve.out.goals.empty());

    // Nothing changed, or the other score changed too: no catch-up.
    for (const Rig& none : {after_gap(0, 0, 0, 0, 9.0), after_gap(0, 0, 1, 1, 9.0)}) {
        EXPECT_FALSE(none.find("GOAL_CATCHUP"));
        EXPECT_FALSE(none.find("OPP_SCORE_IGNORED"));
    }
    // The other score alone: the opponent's goal, dated the same way (here not recorded).
    const Rig opp = after_gap(0, 0, 0, 1, 9.0);
    EXPECT_FALSE(opp.find("GOAL_CATCHUP"));
    const Event* og = opp.find("OPP_SCORE_IGNORED");
    ASSERT_TRUE(og);
    EXPECT_NEAR(og->t, cu->t, 1e-9);
    EXPECT_EQ(std::get<std::string>(*og->payload.find("side")), "UNTEN");
    EXPECT_TRUE(opp.out.goals.empty());

    // A short gap keeps the old baseline: the ordinary detection finds the change.
    const Rig five = after_gap(0, 0, 1, 0, 5.0);
    EXPECT_FALSE(five.find("GOAL_CATCHUP"));
    EXPECT_TRUE(five.find("GOAL"));
}

TEST(GoalDetector, ScoreResetToZero) {
    const RoisCrop rois = rois_for_crop(1260, 480);
    Frames frames;
    struct Case {
        const char* name;
        int before_top, before_bottom; // shown before the gap (-1: no snapshot)
        int top, bottom;               // shown now
        bool reset;
    };
    // A reset is expected when the picture shows 0-0 and the snapshot, if there is one, did not.
    // One differing row in the snapshot is enough, as in the 1-0 case.
    const Case cases[] = {
        {"0-0 half time", 0, 0, 0, 0, false},
        {"new 0-0 after a 2-1", 2, 1, 0, 0, true},
        {"new 0-0 after a 1-0", 1, 0, 0, 0, true},
        {"no snapshot", -1, -1, 0, 0, true},
        {"not 0-0", 2, 1, 2, 1, false},
        {"only one score back at 0", 2, 1, 0, 1, false},
    };
    for (const auto& c : cases) {
        Rig rig(2);
        rig.det.capture_zero(frames.get(0, 0), rois);
        ASSERT_TRUE(rig.det.zero_known());
        if (c.before_top >= 0) {
            // 13 frames produce the baseline that the snapshot then copies.
            rig.feed(frames.get(c.before_top, c.before_bottom), 13);
            rig.det.snapshot_before_off("oben");
        }
        EXPECT_EQ(rig.det.score_reset_to_zero(frames.get(c.top, c.bottom), rois), c.reset)
            << c.name;
    }
    GoalDetector fresh;
    EXPECT_FALSE(fresh.score_reset_to_zero(frames.get(0, 0), rois)); // no zero look yet
    fresh.capture_zero(frames.get(0, 0), rois);
    // An empty picture gives false even though the look of zero is known.
    EXPECT_FALSE(fresh.score_reset_to_zero(cv::Mat(), rois));
}

TEST(GoalDetector, SnapshotByRowFollowsTheSide) {
    Rig rig(2);
    rig.feed(rig.frames.get(1, 0), 13);
    // The baselines were learnt with the user on the upper row, yet the snapshot is told the lower
    // one. The row passed in decides where each pattern goes, and the different scores 1 and 0
    // make a swap visible.
    rig.det.snapshot_before_off("unten");
    EXPECT_EQ(detail::ham8(rig.det.before_off.b8_bottom, rig.det.base.my.b8), 0.0);
    EXPECT_EQ(detail::ham8(rig.det.before_off.b8_top, rig.det.base.oth.b8), 0.0);
}

TEST(GoalDetector, ResetsClearAndKeepWhatEachOneShould) {
    // A detector with everything set.
    const auto loaded = [] {
        Rig rig(2);
        rig.feed(rig.frames.get(0, 0), 13 + 24);
        rig.det.snapshot_before_off("oben");
        // Two changed frames confirm the candidate and stop before the four that would settle it,
        // so candidate and confirmation state is there to be cleared.
        rig.feed(rig.frames.get(1, 0), 2); // in settle
        // Set by hand, as is the cool-down below, to give the checks known marker values.
        rig.det.opponent.frames = 1;
        rig.det.capture_zero(rig.frames.get(0, 0), rig.rois);
        rig.det.cooldown.last_my = 3.0;
        return rig.det;
    };
    const GoalDetector before = loaded();
    ASSERT_EQ(before.det_state, DetState::settle);
    ASSERT_FALSE(before.noise.ham.empty());

    // True means that this group of state must survive the reset, false that it must not.
    struct Expect {
        bool b8_ink, gray, snapshot, noise_ham_ink, opp_sync;
    };
    const auto check = [&](const GoalDetector& d, const Expect& keep, const char* name) {
        EXPECT_EQ(d.det_state, DetState::need_baseline) << name;
        EXPECT_FALSE(d.collection.start_t) << name;
        EXPECT_TRUE(d.collection.samples.empty()) << name;
        EXPECT_TRUE(d.prev.b8_my.empty() && !d.prev.ink_my && d.prev.b8_oth.empty() &&
                    !d.prev.ink_oth)
            << name;
        EXPECT_EQ(d.candidate.frames, 0) << name;
        EXPECT_EQ(d.confirmation.steady_frames, 0) << name;
        EXPECT_FALSE(d.candidate.change_start_t) << name;
        EXPECT_EQ(!d.base.my.b8.empty() && d.base.my.ink && !d.base.oth.b8.empty() &&
                      d.base.oth.ink,
                  keep.b8_ink)
            << name;
        EXPECT_EQ(!d.base.my.gray.empty() && !d.base.oth.gray.empty(), keep.gray) << name;
        EXPECT_EQ(!d.before_off.b8_my.empty() && !d.before_off.b8_top.empty(), keep.snapshot)
            << name;
        EXPECT_EQ(!d.noise.ham.empty() && !d.noise.ink.empty(), keep.noise_ham_ink) << name;
        EXPECT_EQ(d.opponent.frames, keep.opp_sync ? 1 : 0) << name;
        // Kept by every reset.
        EXPECT_EQ(d.noise.gray.size(), before.noise.gray.size()) << name;
        EXPECT_EQ(d.cooldown.last_my, 3.0) << name;
        EXPECT_TRUE(d.zero_known()) << name;
    };
    GoalDetector gap = loaded();
    // Drops the pattern and ink baselines but keeps the snapshot, which the catch-up still needs
    // after the gap.
    gap.gap_reset();
    check(gap, {false, true, true, false, true}, "gap reset");
    GoalDetector settle = loaded();
    // Keeps the baselines too, although the state goes back to waiting for a new one.
    settle.settle_reset();
    check(settle, {true, true, true, false, true}, "settle reset");
    GoalDetector full = loaded();
    // The reverse for noise: baselines, snapshot and opponent count go, while the ink and pattern
    // noise stays.
    full.full_reset();
    check(full, {false, false, false, true, false}, "full reset");
}

TEST(NoiseHistory, KeepsTheLast180AndDefaultsWhileEmpty) {
    NoiseHistory h;
    EXPECT_DOUBLE_EQ(h.limit(0.02, 0.01), 0.08);
    for (int i = 0; i < 200; ++i) {
        // The 20 large values go in first, so 200 pushes into 180 places drop exactly those.
        h.push(i < 20 ? 1000.0 : 1.0);
    }
    EXPECT_EQ(h.size(), 180u);
    EXPECT_EQ(h.limit(0.02, 0.01), 1.0); // the 20 outliers fell out
}

} // namespace
} // namespace velmora::hud
