// Draws grey HUD-crop frames for the unit tests of the HUD module: the two rows with a tag and
// a score disc at the analyser's regions, on a dark panel.
#pragma once

#include "core/hud/geometry.h"

#include <opencv2/core.hpp>

#include <string>

namespace velmora::hud::testing {

struct HudRow {
    bool score_box = true; // the disc with its digit
    int score = 0;
    std::string tag = "ABC";
};

struct HudLook {
    HudRow top;
    HudRow bottom{true, 0, "XYZ"};
    bool panel = true;
    int background = 110; // grey level around the panel
};

// A grey frame of crop_w x crop_h pixels (the 420x160 corner enlarged).
cv::Mat draw_hud_frame(const HudLook& look, int crop_w = 1260, int crop_h = 480);

} // namespace velmora::hud::testing
