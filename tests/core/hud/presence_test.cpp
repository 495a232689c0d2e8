#include "core/hud/presence.h"

#include "hud_frames.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

namespace velmora::hud {
namespace {

using detail::scorebox_decision;
using detail::scorebox_stats;
using testing::draw_hud_frame;
using testing::HudLook;

TEST(ScoreboxDecision, ComparisonsAreStrictWhereStated) {
    struct Case {
        detail::ScoreboxStats s;
        bool present;
    };
    const Case cases[] = {
        {{18.0, 0.02, 0.03}, true}, // every limit exactly met passes
        {{17.999, 0.5, 0.5}, false},  {{40.0, 0.0199, 0.5}, false},
        {{40.0, 0.5, 0.0299}, false}, {{40.0, 0.5, 0.5}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scorebox_decision(c.s), c.present)
            << c.s.stddev << " " << c.s.white << " " << c.s.dark;
    }
}

// A dark disc at half opacity over a bright picture keeps its dark pixels above 70: such a
// box is faint, which alone proves nothing.
TEST(ScoreboxPresence, DarkPixelsUpTo110MakeAFaintBox) {
    struct Case {
        detail::ScoreboxStats s;
        Presence presence;
    };
    const Case cases[] = {
        {{40.0, 0.1, 0.1, 0.3}, Presence::clear},   {{40.0, 0.1, 0.0, 0.3}, Presence::faint},
        {{40.0, 0.1, 0.0, 0.0299}, Presence::none}, {{17.0, 0.1, 0.0, 0.3}, Presence::none},
        {{40.0, 0.0, 0.0, 0.3}, Presence::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::scorebox_presence(c.s), c.presence)
            << c.s.stddev << " " << c.s.white << " " << c.s.dark << " " << c.s.dim;
    }
}

// Rows of [v v 0 0 0 0 0 0]: the 3x3 blur gives [v 3v/4 v/4 0 0 0 0 0], whose population
// standard deviation is 3v/8 (v = 48: 48 36 12 0..., mean 12, variance 324).
cv::Mat ramp_region(int v) {
    cv::Mat m(4, 8, CV_8U, cv::Scalar(0));
    m.colRange(0, 2).setTo(v);
    return m;
}

TEST(ScoreboxStats, StandardDeviationOfTheBlurredRegion) {
    EXPECT_EQ(scorebox_stats(ramp_region(48)).stddev, 18.0);
    // 3 * 44 / 8 = 16.5, just under the 18.0 that the decision asks for.
    EXPECT_EQ(scorebox_stats(ramp_region(44)).stddev, 16.5);
    EXPECT_EQ(scorebox_stats(cv::Mat(6, 6, CV_8U, cv::Scalar(200))).stddev, 0.0);
}

TEST(ScoreboxStats, WhiteIsAbove180DarkBelow70DimBelow110) {
    struct Case {
        int value;
        double white;
        double dark;
        double dim;
    };
    const Case cases[] = {{180, 0.0, 0.0, 0.0}, {181, 1.0, 0.0, 0.0}, {110, 0.0, 0.0, 0.0},
                          {109, 0.0, 0.0, 1.0}, {70, 0.0, 0.0, 1.0},  {69, 0.0, 1.0, 1.0}};
    for (const auto& c : cases) {
        const auto s = scorebox_stats(cv::Mat(5, 5, CV_8U, cv::Scalar(c.value)));
        EXPECT_EQ(s.white, c.white) << c.value;
        EXPECT_EQ(s.dark, c.dark) << c.value;
        EXPECT_EQ(s.dim, c.dim) << c.value;
    }
}

TEST(ScoreboxStats, FractionsExactlyAtTheLimitsPass) {
    // 50 rows x 4 columns = 200 pixels of 150 with row 0 at 255 and rows 48-49 at 0. Blurred
    // rows: 0 -> 202 (white), 1 -> 176, 47 -> 112, 48 -> 37 and 49 -> 0 (dark): 4 white and
    // 8 dark pixels.
    cv::Mat m(50, 4, CV_8U, cv::Scalar(150));
    m.row(0).setTo(255);
    m.rowRange(48, 50).setTo(0);
    const auto s = scorebox_stats(m);
    EXPECT_EQ(s.white, 0.02);
    EXPECT_EQ(s.dark, 0.04);
    EXPECT_GE(s.stddev, 18.0);
    EXPECT_TRUE(detail::scorebox_present(m));
    m.row(0).setTo(200); // one white row less
    EXPECT_FALSE(detail::scorebox_present(m));
}

TEST(ScoreboxPresent, GreyAndBgrAgree) {
    const cv::Mat box = detail::crop(draw_hud_frame({}), rois_for_crop(1260, 480).oben_score);
    cv::Mat bgr;
    cv::cvtColor(box, bgr, cv::COLOR_GRAY2BGR);
    EXPECT_TRUE(detail::scorebox_present(box));
    EXPECT_TRUE(detail::scorebox_present(bgr));
    EXPECT_FALSE(detail::scorebox_present(cv::Mat()));
}

TEST(IsHudOn, BothScoreBoxesMustBeDrawn) {
    const RoisCrop rois = rois_for_crop(1260, 480);
    HudLook only_top;
    only_top.bottom.score_box = false;
    HudLook only_bottom;
    only_bottom.top.score_box = false;
    HudLook no_hud;
    no_hud.top.score_box = no_hud.bottom.score_box = false;
    no_hud.panel = false;
    // At 235 the score regions pass the white limit, but they have no dark pixels and no spread.
    HudLook bright_banner = no_hud; // bright without any dark pixel
    bright_banner.background = 235;

    struct Case {
        const char* name;
        cv::Mat frame;
        bool on;
    };
    const Case cases[] = {
        {"both", draw_hud_frame({}), true},
        {"only top", draw_hud_frame(only_top), false},
        {"only bottom", draw_hud_frame(only_bottom), false},
        {"none", draw_hud_frame(no_hud), false},
        {"bright banner", draw_hud_frame(bright_banner), false},
        {"uniform dark", cv::Mat(480, 1260, CV_8U, cv::Scalar(20)), false},
    };
    // Each frame is judged in grey and again as BGR, since both kinds of input must give the same
    // answer.
    for (const auto& c : cases) {
        cv::Mat bgr;
        cv::cvtColor(c.frame, bgr, cv::COLOR_GRAY2BGR);
        EXPECT_EQ(is_hud_on_from_hud_crop(c.frame, rois), c.on) << c.name;
        EXPECT_EQ(is_hud_on_from_hud_crop(bgr, rois), c.on) << c.name << " (BGR)";
    }
    EXPECT_FALSE(is_hud_on_from_hud_crop(cv::Mat(), rois));
    // A reader without a frame size: every region is a single pixel, never a HUD.
    EXPECT_FALSE(is_hud_on_from_hud_crop(draw_hud_frame({}), rois_for_crop(0, 0)));
}

} // namespace
} // namespace velmora::hud
