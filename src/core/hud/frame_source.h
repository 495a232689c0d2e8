// Where the analyser's frames come from: a pipe from the ffmpeg that decodes the recording
// (core/pipeline), or frames drawn straight by a test.
#pragma once

#include <opencv2/core.hpp>

namespace velmora::hud {

class FrameSource {
public:
    virtual ~FrameSource() = default;

    // 0.0 or 0 when the source does not know.
    virtual double fps() const = 0;
    virtual long long frame_count() const = 0;
    virtual cv::Size frame_size() const = 0;

    // The next frame; false at the end.
    virtual bool read(cv::Mat& frame) = 0;
    // Passes the next frame over, without decoding it where the source can; false at the end.
    virtual bool skip() = 0;
};

} // namespace velmora::hud
