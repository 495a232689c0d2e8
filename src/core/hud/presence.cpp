#include "core/hud/presence.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace velmora::hud {

namespace {
// A score box shows bright and dark pixels with some spread. MIN_DARK was 0.08 until small
// dark digits on a light disc (60 % of the box) failed it; 0.03 was chosen on the "choose"
// styles of bench/hud_styles (Hershey, DejaVu) and checked on the "check" styles (Liberation,
// FreeFont, Roboto) and on every scenario of bench/hud_scenarios: half times unchanged.
// WHITE_ABOVE was 215 and MIN_WHITE 0.04 until thin light digits straight on the panel failed
// them: their strokes, blurred, stay near 190-210 (DejaVu ExtraLight never passed, Roboto Light
// half the time). 180 and 0.02 were chosen on the "choose" styles and checked on the "check"
// styles and on every scenario of bench/hud_scenarios and tools/synth/scenarios: the first
// frame of a fade now passes, half and full times move by at most that frame. What else a
// looser test lets through (a banner, a card sliding in) is for the tags to tell.
constexpr double MIN_STDDEV = 18.0;
constexpr int WHITE_ABOVE = 180;
constexpr int DARK_BELOW = 70;
constexpr double MIN_WHITE = 0.02;
constexpr double MIN_DARK = 0.03;
// A light digit filling a dark disc at 55 % over the stands keeps its dark pixels near 70-105:
// DARK_BELOW fails a quarter of such a display's frames. 110 was chosen on the "choose" styles
// of bench/hud_styles and checked on the "check" styles and every scenario of
// bench/hud_scenarios and tools/synth/scenarios; alone it lets a busy picture pass while the
// display is hidden, which the analyser answers by asking the tags to hold still.
constexpr int FAINT_DARK_BELOW = 110;
} // namespace

detail::ScoreboxStats detail::scorebox_stats(const cv::Mat& region) {
    cv::Mat grey;
    if (region.channels() == 3) {
        cv::cvtColor(region, grey, cv::COLOR_BGR2GRAY);
    } else if (region.channels() == 4) {
        cv::cvtColor(region, grey, cv::COLOR_BGRA2GRAY);
    } else {
        grey = region;
    }
    cv::Mat blurred;
    // The region is judged on its own, without the frame's pixels around it.
    cv::GaussianBlur(grey, blurred, cv::Size(3, 3), 0, 0,
                     cv::BORDER_REFLECT_101 | cv::BORDER_ISOLATED);
    cv::Scalar mean;
    cv::Scalar stddev;
    cv::meanStdDev(blurred, mean, stddev);
    const double n = static_cast<double>(blurred.total());
    return {stddev[0], cv::countNonZero(blurred > WHITE_ABOVE) / n,
            cv::countNonZero(blurred < DARK_BELOW) / n,
            cv::countNonZero(blurred < FAINT_DARK_BELOW) / n};
}

bool detail::scorebox_decision(const ScoreboxStats& s) {
    return !(s.stddev < MIN_STDDEV) && !(s.white < MIN_WHITE) && !(s.dark < MIN_DARK);
}

Presence detail::scorebox_presence(const ScoreboxStats& s) {
    if (scorebox_decision(s)) {
        return Presence::clear;
    }
    const bool faint = !(s.stddev < MIN_STDDEV) && !(s.white < MIN_WHITE) && !(s.dim < MIN_DARK);
    return faint ? Presence::faint : Presence::none;
}

bool detail::scorebox_present(const cv::Mat& image) {
    if (image.empty()) {
        return false;
    }
    return scorebox_decision(scorebox_stats(image));
}

Presence hud_presence(const cv::Mat& frame, const RoisCrop& rois) {
    if (frame.empty()) {
        return Presence::none;
    }
    // A grey frame is judged like the same frame in BGR: the region converts back to the
    // same grey values, so no expansion of the whole frame is needed.
    const cv::Mat top = detail::crop(frame, rois.oben_score);
    const cv::Mat bottom = detail::crop(frame, rois.unten_score);
    if (top.empty() || bottom.empty()) {
        return Presence::none;
    }
    return std::min(detail::scorebox_presence(detail::scorebox_stats(top)),
                    detail::scorebox_presence(detail::scorebox_stats(bottom)));
}

bool is_hud_on_from_hud_crop(const cv::Mat& frame, const RoisCrop& rois) {
    return hud_presence(frame, rois) == Presence::clear;
}

} // namespace velmora::hud
