/*
 * Wraps an ffmpeg child process as a source of grey frames for the analyser. The three open
 * functions differ in the command line, the expected count and the stall limit they pass on, and
 * all end in the same class. Each read or skip pulls one frame from the pipe into a shared buffer,
 * so frames come strictly in order and cannot be revisited.
 */
#include "core/pipeline/hud_pass.h"

#include "core/model/error.h"
#include "core/tools/cancel.h"
#include "core/tools/frame_pipe.h"

#include <cmath>
#include <cstring>

namespace velmora::pipeline {

namespace {

class PipedFrames final : public hud::FrameSource {
public:
    PipedFrames(const std::vector<std::string>& argv, cv::Size size, double fps, long long expected,
                std::chrono::milliseconds stall, tools::FramePipe::Feed feed = {})
        : size_(size), fps_(fps), expected_(expected),
          pipe_(argv, static_cast<std::size_t>(size_.area()), stall, 8, std::move(feed)) {}

    double fps() const override { return fps_; }
    // An estimate for progress alone: reading ends when the pipe does, whatever this number says.
    long long frame_count() const override { return expected_; }
    cv::Size frame_size() const override { return size_; }

    bool read(cv::Mat& frame) override {
        if (!next()) {
            return false;
        }
        // A Mat that already has this size and type keeps its memory, so its old pixels are
        // overwritten, also for other Mats sharing them.
        frame.create(size_, CV_8UC1);
        std::memcpy(frame.data, buf_.data(), buf_.size());
        return true;
    }

    // Still takes a whole frame off the pipe and saves only the copy into a Mat.
    bool skip() override { return next(); }

private:
    bool next() {
        try {
            return pipe_.next(buf_);
        } catch (const tools::Cancelled&) {
            // Handlers are tried in order, so these must precede the one for Error, which would
            // rewrap whatever it catches as a failed crop.
            throw;
        } catch (const ProcessTimeout&) {
            throw;
        } catch (const tools::FollowFailed&) {
            throw; // the recording's fault, not ffmpeg's
        } catch (const Error& e) {
            throw Error(std::string(tools::HUD_CROP_FAILED) + "\n" + e.what());
        }
    }

    cv::Size size_;
    double fps_;
    long long expected_;
    tools::FramePipe pipe_;
    tools::FramePipe::Frame buf_;
};

} // namespace

std::unique_ptr<hud::FrameSource> open_grey_frames(const std::vector<std::string>& argv,
                                                   cv::Size size, double fps,
                                                   long long expected_frames,
                                                   std::chrono::milliseconds stall) {
    return std::make_unique<PipedFrames>(argv, size, fps, expected_frames, stall);
}

std::unique_ptr<hud::FrameSource> open_followed_hud_pass(const std::filesystem::path& ffmpeg,
                                                         const std::filesystem::path& recording,
                                                         tools::HudCropPass pass,
                                                         tools::FollowOptions follow) {
    // Must be set before the command line is built from pass below.
    pass.from_stdin = true;
    follow.cancel = tools::current_cancel_flag();
    // Captures copies, since the feed lives on in the returned source after this call's arguments
    // are gone.
    auto feed = [recording, follow](const tools::ByteSink& sink, const std::atomic<bool>& stop) {
        tools::FollowOptions o = follow;
        o.stop = &stop;
        tools::follow_file(recording, sink, o);
    };
    return std::make_unique<PipedFrames>(tools::hud_crop_pipe_argv(ffmpeg, recording, pass),
                                         cv::Size{pass.frame_width(), pass.frame_height()},
                                         pass.analysis_fps, 0, std::chrono::milliseconds(0),
                                         std::move(feed));
}

std::unique_ptr<hud::FrameSource> open_hud_pass(const std::filesystem::path& ffmpeg,
                                                const std::filesystem::path& input,
                                                const tools::HudCropPass& pass, double duration_s,
                                                std::chrono::milliseconds stall) {
    return open_grey_frames(tools::hud_crop_pipe_argv(ffmpeg, input, pass),
                            {pass.frame_width(), pass.frame_height()}, pass.analysis_fps,
                            duration_s > 0.0 ? std::llround(duration_s * pass.analysis_fps) : 0,
                            stall);
}

} // namespace velmora::pipeline
