// The HUD corner of a recording: the rectangle that the crop stage cuts out and the
// analyser's regions are defined in. Shared by core/tools and core/hud.
#pragma once

namespace velmora::model {

struct PixelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Sized for 1920x1080 and applied unchanged, in input pixels, at any resolution.
inline constexpr PixelRect HUD_CROP_ABS_1080P{0, 0, 420, 160};

} // namespace velmora::model
