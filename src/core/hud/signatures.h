// Small, noise-tolerant pixel signatures of the HUD's regions: a stretched 16x16 grey patch,
// a binarised "ink" signature with an 8x8 pattern, and the signature of a team tag, with the
// distances the goal detector and the tag check compare them by. All pure functions.
#pragma once

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace velmora::hud {

// The binarised strokes of a digit or letters, whatever their polarity on screen.
struct InkSig {
    cv::Mat b8;    // 8x8, CV_8U, values 0 or 1
    int ink = 0;   // foreground pixels of bin24, 0..576
    cv::Mat bin24; // 24x24, CV_8U, values 0 or 255
};

// The look of a team tag.
struct TagSig {
    cv::Mat b8;
    int ink = 0;
    cv::Mat gray; // 16x16 grey patch; empty when none could be taken
};

namespace detail {

// An empty cv::Mat stands for "no pattern" or "no patch" throughout.

// 16x16 grey patch of the region, min-max stretched to 0..255; empty for an empty frame or a
// rectangle without area.
cv::Mat gray_feat_from_rect(const cv::Mat& grey, const cv::Rect& r);

// Ink signature of the region; none for an empty frame or a rectangle without area.
std::optional<InkSig> bin_feat_from_rect(const cv::Mat& grey, const cv::Rect& r);

// Fraction of differing positions; 1.0 when either pattern is missing or the shapes differ.
double ham8(const cv::Mat& a, const cv::Mat& b);

// Median absolute deviation from the median (no scale factor); 0.0 for an empty list.
double mad1(const std::vector<double>& values);

// Mean absolute difference of two equal-shape 8-bit arrays.
double mad(const cv::Mat& a, const cv::Mat& b);

std::optional<TagSig> tag_sig_from_rect(const cv::Mat& grey, const cv::Rect& r);

// 0.0 for equal looks, up to 1.0; 1.0 when either is missing.
double tag_sig_dist(const std::optional<TagSig>& a, const std::optional<TagSig>& b);

// Distance of the current pair of tags to a reference pair, whichever team is on top.
double tagset_dist(const std::optional<TagSig>& cur_top, const std::optional<TagSig>& cur_bot,
                   const std::optional<TagSig>& ref_top, const std::optional<TagSig>& ref_bot);

// A blank or faded tag has too little ink to compare.
bool tag_sig_ok(const std::optional<TagSig>& sig);

inline constexpr int TAG_MIN_INK = 14;

} // namespace detail

} // namespace velmora::hud
