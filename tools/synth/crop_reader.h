// The HUD-crop videos written here, read back as a job reads a recording's corner: raw grey
// frames from ffmpeg's standard output, so that tests and benchmarks see the analyser's input
// through the product's own frame source.
#pragma once

#include "core/hud/frame_source.h"

#include <filesystem>
#include <memory>

namespace velmora::synth {

struct CropRead {
    int scale = 3;                 // the corner (420x160) enlarged by this
    int fps = 12;                  // the video's frame rate
    long long frames = 0;          // for progress; 0: unknown
    bool skip_loop_filter = false; // the job's faster decode
};

std::unique_ptr<hud::FrameSource> open_hud_crop_video(const std::filesystem::path& ffmpeg,
                                                      const std::filesystem::path& video,
                                                      const CropRead& read = {});

} // namespace velmora::synth
