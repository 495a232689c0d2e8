#include "core/hud/geometry.h"

#include <gtest/gtest.h>

namespace velmora::hud {
namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(detail::round_half_even(2.5), 2.0);
    EXPECT_EQ(detail::round_half_even(3.5), 4.0);
    EXPECT_EQ(detail::round_half_even(-2.5), -2.0);
    EXPECT_EQ(detail::round_half_even(2.4999), 2.0);
    EXPECT_EQ(detail::round_half_even(2.5001), 3.0);
}

TEST(NormToAbs, RegionsAt1080p) {
    const cv::Rect expected[] = {
        {164, 64, 60, 20}, {260, 62, 25, 22}, {164, 86, 61, 20}, {260, 86, 25, 22}};
    for (std::size_t i = 0; i < FIXED_ROIS_NORM.size(); ++i) {
        EXPECT_EQ(detail::norm_to_abs(FIXED_ROIS_NORM[i].rect, 1920, 1080), expected[i])
            << FIXED_ROIS_NORM[i].key;
    }
}

TEST(NormToAbs, RoundsHalvesToEvenAndClampsSizeNotPosition) {
    struct Case {
        NormRect n;
        cv::Rect expected;
    };
    // W = H = 8: fractions of sixteenths land exactly on halves.
    const Case cases[] = {
        {{0.3125, 0.4375, 0.1875, 0.0625}, {2, 4, 2, 1}}, // 2.5->2, 3.5->4, 1.5->2, 0.5->0->1
        {{0.875, 0.0, 0.5, 1.5}, {7, 0, 1, 8}},           // past the right/bottom edge
        {{1.25, -0.25, 0.5, 0.25}, {10, -2, 1, 2}},       // starts past the edge: width 1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::norm_to_abs(c.n, 8, 8), c.expected);
    }
}

TEST(RoisForCrop, ScalesEachValueAndRoundsHalvesToEven) {
    EXPECT_EQ(
        rois_for_crop(1260, 480),
        (RoisCrop{
            {492, 192, 180, 60}, {780, 186, 75, 66}, {492, 258, 183, 60}, {780, 258, 75, 66}}));
    // Factor 2.5: widths 62.5 and 152.5 round down to the even neighbour.
    EXPECT_EQ(
        rois_for_crop(1050, 400),
        (RoisCrop{
            {410, 160, 150, 50}, {650, 155, 62, 55}, {410, 215, 152, 50}, {650, 215, 62, 55}}));
    // A reader that reports no frame size degenerates every region.
    EXPECT_EQ(rois_for_crop(0, 0), RoisCrop{});
}

TEST(Crop, ClampsOntoTheFrameAndReturnsAView) {
    const cv::Mat frame(8, 10, CV_8U, cv::Scalar(0));
    struct Case {
        cv::Rect r;
        cv::Rect expected;
    };
    const Case cases[] = {
        {{2, 3, 4, 2}, {2, 3, 4, 2}},   // inside
        {{8, 6, 5, 5}, {8, 6, 2, 2}},   // reaches past the right and bottom edge
        {{12, 9, 3, 3}, {9, 7, 1, 1}},  // starts past the edge: last column and row
        {{2, 2, 0, -1}, {2, 2, 1, 1}},  // no area: still one pixel
        {{-3, -2, 4, 4}, {0, 0, 4, 4}}, // negative origin moves onto the frame
    };
    for (const auto& c : cases) {
        const cv::Mat part = detail::crop(frame, c.r);
        EXPECT_EQ(part.size(), c.expected.size()) << c.r;
        EXPECT_EQ(part.data, frame.ptr(c.expected.y, c.expected.x)) << c.r;
    }
}

TEST(SideRects, NormalisesTheSideAndPicksTheRows) {
    const RoisCrop rois = rois_for_crop(1260, 480);
    EXPECT_EQ(normalise_side(" UNTEN "), "unten");
    EXPECT_EQ(normalise_side(""), "oben");
    EXPECT_EQ(normalise_side("links"), "oben");
    const auto bottom = SideRects::for_side("unten", rois);
    EXPECT_EQ(bottom.my_score, rois.unten_score);
    EXPECT_EQ(bottom.oth_score, rois.oben_score);
    const auto top = SideRects::for_side("oben", rois);
    EXPECT_EQ(top.my_score, rois.oben_score);
    EXPECT_EQ(top.oth_score, rois.unten_score);
}

} // namespace
} // namespace velmora::hud
