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

// The corner of a 1920x1080 recording; the analyser's regions are fractions of that picture.
inline constexpr PixelRect HUD_CROP_ABS_1080P{0, 0, 420, 160};
inline constexpr int HUD_REFERENCE_HEIGHT = 1080;

// Below this the score digits are a few pixels tall and cannot be told apart.
inline constexpr int MIN_RECORDING_WIDTH = 640;
inline constexpr int MIN_RECORDING_HEIGHT = 360;

// The corner in a recording `height` pixels tall. The game scales its display with the
// picture's height, also on wider or narrower screens, and keeps it at the top-left.
PixelRect hud_source_rect(int height);

// True for 16:9 up to the rounding of sizes such as 1366x768 or 854x480.
bool is_16_by_9(int width, int height);

} // namespace velmora::model
