/*
 * Turns fixed picture fractions into pixel rectangles of the crop video and cuts them out of
 * frames. Fractions first become whole pixels of a 1920x1080 picture, then are shifted to the
 * crop's origin and scaled to its size. The side text picks which score rectangle is the user's,
 * and clamping to the real frame waits until the cut.
 */
#include "core/hud/geometry.h"

#include "core/model/text.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace velmora::hud {

double detail::round_half_even(double v) {
    const double r = std::round(v); // halves away from zero
    // Halving first finds the even neighbour: 2.5 gives 2 * round(1.25) = 2, and 3.5 gives 2 *
    // round(1.75) = 4.
    if (std::fabs(v - std::trunc(v)) == 0.5) {
        return 2.0 * std::round(v / 2.0);
    }
    return r;
}

cv::Rect detail::norm_to_abs(const NormRect& r, int W, int H) {
    const int x = static_cast<int>(round_half_even(r.x * W));
    const int y = static_cast<int>(round_half_even(r.y * H));
    int w = static_cast<int>(round_half_even(r.w * W));
    int h = static_cast<int>(round_half_even(r.h * H));
    // max before min: a rectangle starting past the edge keeps width 1 rather than going
    // negative.
    w = std::max(1, std::min(w, W - x));
    h = std::max(1, std::min(h, H - y));
    return {x, y, w, h};
}

RoisCrop rois_for_crop(int crop_w, int crop_h) {
    const auto base = model::HUD_CROP_ABS_1080P;
    const double sx = base.w != 0 ? static_cast<double>(crop_w) / base.w : 1.0;
    const double sy = base.h != 0 ? static_cast<double>(crop_h) / base.h : 1.0;
    auto map = [&](const NormRect& n) {
        const cv::Rect a = detail::norm_to_abs(n, 1920, 1080);
        // Shift before scaling, as the base origin is in 1080p pixels. At half scale a 25 pixel
        // width becomes 12.5 and rounds to 12.
        return cv::Rect(static_cast<int>(detail::round_half_even((a.x - base.x) * sx)),
                        static_cast<int>(detail::round_half_even((a.y - base.y) * sy)),
                        static_cast<int>(detail::round_half_even(a.width * sx)),
                        static_cast<int>(detail::round_half_even(a.height * sy)));
    };
    // Taken by index, not by key, so the table's order must match the fields of RoisCrop.
    return {map(FIXED_ROIS_NORM[0].rect), map(FIXED_ROIS_NORM[1].rect),
            map(FIXED_ROIS_NORM[2].rect), map(FIXED_ROIS_NORM[3].rect)};
}

std::string normalise_side(std::string_view side) {
    std::string s(side.empty() ? std::string_view("oben") : side);
    const auto not_space = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
    s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
    return model::ascii_lower(s) == "unten" ? "unten" : "oben";
}

// Compares exactly, so a user's text must pass through normalise_side first; "Unten" would select
// the upper row here.
SideRects SideRects::for_side(std::string_view side, const RoisCrop& rois) {
    if (side == "unten") {
        return {"unten", rois.unten_score, rois.oben_score};
    }
    return {"oben", rois.oben_score, rois.unten_score};
}

cv::Mat detail::crop(const cv::Mat& frame, const cv::Rect& r) {
    if (frame.empty()) {
        return {};
    }
    const int W = frame.cols;
    const int H = frame.rows;
    // The corner is clamped first, which leaves at least one pixel for the size limits below. In a
    // 100 pixel wide frame, x = 120 with width 25 becomes x = 99 with width 1.
    const int x = std::clamp(r.x, 0, W - 1);
    const int y = std::clamp(r.y, 0, H - 1);
    const int w = std::clamp(r.width, 1, W - x);
    const int h = std::clamp(r.height, 1, H - y);
    return frame(cv::Rect(x, y, w, h));
}

} // namespace velmora::hud
