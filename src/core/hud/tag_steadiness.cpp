#include "core/hud/tag_steadiness.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace velmora::hud {

namespace {
constexpr double KEPT_AT_LEAST = 0.25;
constexpr double MIN_CONTRAST = 20.0;
constexpr int AWAY_FRAMES = 3;
// Tags that keep this share of their first contrast on both rows are shown. Far above
// KEPT_AT_LEAST: the picture behind a hidden display does not line up with the letters' pixels.
// Chosen from that, not from data; checked on every scenario of bench/hud_scenarios and the
// styles of bench/hud_styles.
constexpr double SHOWN_KEPT = 0.75;
} // namespace

TagSteadiness::TagSteadiness(const cv::Mat& grey, const RoisCrop& rois)
    : top_(Letters::of(grey, rois.oben_tag)), bottom_(Letters::of(grey, rois.unten_tag)) {}

bool TagSteadiness::differ(const cv::Mat& grey, const RoisCrop& rois) const {
    if (!top_ || !bottom_) {
        return false;
    }
    // The worse tag decides: shares of 0.9 and 0.1 give 0.1, so one changed tag is enough.
    return std::min(top_->kept(grey, rois.oben_tag), bottom_->kept(grey, rois.unten_tag)) <
           KEPT_AT_LEAST;
}

bool TagSteadiness::shown(const cv::Mat& grey, const RoisCrop& rois) const {
    if (!top_ || !bottom_) {
        return false;
    }
    return std::min(top_->kept(grey, rois.oben_tag), bottom_->kept(grey, rois.unten_tag)) >=
           SHOWN_KEPT;
}

bool TagSteadiness::moved(const cv::Mat& grey, const RoisCrop& rois, bool hud, double t) {
    if (!hud || !differ(grey, rois)) {
        away_ = 0;
        return false;
    }
    if (away_++ == 0) {
        away_since_ = t;
    }
    return away_ >= AWAY_FRAMES && t - away_since_ >= AWAY_S;
}

bool TagSteadiness::covered() const {
    return away_ >= AWAY_FRAMES;
}

std::optional<TagSteadiness::Letters> TagSteadiness::Letters::of(const cv::Mat& grey,
                                                                 const cv::Rect& r) {
    const cv::Mat area = detail::crop(grey, r);
    if (area.empty()) {
        return std::nullopt;
    }
    Letters l;
    cv::threshold(area, l.mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    if (cv::mean(l.mask)[0] > 127.0) {
        l.mask = 255 - l.mask; // the letters are the smaller class
    }
    l.rest = 255 - l.mask;
    l.contrast = l.contrast_in(area);
    // Written negated so that NaN fails too; passing keeps the divisor in kept() away from zero.
    if (!(std::fabs(l.contrast) >= MIN_CONTRAST)) {
        return std::nullopt;
    }
    return l;
}

double TagSteadiness::Letters::contrast_in(const cv::Mat& area) const {
    if (area.size() != mask.size()) {
        return 0.0;
    }
    return cv::mean(area, mask)[0] - cv::mean(area, rest)[0];
}

double TagSteadiness::Letters::kept(const cv::Mat& grey, const cv::Rect& r) const {
    // The sign counts: from a first contrast of 80, 16 gives 0.2, and letters turned darker than
    // their surroundings give a negative share.
    return contrast_in(detail::crop(grey, r)) / contrast;
}

} // namespace velmora::hud
