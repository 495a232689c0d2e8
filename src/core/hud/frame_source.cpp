/*
 * Reads frames from a video file through OpenCV behind the FrameSource interface. Opening happens
 * in the constructor, so a reader exists only for a file that opened. Reading and skipping advance
 * the same capture, so their order decides which frame comes next.
 */
#include "core/hud/frame_source.h"

#include "core/model/error.h"
#include "core/model/utf8_path.h"

#include <opencv2/videoio.hpp>

#include <cmath>

namespace velmora::hud {

namespace {

class VideoFile final : public FrameSource {
public:
    explicit VideoFile(const std::filesystem::path& path) {
        // The FFmpeg backend, named: a path must never be read as a capture pipeline or an
        // image-sequence pattern.
        bool opened = false;
        try {
            // OpenCV can report failure by return value or by exception; both end in the one Error
            // below.
            opened = cap_.open(to_utf8(path), cv::CAP_FFMPEG) && cap_.isOpened();
        } catch (const cv::Exception&) {
            opened = false; // reported below like any other unreadable file
        }
        if (!opened) {
            throw Error("Kann HUD-Crop nicht öffnen.");
        }
    }

    double fps() const override { return property(cv::CAP_PROP_FPS); }
    long long frame_count() const override {
        return static_cast<long long>(property(cv::CAP_PROP_FRAME_COUNT));
    }
    cv::Size frame_size() const override {
        return {static_cast<int>(property(cv::CAP_PROP_FRAME_WIDTH)),
                static_cast<int>(property(cv::CAP_PROP_FRAME_HEIGHT))};
    }
    // A grabbed frame without pixels also counts as the end, so callers get no empty picture after
    // true.
    bool read(cv::Mat& frame) override { return cap_.read(frame) && !frame.empty(); }
    bool skip() override { return cap_.grab(); }

private:
    double property(int id) const {
        const double v = cap_.get(id);
        // NaN, infinity, zero and negative values all become 0.0, the interface's unknown, which
        // also keeps the integer casts above from meeting NaN.
        return std::isfinite(v) && v > 0.0 ? v : 0.0;
    }

    cv::VideoCapture cap_;
};

} // namespace

std::unique_ptr<FrameSource> open_video_file(const std::filesystem::path& path) {
    return std::make_unique<VideoFile>(path);
}

} // namespace velmora::hud
