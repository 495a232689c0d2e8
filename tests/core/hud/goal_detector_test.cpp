#include "core/hud/box_look.h"
#include "core/hud/goal_detector.h"
#include "core/hud/signatures.h"

#include "hud_frames.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace velmora::hud {
namespace {

using model::Event;

// At 12 frames a second, 13 frames span exactly 12 steps, or one second. The frame counts below
// rest on this.
constexpr double DT = 1.0 / 12.0;

// How a score box is drawn: font, stroke, polarity and the panel's opacity over a moving
// picture. The detector must judge every one by its own look.
struct BoxStyle {
    const char* name;
    int font;
    int thickness; // at four times the box's size
    bool light_ink;
    double opacity; // of the box; the ink is always opaque
    double fill;    // digit height in the box
};

const BoxStyle STYLES[] = {
    {"solid sans", cv::FONT_HERSHEY_SIMPLEX, 7, false, 1.0, 0.9},
    {"solid thin", cv::FONT_HERSHEY_PLAIN, 3, false, 1.0, 0.6},
    {"serif on dark", cv::FONT_HERSHEY_TRIPLEX, 5, true, 1.0, 0.8},
    {"translucent sans", cv::FONT_HERSHEY_DUPLEX, 6, true, 0.6, 0.8},
    {"translucent italic", cv::FONT_HERSHEY_COMPLEX | cv::FONT_ITALIC, 5, true, 0.55, 0.7},
    {"translucent light box", cv::FONT_HERSHEY_SIMPLEX, 5, false, 0.7, 0.65},
};

// One frame of a score box at LOOK_SIZE: the box over a picture that changes every frame,
// the digits on top, and grain.
// With `board`, the picture behind is one grey level: a board passing behind the panel.
cv::Mat box(const BoxStyle& s, int score, cv::RNG& rng, std::optional<int> board = {}) {
    constexpr int UP = 4;
    constexpr int SIDE = LOOK_SIZE * UP;
    cv::Mat picture(SIDE, SIDE, CV_8U, cv::Scalar(board.value_or(0)));
    for (int i = 0; i < 6 && !board; ++i) { // bright and dark blocks, as a crowd or boards behind
        const cv::Point a(rng.uniform(0, SIDE), rng.uniform(0, SIDE));
        cv::rectangle(picture, a, a + cv::Point(rng.uniform(8, 40), rng.uniform(8, 40)),
                      cv::Scalar(rng.uniform(0, 256)), cv::FILLED);
    }
    const double box_level = s.light_ink ? 25.0 : 235.0;
    cv::Mat img;
    picture.convertTo(img, CV_8U, 1.0 - s.opacity, s.opacity * box_level);
    const std::string text = std::to_string(score);
    int base = 0;
    const cv::Size unit = cv::getTextSize(text, s.font, 1.0, s.thickness, &base);
    const double scale = s.fill * SIDE / unit.height * 0.85;
    const cv::Size sz = cv::getTextSize(text, s.font, scale, s.thickness, &base);
    cv::putText(img, text, cv::Point((SIDE - sz.width) / 2, (SIDE + sz.height) / 2), s.font, scale,
                cv::Scalar(s.light_ink ? 240 : 15), s.thickness, cv::LINE_AA);
    cv::Mat out;
    cv::resize(img, out, cv::Size(LOOK_SIZE, LOOK_SIZE), 0, 0, cv::INTER_AREA);
    cv::Mat grain(out.size(), CV_16S);
    rng.fill(grain, cv::RNG::NORMAL, 0, 4);
    cv::Mat noisy;
    out.convertTo(noisy, CV_16S);
    noisy += grain;
    noisy.convertTo(out, CV_8U);
    return out;
}

BoxLook look_of(const BoxStyle& s, int score, cv::RNG& rng, int frames = 18,
                std::optional<int> board = {}, bool translucent = false) {
    LookWindow w;
    w.translucent = translucent;
    for (int i = 0; i < frames; ++i) {
        w.add(i * DT, box(s, score, rng, board));
    }
    return w.look();
}

// With half the limit to spare, also where only the digit's own pixels count (a translucent
// panel).
TEST(BoxLook, EveryStyleTellsEachScoreFromTheNextButNotFromItself) {
    const int other_limit = BoxTracker{}.other_digit_limit();
    for (const BoxStyle& s : STYLES) {
        cv::RNG rng(7);
        const bool translucent = s.opacity < 1.0;
        for (int score = 0; score < 11; ++score) {
            const BoxLook now = look_of(s, score, rng, 18, {}, translucent);
            EXPECT_LT(looks_apart(now, look_of(s, score, rng, 18, {}, translucent)),
                      other_limit / 2)
                << s.name << ", " << score;
            EXPECT_GE(2 * looks_apart(now, look_of(s, score + 1, rng, 18, {}, translucent)),
                      3 * other_limit)
                << s.name << ", " << score << " to " << score + 1;
        }
    }
}

TEST(BoxLook, AFrameOfAnotherDigitLiesOutsideTheLook) {
    for (const BoxStyle& s : STYLES) {
        cv::RNG rng(11);
        const BoxLook three = look_of(s, 3, rng);
        EXPECT_LT(frame_apart(three, box(s, 3, rng)), BoxTracker{}.trigger_limit()) << s.name;
        EXPECT_GE(frame_apart(three, box(s, 4, rng)), BoxTracker{}.trigger_limit()) << s.name;
    }
}

// A board of the panel's own colour's opposite passing behind a translucent panel moves the
// box's pixels by up to half the display's contrast, but never to the digit's level: no other
// digit, while the next score over the same board still is.
// A stretch over a moving picture tells whether the panel lets it through.
TEST(BoxLook, ABoardPassingBehindThePanelIsNoOtherDigit) {
    const int other_limit = BoxTracker{}.other_digit_limit();
    for (const BoxStyle& s : STYLES) {
        cv::RNG rng(5);
        const bool translucent = s.opacity < 1.0;
        EXPECT_EQ(look_of(s, 3, rng).shows_through, translucent) << s.name;
        if (!translucent) {
            continue;
        }
        const int behind = s.light_ink ? 0 : 255;
        const int board = 255 - behind;
        const BoxLook before = look_of(s, 3, rng, 18, behind, true);
        EXPECT_LT(frame_apart(before, box(s, 3, rng, board)), BoxTracker{}.trigger_limit())
            << s.name;
        EXPECT_LT(looks_apart(before, look_of(s, 3, rng, 18, board, true)), other_limit) << s.name;
        EXPECT_GE(looks_apart(before, look_of(s, 4, rng, 18, board, true)), other_limit) << s.name;
    }
}

// The detector with the run state it talks to; the user plays on the upper row. Each frame's
// boxes come from a function of the frame's time.
struct Rig {
    using Scores = std::function<std::pair<int, int>(double)>;

    explicit Rig(const BoxStyle& style = STYLES[3], bool opp = false) : style(style) {
        det.settings = {2, opp};
    }

    void run_until(double end, const Scores& scores) {
        for (; t < end - 1e-9; t = ++frame * DT) {
            const auto [top, bottom] = scores(t);
            DetectorFrame f{{box(style, top, rng), {}}, {box(style, bottom, rng), {}}};
            det.step(t, f, {side, 1, last_hud_off_t, out});
        }
    }
    std::vector<std::string> types() const {
        std::vector<std::string> v;
        for (const auto& e : out.events) {
            v.push_back(e.type);
        }
        return v;
    }
    const Event* find(const std::string& type) const {
        for (const auto& e : out.events) {
            if (e.type == type) {
                return &e;
            }
        }
        return nullptr;
    }

    BoxStyle style;
    cv::RNG rng{3};
    GoalDetector det;
    Emitter out;
    std::string side = "oben";
    std::optional<double> last_hud_off_t;
    long long frame = 120;
    double t = frame * DT;

    void jump_to(double seconds) {
        frame = std::llround(seconds / DT);
        t = frame * DT;
    }
};

TEST(GoalDetector, EachTeamsGoalIsDatedAtTheConfirmationOnEveryStyle) {
    for (const BoxStyle& s : STYLES) {
        Rig rig(s, true);
        rig.run_until(40.0, [](double t) {
            return std::pair{t < 20.0 ? 1 : 2, t < 30.0 ? 9 : 10};
        });
        ASSERT_EQ(rig.out.goals.size(), 2u) << s.name;
        EXPECT_NEAR(rig.out.goals[0].t, 20.0 + DT, DT / 2) << s.name;
        EXPECT_EQ(rig.out.goals[0].team, "MY");
        EXPECT_NEAR(rig.out.goals[1].t, 30.0 + DT, DT / 2) << s.name;
        EXPECT_EQ(rig.out.goals[1].team, "OPP");
        EXPECT_EQ(rig.out.goals[1].side, "unten");
    }
}

TEST(GoalDetector, OpponentGoalsAreOnlyLoggedUnlessAsked) {
    Rig rig;
    rig.run_until(30.0, [](double t) { return std::pair{0, t < 20.0 ? 0 : 1}; });
    EXPECT_TRUE(rig.out.goals.empty());
    const Event* e = rig.find("OPP_SCORE_IGNORED");
    ASSERT_TRUE(e);
    EXPECT_NEAR(e->t, 20.0 + DT, DT / 2);
}

TEST(GoalDetector, ABannerOverTheBoxOrBothBoxesChangingIsNoGoal) {
    // The box flashes to the other polarity for 3 s, then shows its digit again.
    Rig flash(STYLES[0]);
    BoxStyle inverted = STYLES[0];
    inverted.light_ink = true;
    flash.run_until(20.0, [](double) { return std::pair{2, 1}; });
    for (; flash.t < 23.0 - 1e-9; flash.t = ++flash.frame * DT) {
        DetectorFrame f{{box(inverted, 2, flash.rng), {}}, {box(STYLES[0], 1, flash.rng), {}}};
        flash.det.step(flash.t, f, {flash.side, 1, flash.last_hud_off_t, flash.out});
    }
    flash.run_until(30.0, [](double) { return std::pair{2, 1}; });
    EXPECT_TRUE(flash.out.goals.empty());
    EXPECT_TRUE(flash.find("GOAL_CAND_DISMISSED"));

    // Both rows show other digits from one moment on: another display took the place.
    Rig both(STYLES[3], true);
    both.run_until(30.0, [](double t) { return t < 20.0 ? std::pair{1, 1} : std::pair{5, 7}; });
    EXPECT_TRUE(both.out.goals.empty());
}

// A box that turns over whole (a card, a fade to another colour) is the display going, as long
// as the display goes within a fade's length; another digit is not.
TEST(GoalDetector, ABoxChangedWholeJustBeforeTheLossDatesIt) {
    BoxStyle inverted = STYLES[0];
    inverted.light_ink = true;
    for (const bool whole : {true, false}) {
        Rig rig(STYLES[0]);
        rig.run_until(20.0, [](double) { return std::pair{2, 1}; });
        for (; rig.t < 20.5 - 1e-9; rig.t = ++rig.frame * DT) {
            const int top = whole ? 2 : 3;
            DetectorFrame f{{box(whole ? inverted : STYLES[0], top, rig.rng), {}},
                            {box(STYLES[0], 1, rig.rng), {}}};
            rig.det.step(rig.t, f, {rig.side, 1, rig.last_hud_off_t, rig.out});
        }
        const auto going = rig.det.display_going_since(21.0);
        if (!whole) {
            EXPECT_FALSE(going);
            continue;
        }
        ASSERT_TRUE(going);
        EXPECT_NEAR(*going, 20.0 + DT, DT / 2);
        EXPECT_FALSE(rig.det.display_going_since(23.0)); // too long ago to be a fade
    }
}

TEST(GoalDetector, FlickerEndsInSettleTimeoutWithoutAGoal) {
    Rig rig;
    rig.run_until(40.0, [](double t) {
        const bool odd = static_cast<int>(t * 3) % 2 == 1;
        return std::pair{t < 20.0 ? 0 : (odd ? 8 : 0), 0};
    });
    EXPECT_TRUE(rig.out.goals.empty());
    EXPECT_TRUE(rig.find("SETTLE_TIMEOUT"));
}

TEST(GoalDetector, AScoreChangedAcrossAGapIsAGoalOnlyInsideAHalf) {
    for (const bool same_half : {true, false}) {
        Rig rig(STYLES[4], true);
        rig.run_until(20.0, [](double) { return std::pair{1, 0}; });
        rig.det.snapshot_before_off();
        rig.last_hud_off_t = 20.0;
        rig.det.gap_reset(same_half, {rig.side, 1, rig.last_hud_off_t, rig.out});
        rig.jump_to(45.0); // a replay of 25 s, then the HUD is back with the lower score changed
        rig.run_until(55.0, [](double) { return std::pair{1, 1}; });
        if (!same_half) {
            EXPECT_TRUE(rig.out.goals.empty());
            continue;
        }
        ASSERT_EQ(rig.out.goals.size(), 1u);
        EXPECT_EQ(rig.out.goals[0].team, "OPP");
        EXPECT_NEAR(rig.out.goals[0].t, 20.0 - 1.2, 1e-9);
        EXPECT_FALSE(rig.last_hud_off_t); // checked once
    }
}

// A display back for less than it takes to learn it, and gone again, changes nothing: the
// goal scored in the first gap is dated before the first hiding.
TEST(GoalDetector, AReturnTooShortToLearnKeepsTheFirstGapsMoment) {
    Rig rig(STYLES[4], true);
    rig.run_until(20.0, [](double) { return std::pair{1, 0}; });
    rig.last_hud_off_t = 20.0;
    rig.det.gap_reset(true, {rig.side, 1, rig.last_hud_off_t, rig.out});
    rig.jump_to(30.0);
    rig.run_until(30.8, [](double) { return std::pair{1, 1}; });
    rig.last_hud_off_t = 30.8;
    rig.det.gap_reset(true, {rig.side, 1, rig.last_hud_off_t, rig.out});
    rig.jump_to(35.0);
    rig.run_until(45.0, [](double) { return std::pair{1, 1}; });
    ASSERT_EQ(rig.out.goals.size(), 1u);
    EXPECT_EQ(rig.out.goals[0].team, "OPP");
    EXPECT_NEAR(rig.out.goals[0].t, 20.0 - 1.2, 1e-9);
}

TEST(GoalDetector, ACandidateCutShortByTheHudHidingDatesTheCaughtUpGoal) {
    Rig rig;
    rig.run_until(20.0, [](double t) { return std::pair{t < 19.5 ? 0 : 1, 0}; });
    ASSERT_TRUE(rig.find("GOAL_CAND"));
    rig.last_hud_off_t = 20.0;
    rig.det.gap_reset(true, {rig.side, 1, rig.last_hud_off_t, rig.out});
    rig.jump_to(30.0);
    rig.run_until(40.0, [](double) { return std::pair{1, 0}; });
    ASSERT_EQ(rig.out.goals.size(), 1u);
    EXPECT_NEAR(rig.out.goals[0].t, 19.5 + DT, DT / 2);
    EXPECT_TRUE(rig.find("GOAL_CATCHUP"));
}

TEST(GoalDetector, AGoalWhileTheBoxIsLearnedAfterAReturnIsFoundOnEveryStyle) {
    for (const BoxStyle& s : STYLES) {
        Rig rig(s);
        rig.run_until(20.0, [](double) { return std::pair{0, 0}; });
        rig.det.gap_reset(false, {rig.side, 1, rig.last_hud_off_t, rig.out}); // a half time
        rig.jump_to(50.0);
        rig.run_until(60.0, [](double t) { return std::pair{t < 51.0 ? 0 : 1, 0}; });
        ASSERT_EQ(rig.out.goals.size(), 1u) << s.name;
        EXPECT_NEAR(rig.out.goals[0].t, 51.0, DT) << s.name;
    }
}

TEST(GoalDetector, ScoreResetToZero) {
    const RoisCrop rois = rois_for_crop(1260, 480);
    const auto frame = [](int top, int bottom) {
        testing::HudLook look;
        look.top.score = top;
        look.bottom.score = bottom;
        return testing::draw_hud_frame(look);
    };
    GoalDetector det;
    EXPECT_FALSE(det.score_reset_to_zero(frame(0, 0), rois)); // no 0-0 known yet
    det.capture_zero(frame(0, 0), rois);
    // A 0-0 half time: the same 0-0 before the gap.
    det.rows[0].b8 = detail::bin_feat_from_rect(frame(0, 0), rois.oben_score)->b8;
    det.rows[1].b8 = detail::bin_feat_from_rect(frame(0, 0), rois.unten_score)->b8;
    det.snapshot_before_off();
    EXPECT_FALSE(det.score_reset_to_zero(frame(0, 0), rois));
    // A match that ended 2-1, then 0-0.
    det.rows[0].b8 = detail::bin_feat_from_rect(frame(2, 1), rois.oben_score)->b8;
    det.rows[1].b8 = detail::bin_feat_from_rect(frame(2, 1), rois.unten_score)->b8;
    det.snapshot_before_off();
    EXPECT_TRUE(det.score_reset_to_zero(frame(0, 0), rois));
    EXPECT_FALSE(det.score_reset_to_zero(frame(1, 0), rois));
}

TEST(NoiseHistory, KeepsTheLast180) {
    NoiseHistory h;
    EXPECT_EQ(h.limit(), 0.0);
    for (int i = 0; i < 200; ++i) {
        h.push(i < 20 ? 1000.0 : 3.0);
    }
    EXPECT_EQ(h.size(), NoiseHistory::CAPACITY);
    EXPECT_EQ(h.limit(), 3.0); // the early outliers are gone
}

} // namespace
} // namespace velmora::hud
