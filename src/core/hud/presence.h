// Is the score HUD shown in a frame? Decided from the two score boxes alone: each must be a
// drawn box with some very bright pixels (the disc) and some very dark ones (the digit).
#pragma once

#include "core/hud/geometry.h"

#include <opencv2/core.hpp>

namespace velmora::hud {

// frame: one frame of the HUD crop video, grey or BGR. Only the two score rectangles count.
bool is_hud_on_from_hud_crop(const cv::Mat& frame, const RoisCrop& rois);

// Faint: both boxes pass only when their dark pixels may be as light as a dark panel at half
// opacity over a bright picture. A busy picture alone passes that too, so a faint frame is
// evidence only together with tags that hold still.
enum class Presence { none, faint, clear };
Presence hud_presence(const cv::Mat& frame, const RoisCrop& rois);

namespace detail {

// The measures the score-box decision is made from, on the 3x3-blurred grey region.
struct ScoreboxStats {
    double stddev = 0.0; // population form
    double white = 0.0;  // fraction of pixels above 180
    double dark = 0.0;   // fraction of pixels below 70
    double dim = 0.0;    // fraction of pixels below 110
};

ScoreboxStats scorebox_stats(const cv::Mat& region);
bool scorebox_decision(const ScoreboxStats& s);
Presence scorebox_presence(const ScoreboxStats& s);

// image: the region of one score box, grey or BGR. Empty is not present.
bool scorebox_present(const cv::Mat& image);

} // namespace detail

} // namespace velmora::hud
