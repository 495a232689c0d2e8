#include "core/hud/box_look.h"

#include "core/hud/geometry.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace velmora::hud {

namespace {

// The outer tenth of a stretch's values on each side is left out of a pixel's range: a frame
// of grain or a compression pulse does not widen it.
constexpr std::size_t TRIM_DIV = 10;
// The display's contrast: between these shares of its pixels' middle values, so that a few
// odd pixels do not set it.
constexpr double CONTRAST_LOW = 0.03;
constexpr double CONTRAST_HIGH = 0.97;
// Ranges lie apart when they are this share of the contrast apart, and at least SEP_MIN grey
// levels. Ink that becomes box (or the reverse) moves by most of the contrast; the picture
// behind a panel of 55 % opacity or more moves by less than half of it. Chosen on the styles
// of the "choose" set (bench/hud_styles) and checked on the "check" set.
constexpr double SEP_SHARE = 0.3;
constexpr double SEP_MIN = 24.0;

// Ink is within this share of the contrast of the digit's level. The digit is drawn opaque;
// the picture behind a panel of 55 % opacity moves the box by at most 45 % of the way to the
// digit's level, so a bright board passing behind a dark disc never looks like ink, while a
// digit's own strokes do in both looks' turn. Chosen from that, not from data; checked on the
// "choose" and "check" styles of bench/hud_styles and every scenario of bench/hud_scenarios.
constexpr double INK_SHARE = 0.3;

// A look shows the picture through its panel when one pixel in this many ranges over the
// separation of two digits within its stretch; grain and compression move an opaque panel's
// pixels by far less. Chosen from that, not from data; checked on the styles of
// bench/hud_styles (opaque and translucent) and every scenario of bench/hud_scenarios.
constexpr int SHOWS_THROUGH_DIV = 10;

// A range this share of the contrast wide holds a change of the display itself.
constexpr double UNSTEADY_SHARE = 0.7;

double sep_limit(double contrast) {
    return std::max(SEP_MIN, SEP_SHARE * contrast);
}

} // namespace

cv::Mat box_patch(const cv::Mat& grey, const cv::Rect& r) {
    if (grey.empty() || r.width <= 0 || r.height <= 0) {
        return {};
    }
    cv::Mat out;
    cv::resize(detail::crop(grey, r), out, cv::Size(LOOK_SIZE, LOOK_SIZE), 0, 0, cv::INTER_AREA);
    return out;
}

void LookWindow::add(double t, const cv::Mat& patch) {
    frames_.push_back({t, patch});
}

void LookWindow::keep_last(double seconds) {
    while (!frames_.empty() && frames_.back().t - frames_.front().t > seconds + 1e-9) {
        frames_.pop_front();
    }
}

BoxLook LookWindow::look(std::size_t first, std::size_t last) const {
    const std::size_t n = last - first;
    const int pixels = LOOK_SIZE * LOOK_SIZE;
    // One row per frame; sorting each column gives every pixel's values in order.
    cv::Mat stack(static_cast<int>(n), pixels, CV_8U);
    for (std::size_t i = 0; i < n; ++i) {
        frames_[first + i].patch.reshape(1, 1).copyTo(stack.row(static_cast<int>(i)));
    }
    cv::Mat sorted;
    cv::sort(stack, sorted, cv::SORT_EVERY_COLUMN | cv::SORT_ASCENDING);
    const int k = static_cast<int>(n / TRIM_DIV);
    BoxLook look;
    look.lo = sorted.row(k).clone().reshape(1, LOOK_SIZE);
    look.hi = sorted.row(static_cast<int>(n) - 1 - k).clone().reshape(1, LOOK_SIZE);
    std::vector<unsigned char> mid(sorted.ptr<unsigned char>(static_cast<int>(n / 2)),
                                   sorted.ptr<unsigned char>(static_cast<int>(n / 2)) + pixels);
    std::sort(mid.begin(), mid.end());
    const auto at = [&](double share) {
        return static_cast<double>(mid[static_cast<std::size_t>(share * (pixels - 1))]);
    };
    look.contrast = at(CONTRAST_HIGH) - at(CONTRAST_LOW);
    look.translucent = translucent;
    {
        // A tenth of the pixels ranging as widely as two looks of other digits lie apart.
        const cv::Mat width = look.hi - look.lo;
        look.shows_through =
            cv::countNonZero(width > sep_limit(look.contrast)) * SHOWS_THROUGH_DIV >= pixels;
    }
    const double usual = at(0.5);
    look.light_ink = at(CONTRAST_HIGH) - usual >= usual - at(CONTRAST_LOW);
    look.ink_end = look.light_ink ? at(CONTRAST_HIGH) : at(CONTRAST_LOW);
    return look;
}

int LookWindow::unsteadiness() const {
    const std::size_t half = frames_.size() / 2;
    if (half == 0) {
        return 0;
    }
    return std::max(looks_apart(look(0, half), look(half, frames_.size())),
                    unsteady_pixels(look()));
}

std::optional<LookWindow::Before> LookWindow::before_change(double min_span, std::size_t min_frames,
                                                            int trigger, int steady) const {
    for (std::size_t k = std::max<std::size_t>(min_frames, 1); k + 1 < frames_.size(); ++k) {
        if (frames_[k - 1].t - frames_.front().t < min_span - 1e-9) {
            continue;
        }
        const BoxLook first = look(0, k);
        if (unsteady_pixels(first) > steady) {
            return std::nullopt; // the beginning itself moves: a fade or a slide, no digit
        }
        if (frame_apart(first, frames_[k].patch) >= trigger &&
            frame_apart(first, frames_[k + 1].patch) >= trigger) {
            return Before{first, frames_[k].t};
        }
    }
    return std::nullopt;
}

namespace {

// Where a range shows the digit's level of `ink` (a look's pixels, or one frame's).
cv::Mat inked(const cv::Mat& lo, const cv::Mat& hi, const BoxLook& ink) {
    const double reach = INK_SHARE * ink.contrast;
    return ink.light_ink ? lo >= ink.ink_end - reach : hi <= ink.ink_end + reach;
}

// Pixels at which range [a_lo, a_hi] and range [b_lo, b_hi] lie more than `limit` apart and one
// of them is ink. The 8-bit subtraction saturates at 0, so each difference is the gap on its
// side or nothing.
int ranges_apart(const cv::Mat& a_lo, const cv::Mat& a_hi, const cv::Mat& b_lo, const cv::Mat& b_hi,
                 double limit, const BoxLook& ink) {
    const cv::Mat gap = (b_lo - a_hi) + (a_lo - b_hi); // at most one side is positive
    if (!ink.translucent) {
        // Nothing moves behind an opaque panel: every pixel of a thin stroke counts.
        return cv::countNonZero(gap > limit);
    }
    const cv::Mat either = inked(a_lo, a_hi, ink) | inked(b_lo, b_hi, ink);
    return cv::countNonZero((gap > limit) & either);
}

} // namespace

int looks_apart(const BoxLook& a, const BoxLook& b) {
    if (!a.known() || !b.known()) {
        return 0;
    }
    BoxLook ink = a.contrast >= b.contrast ? a : b;
    ink.translucent = a.translucent || b.translucent;
    return ranges_apart(a.lo, a.hi, b.lo, b.hi, sep_limit(ink.contrast), ink);
}

int unsteady_pixels(const BoxLook& look) {
    if (!look.known()) {
        return 0;
    }
    const cv::Mat width = look.hi - look.lo;
    return cv::countNonZero(width > std::max(SEP_MIN, UNSTEADY_SHARE * look.contrast));
}

int frame_apart(const BoxLook& look, const cv::Mat& patch) {
    if (!look.known() || patch.empty()) {
        return 0;
    }
    return ranges_apart(look.lo, look.hi, patch, patch, sep_limit(look.contrast), look);
}

} // namespace velmora::hud
