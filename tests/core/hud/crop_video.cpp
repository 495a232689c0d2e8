/*
 * Draws one still picture per segment and repeats it for the segment's length, so the picture
 * changes only where segments meet.
 */
#include "crop_video.h"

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
    // A writer that failed to open would drop frames without an error.
    if (!writer.isOpened()) {
        throw std::runtime_error("cannot write " + path.string());
    }
    for (const auto& s : segments) {
        HudLook look;
        look.top.score = s.top;
        look.bottom.score = s.bottom;
        if (!s.hud) {
            look.top.score_box = look.bottom.score_box = false;
            look.panel = false;
        }
        const cv::Mat frame = draw_hud_frame(look, video.width, video.height);
        // Each segment rounds on its own, halves up: 0.5 s at 5 fps is 2.5, so 3 frames or 0.6 s.
        const long long n = std::llround(s.seconds * video.fps);
        for (long long i = 0; i < n; ++i) {
            writer.write(frame);
        }
    }
    // The writer's destructor finishes the file as the function returns, before the caller can
    // open it.
    return path;
}

} // namespace velmora::hud::testing
