/*
 * Builds the ffmpeg command that decodes a HUD-crop video to raw grey frames on standard output,
 * and hands it to the pipeline's frame source.
 */
#include "synth/crop_reader.h"

#include "core/model/hud_rect.h"
#include "core/model/utf8_path.h"
#include "core/pipeline/hud_pass.h"

#include <string>
#include <vector>

namespace velmora::synth {

std::unique_ptr<hud::FrameSource> open_hud_crop_video(const std::filesystem::path& ffmpeg,
                                                      const std::filesystem::path& video,
                                                      const CropRead& read) {
    std::vector<std::string> argv{to_utf8(ffmpeg), "-nostats"};
    if (read.skip_loop_filter) {
        // An input option: it must stand before -i to reach the decoder.
        argv.insert(argv.end(), {"-skip_loop_filter", "all"});
    }
    argv.insert(argv.end(), {"-i", to_utf8(video), "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"});
    // Raw frames carry no size, so this must match the video: scale 3 gives 1260x480.
    const cv::Size size(model::HUD_CROP_ABS_1080P.w * read.scale,
                        model::HUD_CROP_ABS_1080P.h * read.scale);
    return pipeline::open_grey_frames(argv, size, read.fps, read.frames);
}

} // namespace velmora::synth
