#include "core/hud/signatures.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

namespace velmora::hud {
namespace {

using detail::bin_feat_from_rect;
using detail::gray_feat_from_rect;
using detail::ham8;

cv::Mat pattern_with_ones(int n) {
    cv::Mat p(8, 8, CV_8U, cv::Scalar(0));
    for (int i = 0; i < n; ++i) {
        p.at<uchar>(i / 8, i % 8) = 1;
    }
    return p;
}

TEST(GrayFeat, BlursThenShrinksThenStretches) {
    // 32x32 region: left half 0, right half 200, inside a bright frame whose pixels must not
    // leak into the region's blur.
    cv::Mat frame(40, 40, CV_8U, cv::Scalar(255));
    cv::Mat region = frame(cv::Rect(4, 4, 32, 32));
    region.colRange(0, 16).setTo(0);
    region.colRange(16, 32).setTo(200);
    const cv::Mat patch = gray_feat_from_rect(frame, cv::Rect(4, 4, 32, 32));
    ASSERT_EQ(patch.size(), cv::Size(16, 16));
    ASSERT_EQ(patch.type(), CV_8U);
    // Blur: columns 15, 16 become 50, 150; area 2:1: 25 and 175; stretch x 255/200.
    const std::vector<uchar> row_expected = {0,   0,   0,   0,   0,   0,   0,   32,
                                             223, 255, 255, 255, 255, 255, 255, 255};
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(std::vector<uchar>(patch.ptr(y), patch.ptr(y) + 16), row_expected) << y;
    }
}

TEST(GrayFeat, NothingWithoutAreaOrFrame) {
    const cv::Mat frame(20, 20, CV_8U, cv::Scalar(9));
    EXPECT_TRUE(gray_feat_from_rect(frame, {2, 2, 0, 5}).empty());
    EXPECT_TRUE(gray_feat_from_rect(frame, {2, 2, 5, -1}).empty());
    EXPECT_TRUE(gray_feat_from_rect(cv::Mat(), {2, 2, 5, 5}).empty());
    // A flat region stretches to all zeros.
    EXPECT_EQ(cv::countNonZero(gray_feat_from_rect(frame, {2, 2, 5, 5})), 0);
    // Past the edge: cut to one column, still a patch.
    EXPECT_EQ(gray_feat_from_rect(frame, {30, 2, 5, 5}).size(), cv::Size(16, 16));
}

// A 48x48 region (no resize) holding a 23x13 block, rows 12..34, columns 18..30. After blur,
// stretch, Otsu and polarity the block is the ink; the 2x2 opening (anchor at 1,1) moves it
// one pixel down and right, to rows 13..35 and columns 19..31. Nearest-neighbour sampling
// picks even rows/columns for 24x24 (11 x 6 = 66 pixels) and every sixth for 8x8 (rows 18,
// 24, 30 and columns 24, 30). The corners lie on odd coordinates, so no sampled pixel sits at
// the threshold.
cv::Mat block_region(int background, int block) {
    cv::Mat img(48, 48, CV_8U, cv::Scalar(background));
    img(cv::Rect(18, 12, 13, 23)).setTo(block);
    return img;
}

TEST(BinFeat, SameShapeWhicheverPolarity) {
    const cv::Rect all(0, 0, 48, 48);
    const auto dark_on_bright = bin_feat_from_rect(block_region(220, 30), all);
    const auto bright_on_dark = bin_feat_from_rect(block_region(30, 220), all);
    ASSERT_TRUE(dark_on_bright && bright_on_dark);

    cv::Mat expected_b8(8, 8, CV_8U, cv::Scalar(0));
    expected_b8(cv::Rect(4, 3, 2, 3)).setTo(1);
    for (const auto* sig : {&*dark_on_bright, &*bright_on_dark}) {
        EXPECT_EQ(sig->ink, 66);
        EXPECT_EQ(sig->bin24.size(), cv::Size(24, 24));
        EXPECT_EQ(cv::countNonZero((sig->bin24 != 0) & (sig->bin24 != 255)), 0);
        EXPECT_EQ(cv::countNonZero(sig->b8 != expected_b8), 0);
    }
}

TEST(BinFeat, LargerRegionsShrinkToTheSameSignature) {
    // 96x96 region shrinks 2:1 to the 48x48 case.
    cv::Mat img(96, 96, CV_8U, cv::Scalar(220));
    img(cv::Rect(36, 24, 26, 46)).setTo(30);
    const auto sig = bin_feat_from_rect(img, cv::Rect(0, 0, 96, 96));
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->ink, 66);
}

TEST(BinFeat, NothingWithoutArea) {
    const cv::Mat frame(20, 20, CV_8U, cv::Scalar(9));
    EXPECT_FALSE(bin_feat_from_rect(frame, {1, 1, 0, 3}));
    EXPECT_FALSE(bin_feat_from_rect(cv::Mat(), {1, 1, 3, 3}));
}

TEST(Ham8, FractionOfDifferingPositions) {
    const cv::Mat a = pattern_with_ones(0);
    EXPECT_EQ(ham8(a, a.clone()), 0.0);
    EXPECT_EQ(ham8(a, pattern_with_ones(1)), 1.0 / 64);
    EXPECT_EQ(ham8(a, pattern_with_ones(64)), 1.0);
    EXPECT_EQ(ham8(a, cv::Mat()), 1.0);
    EXPECT_EQ(ham8(cv::Mat(), a), 1.0);
    EXPECT_EQ(ham8(a, cv::Mat(4, 4, CV_8U, cv::Scalar(0))), 1.0);
}

TEST(Mad1, MedianAbsoluteDeviation) {
    EXPECT_EQ(detail::mad1({1, 2, 3, 4, 100}), 1.0);
    EXPECT_EQ(detail::mad1({}), 0.0);
    EXPECT_EQ(detail::mad1({4, 1, 3, 2}), 1.0); // median 2.5; deviations 1.5 0.5 0.5 1.5
    EXPECT_EQ(detail::mad1({7}), 0.0);
}

TEST(Mad, MeanAbsoluteDifferenceWithoutWrapAround) {
    const cv::Mat a = (cv::Mat_<uchar>(1, 2) << 0, 255);
    const cv::Mat b = (cv::Mat_<uchar>(1, 2) << 255, 0);
    EXPECT_EQ(detail::mad(a, b), 255.0);
    const cv::Mat c = (cv::Mat_<uchar>(1, 2) << 10, 20);
    const cv::Mat d = (cv::Mat_<uchar>(1, 2) << 20, 12);
    EXPECT_EQ(detail::mad(c, d), 9.0);
}

TEST(TagSig, DistanceWeighsPatternInkAndGrey) {
    const TagSig a{pattern_with_ones(0), 100, cv::Mat(16, 16, CV_8U, cv::Scalar(0))};
    const TagSig b{pattern_with_ones(16), 50, cv::Mat(16, 16, CV_8U, cv::Scalar(51))};
    // 0.55 * 16/64 + 0.25 * 50/100 + 0.2 * 51/255
    EXPECT_DOUBLE_EQ(detail::tag_sig_dist(a, b), 0.3025);
    TagSig b_no_grey = b;
    b_no_grey.gray = cv::Mat();
    EXPECT_DOUBLE_EQ(detail::tag_sig_dist(a, b_no_grey), 0.2625);
    EXPECT_EQ(detail::tag_sig_dist(a, a), 0.0);
    EXPECT_EQ(detail::tag_sig_dist(a, std::nullopt), 1.0);
    EXPECT_EQ(detail::tag_sig_dist(std::nullopt, std::nullopt), 1.0);
    // Both inks zero: no division by zero.
    const TagSig blank{pattern_with_ones(0), 0, cv::Mat()};
    EXPECT_EQ(detail::tag_sig_dist(blank, blank), 0.0);
}

TEST(TagSig, SetDistanceIgnoresWhichTeamIsOnTop) {
    const TagSig a{pattern_with_ones(0), 100, cv::Mat(16, 16, CV_8U, cv::Scalar(0))};
    const TagSig b{pattern_with_ones(16), 50, cv::Mat(16, 16, CV_8U, cv::Scalar(51))};
    const TagSig c{pattern_with_ones(32), 100, cv::Mat(16, 16, CV_8U, cv::Scalar(0))};
    EXPECT_EQ(detail::tagset_dist(a, b, a, b), 0.0);
    EXPECT_EQ(detail::tagset_dist(a, b, b, a), 0.0);
    // (a, c) against (a, b): straight = 0 + d(c, b); crossed = d(a, b) + d(c, a).
    const double straight = detail::tag_sig_dist(c, b);
    const double crossed = detail::tag_sig_dist(a, b) + detail::tag_sig_dist(c, a);
    EXPECT_DOUBLE_EQ(detail::tagset_dist(a, c, a, b), std::min(straight, crossed) / 2.0);
    EXPECT_EQ(detail::tagset_dist(a, b, a, std::nullopt), 1.0);
}

TEST(TagSig, UsableFrom14Ink) {
    EXPECT_FALSE(detail::tag_sig_ok(TagSig{pattern_with_ones(0), 13, {}}));
    EXPECT_TRUE(detail::tag_sig_ok(TagSig{pattern_with_ones(0), 14, {}}));
    EXPECT_FALSE(detail::tag_sig_ok(std::nullopt));
}

TEST(TagSig, FromRectCarriesInkAndGreyPatch) {
    const auto sig = detail::tag_sig_from_rect(block_region(220, 30), cv::Rect(0, 0, 48, 48));
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->ink, 66);
    EXPECT_EQ(sig->gray.size(), cv::Size(16, 16));
    EXPECT_FALSE(detail::tag_sig_from_rect(cv::Mat(), cv::Rect(0, 0, 4, 4)));
}

} // namespace
} // namespace velmora::hud
