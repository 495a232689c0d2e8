/*
 * Reduces a rectangle of a grey frame to features of fixed size, so that regions of different
 * sizes can be compared, and measures how far two features lie apart. A tag signature joins the
 * ink pattern, the ink count and the grey patch of one rectangle, and its distance is a weighted
 * sum over the three. A missing pattern or tag gives the largest distance, 1.0, so absence never
 * passes for a match.
 */
#include "core/hud/signatures.h"

#include "core/hud/median.h"

#include "core/hud/geometry.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace velmora::hud {

namespace {

// Filters must not read pixels of the parent frame around a cut region: the region is
// treated as an image of its own.
constexpr int ISOLATED_BORDER = cv::BORDER_REFLECT_101 | cv::BORDER_ISOLATED;

cv::Mat region_or_empty(const cv::Mat& grey, const cv::Rect& r) {
    if (grey.empty() || r.width <= 0 || r.height <= 0) {
        return {};
    }
    return detail::crop(grey, r);
}

} // namespace

// The stretch cancels an even shift in brightness: regions spanning 50 to 150 and 80 to 180 both
// end up spanning 0 to 255.
cv::Mat detail::gray_feat_from_rect(const cv::Mat& grey, const cv::Rect& r) {
    const cv::Mat region = region_or_empty(grey, r);
    if (region.empty()) {
        return {};
    }
    cv::Mat blurred;
    cv::GaussianBlur(region, blurred, cv::Size(3, 3), 0, 0, ISOLATED_BORDER);
    cv::Mat small;
    cv::resize(blurred, small, cv::Size(16, 16), 0, 0, cv::INTER_AREA);
    cv::Mat out;
    cv::normalize(small, out, 0, 255, cv::NORM_MINMAX, CV_8U);
    return out;
}

std::optional<InkSig> detail::bin_feat_from_rect(const cv::Mat& grey, const cv::Rect& r) {
    const cv::Mat region = region_or_empty(grey, r);
    if (region.empty()) {
        return std::nullopt;
    }
    // Resize before blurring here (the grey patch does it the other way round).
    cv::Mat img;
    cv::resize(region, img, cv::Size(48, 48), 0, 0, cv::INTER_AREA);
    // After the resize img owns its pixels, so this blur cannot reach into the parent frame and
    // needs no isolated border.
    cv::GaussianBlur(img, img, cv::Size(5, 5), 0, 0);
    cv::normalize(img, img, 0, 255, cv::NORM_MINMAX, CV_8U);
    cv::Mat bin;
    cv::threshold(img, bin, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    if (cv::mean(bin)[0] > 127.0) {
        bin = 255 - bin; // the strokes are the smaller class, whichever their polarity
    }
    // Opening removes white specks too small for the 2x2 kernel, so it has to follow the inversion
    // that makes the strokes white.
    cv::morphologyEx(bin, bin, cv::MORPH_OPEN, cv::Mat::ones(2, 2, CV_8U));
    InkSig sig;
    cv::resize(bin, sig.bin24, cv::Size(24, 24), 0, 0, cv::INTER_NEAREST);
    sig.ink = cv::countNonZero(sig.bin24 > 127);
    // Nearest-neighbour sampling keeps one pixel of each 3x3 block, so the values are still 0 or
    // 255 when the threshold maps them to 0 or 1.
    cv::resize(sig.bin24, sig.b8, cv::Size(8, 8), 0, 0, cv::INTER_NEAREST);
    cv::threshold(sig.b8, sig.b8, 127, 1, cv::THRESH_BINARY);
    return sig;
}

double detail::ham8(const cv::Mat& a, const cv::Mat& b) {
    if (a.empty() || b.empty() || a.size() != b.size() || a.type() != b.type()) {
        return 1.0;
    }
    cv::Mat differ;
    cv::compare(a, b, differ, cv::CMP_NE);
    return static_cast<double>(cv::countNonZero(differ)) / static_cast<double>(a.total());
}

double detail::mad1(const std::vector<double>& values) {
    if (values.empty()) {
        return 0.0;
    }
    // 32-bit floats, as the thresholds were tuned with.
    std::vector<float> v(values.begin(), values.end());
    // median_of reorders its own copy. For 1, 2, 3, 4, 100 the median is 3, the deviations are 2,
    // 1, 0, 1, 97 and the result is 1, so one outlier hardly counts.
    const float med = median_of(v);
    for (float& x : v) {
        x = std::fabs(x - med);
    }
    return median_of(std::move(v));
}

// Sizes and types must match, or absdiff throws; tag_sig_dist checks both before calling.
double detail::mad(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat diff;
    cv::absdiff(a, b, diff); // exact for 8-bit input, no wrap-around
    return cv::mean(diff)[0];
}

std::optional<TagSig> detail::tag_sig_from_rect(const cv::Mat& grey, const cv::Rect& r) {
    auto ink = bin_feat_from_rect(grey, r);
    if (!ink) {
        return std::nullopt;
    }
    return TagSig{ink->b8, ink->ink, gray_feat_from_rect(grey, r)};
}

double detail::tag_sig_dist(const std::optional<TagSig>& a, const std::optional<TagSig>& b) {
    if (!a || !b) {
        return 1.0;
    }
    const double ham = ham8(a->b8, b->b8);
    const double dink =
        std::abs(a->ink - b->ink) / static_cast<double>(std::max({1, a->ink, b->ink}));
    // Stays 0 when the patches cannot be compared, which caps the distance at 0.8.
    double dgray = 0.0;
    if (!a->gray.empty() && !b->gray.empty() && a->gray.size() == b->gray.size() &&
        a->gray.type() == b->gray.type()) {
        dgray = mad(a->gray, b->gray) / 255.0;
    }
    // With 8 of 64 cells differing, ink 40 against 50 and a mean grey difference of 51, this is
    // 0.06875 + 0.05 + 0.04 = 0.15875.
    return 0.55 * ham + 0.25 * dink + 0.2 * dgray;
}

double detail::tagset_dist(const std::optional<TagSig>& cur_top,
                           const std::optional<TagSig>& cur_bot,
                           const std::optional<TagSig>& ref_top,
                           const std::optional<TagSig>& ref_bot) {
    if (!cur_top || !cur_bot || !ref_top || !ref_bot) {
        return 1.0;
    }
    // Whole pairings are compared, so one reference tag cannot serve both current tags; halving
    // the sum brings it back to 0..1.
    const double straight = tag_sig_dist(cur_top, ref_top) + tag_sig_dist(cur_bot, ref_bot);
    const double crossed = tag_sig_dist(cur_top, ref_bot) + tag_sig_dist(cur_bot, ref_top);
    return std::min(straight, crossed) / 2.0;
}

// A missing signature fails as well, so callers may dereference one that passed.
bool detail::tag_sig_ok(const std::optional<TagSig>& sig) {
    return sig && sig->ink >= TAG_MIN_INK;
}

} // namespace velmora::hud
