/*
 * Turns a segment list into frames drawn once and repeated for the segment's length, and feeds a
 * finished crop video to the analyser. The two halves share only the file on disk: the writer
 * closes it when its function returns, so analysis must come after that.
 */
#include "crop_video.h"

#include "core/model/hud_rect.h"
#include "core/tools/probe.h"
#include "support/media.h"
#include "synth/crop_reader.h"

#include <opencv2/videoio.hpp>

#include <cmath>
#include <stdexcept>

namespace velmora::hud::testing {

std::filesystem::path write_crop_video(const std::filesystem::path& path,
                                       const std::vector<Segment>& segments,
                                       const CropVideo& video) {
    cv::VideoWriter writer(path.string(), cv::CAP_FFMPEG,
                           cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), video.fps,
                           cv::Size(video.width, video.height), false);
    if (!writer.isOpened()) {
        throw std::runtime_error("cannot write " + path.string());
    }
    for (const auto& s : segments) {
        HudLook look;
        look.top.score = s.top;
        look.bottom.score = s.bottom;
        // Clearing both score boxes and the panel hides the display; the scores set above stay in
        // the look.
        if (!s.hud) {
            look.top.score_box = look.bottom.score_box = false;
            look.panel = false;
        }
        const cv::Mat frame = draw_hud_frame(look, video.width, video.height);
        // Halves round away from zero: 0.5 s at 5 fps is 2.5, so 3 frames. Each segment rounds on
        // its own, so later ones can shift slightly.
        const long long n = std::llround(s.seconds * video.fps);
        for (long long i = 0; i < n; ++i) {
            writer.write(frame);
        }
    }
    return path;
}

HudAnalysis analyse_crop_video(const std::filesystem::path& video, const HudAnalysisParams& params,
                               long long frames) {
    // The scale from the video itself, as OpenCV's reader would take its size.
    const int width = tools::ffprobe_video_props(velmora::testing::ffprobe_path(), video).w;
    const int scale = width / model::HUD_CROP_ABS_1080P.w;
    // With a corner 420 wide, 1260 gives scale 3, while 1050 leaves 210 over and throws. A width
    // of 0 leaves no remainder, so only the first test catches it.
    if (scale < 1 || width % model::HUD_CROP_ABS_1080P.w != 0) {
        throw std::runtime_error("no crop video: " + video.string());
    }
    const auto source =
        synth::open_hud_crop_video(velmora::testing::ffmpeg_path(), video,
                                   {.scale = scale, .fps = params.analysis_fps, .frames = frames});
    return analyze_hud_frames(*source, params);
}

} // namespace velmora::hud::testing
