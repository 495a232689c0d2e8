#include "core/model/hud_rect.h"

#include <cmath>
#include <cstdlib>

namespace velmora::model {

PixelRect hud_source_rect(int height) {
    if (height == HUD_REFERENCE_HEIGHT || height <= 0) {
        return HUD_CROP_ABS_1080P;
    }
    const auto scaled = [height](int v) {
        return static_cast<int>(std::lround(static_cast<double>(v) * height /
                                            static_cast<double>(HUD_REFERENCE_HEIGHT)));
    };
    const auto r = HUD_CROP_ABS_1080P;
    return {scaled(r.x), scaled(r.y), scaled(r.w), scaled(r.h)};
}

bool is_16_by_9(int width, int height) {
    // 1366x768 is off by 6 in 9*w against 16*h; a 16:10 picture is off by 1440 at 1920x1200.
    return width > 0 && height > 0 && std::abs(9LL * width - 16LL * height) <= 16LL;
}

} // namespace velmora::model
