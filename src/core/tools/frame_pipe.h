// Fixed-size raw frames from a child's standard output (ffmpeg decoding to rawvideo), read
// a few frames ahead on a thread of its own, so that the child decodes on while the caller
// looks at a frame. Memory stays at `ahead` frames however long the recording.
#pragma once

#include "core/tools/process.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::tools {

class CancelFlag;

class FramePipe {
public:
    using Frame = std::vector<unsigned char>;

    // Writes the child's input through the sink it is given, on a thread of its own, and
    // returns once the input is complete (the child's input is then closed); a throw is the
    // pipe's failure. The sink says false once the child reads no more.
    using Feed = std::function<void(const std::function<bool(const char*, std::size_t)>& sink,
                                    const std::atomic<bool>& stop)>;

    // Starts argv (its standard error kept for the reason of a failure). `stall` kills a
    // child that delivers no frame for that long; zero waits for ever. With `feed` the child
    // reads its input from the feed (argv names "pipe:0").
    FramePipe(const std::vector<std::string>& argv, std::size_t frame_bytes,
              std::chrono::milliseconds stall, std::size_t ahead = 8, Feed feed = {});
    // Stops the child if it still runs.
    ~FramePipe();
    FramePipe(const FramePipe&) = delete;
    FramePipe& operator=(const FramePipe&) = delete;

    // The next frame, swapped into `frame`. False once the child ended its output on a
    // frame's boundary and exited with 0. Throws Cancelled when the job was cancelled,
    // ProcessTimeout when the child stalled, ProcessError when it failed (its exit status
    // and the last lines of its standard error), and Error when its output stopped in the
    // middle of a frame.
    bool next(Frame& frame);

private:
    void read_ahead();
    void join_feeder() noexcept;
    // After the last frame: false, or the reason the output ended.
    bool end_of_output();
    void stop() noexcept;

    std::string command_;
    std::size_t frame_bytes_;
    std::chrono::milliseconds stall_;
    std::size_t ahead_;
    CancelFlag* cancel_;
    Process child_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Frame> full_;  // read, not yet taken
    std::vector<Frame> free_; // handed back by the caller, to read into again
    bool stopping_ = false;
    bool ended_ = false;
    std::size_t partial_bytes_ = 0; // of a frame that the output ended in
    std::exception_ptr read_error_;
    bool finished_ = false;
    std::atomic<bool> feed_stop_{false};
    std::exception_ptr feed_error_; // set by the feeder before it ends; read after its join
    std::thread feeder_;
    std::thread reader_; // last: started once the rest is in place
};

} // namespace velmora::tools
