// Where the HUD's four regions lie: fixed fractions of a 1920x1080 picture, mapped into the
// pixels of the HUD crop video, and the clamped cut of a rectangle out of a frame.
#pragma once

#include "core/model/hud_rect.h"

#include <opencv2/core.hpp>

#include <array>
#include <string>
#include <string_view>

namespace velmora::hud {

// A rectangle as fractions of the picture's width and height.
struct NormRect {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
};

struct NamedNormRect {
    std::string_view key;
    NormRect rect;
};

// The four regions of interest, in this order.
inline constexpr std::array<NamedNormRect, 4> FIXED_ROIS_NORM{{
    {"oben_tag", {0.085417, 0.059259, 0.03125, 0.018519}},
    {"oben_score", {0.135417, 0.057407, 0.013021, 0.02037}},
    {"unten_tag", {0.085417, 0.07963, 0.031771, 0.018519}},
    {"unten_score", {0.135417, 0.07963, 0.013021, 0.02037}},
}};

// The four regions in the HUD crop video's own pixels; fixed for one analysis run.
struct RoisCrop {
    cv::Rect oben_tag;
    cv::Rect oben_score;
    cv::Rect unten_tag;
    cv::Rect unten_score;

    friend bool operator==(const RoisCrop&, const RoisCrop&) = default;
};

// Maps the regions into a crop video of crop_w x crop_h pixels. Rectangles are not clamped
// here; a 0x0 video gives four empty rectangles.
RoisCrop rois_for_crop(int crop_w, int crop_h);

// "oben" or "unten" from a user's text: trimmed, lower-cased, anything else is "oben".
std::string normalise_side(std::string_view side);

// The user's row and the two score rectangles that belong to it and to the other row.
struct SideRects {
    std::string my_pos;
    cv::Rect my_score;
    cv::Rect oth_score;

    static SideRects for_side(std::string_view side, const RoisCrop& rois);
};

namespace detail {

// Round to nearest, a half to the even neighbour, independent of the FPU's rounding mode.
double round_half_even(double v);

// Fractions to pixels of a W x H picture. Width and height are clamped to 1..W-x and 1..H-y;
// x and y are not clamped.
cv::Rect norm_to_abs(const NormRect& r, int W, int H);

// The part of the frame under the rectangle, clamped onto the frame: never empty for a
// non-empty frame (a rectangle past the edge yields its last row or column). A view.
cv::Mat crop(const cv::Mat& frame, const cv::Rect& r);

} // namespace detail

} // namespace velmora::hud
