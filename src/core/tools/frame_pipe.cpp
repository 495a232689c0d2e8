#include "core/tools/frame_pipe.h"

#include "core/model/error.h"
#include "core/model/messages.h"
#include "core/model/text.h"
#include "core/tools/cancel.h"

namespace velmora::tools {

namespace {

ProcessConfig frame_pipe_config(bool fed) {
    ProcessConfig cfg;
    cfg.in = fed ? StdinMode::Pipe : StdinMode::Null;
    cfg.out = StdoutMode::Pipe;
    cfg.err = StderrMode::Tail;
    // No limits in the process itself: its reads run on the reader's thread, and only the
    // caller's thread may kill and reap the child. The stall is watched in next().
    return cfg;
}

} // namespace

FramePipe::FramePipe(const std::vector<std::string>& argv, std::size_t frame_bytes,
                     std::chrono::milliseconds stall, std::size_t ahead, Feed feed)
    : command_(command_line_text(argv)), frame_bytes_(frame_bytes), stall_(stall),
      ahead_(std::max<std::size_t>(1, ahead)), cancel_(current_cancel_flag()),
      child_(argv, frame_pipe_config(static_cast<bool>(feed))) {
    if (feed) {
        feeder_ = std::thread([this, feed = std::move(feed)] {
            try {
                feed([this](const char* data,
                            std::size_t size) { return child_.write_stdin(data, size); },
                     feed_stop_);
            } catch (...) {
                feed_error_ = std::current_exception();
                child_.terminate(); // its frames so far are taken; the failure is the feed's
            }
            child_.close_stdin(); // the end of the input: the child finishes its frames
        });
    }
    reader_ = std::thread([this] { read_ahead(); });
}

void FramePipe::join_feeder() noexcept {
    feed_stop_ = true;
    if (feeder_.joinable()) {
        feeder_.join();
    }
}

FramePipe::~FramePipe() {
    stop();
}

void FramePipe::stop() noexcept {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (!finished_) {
        child_.terminate(); // ends a read that waits for the child, and a write to it
    }
    join_feeder();
    if (reader_.joinable()) {
        reader_.join();
    }
}

void FramePipe::read_ahead() {
    for (;;) {
        Frame buf;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || full_.size() < ahead_; });
            if (stopping_) {
                return;
            }
            if (!free_.empty()) {
                buf = std::move(free_.back());
                free_.pop_back();
            }
        }
        buf.resize(frame_bytes_);
        std::size_t got = 0;
        std::exception_ptr error;
        try {
            // Read without the lock, so that next() can take queued frames meanwhile.
            got = child_.read_bytes(reinterpret_cast<char*>(buf.data()), frame_bytes_);
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            if (error || got < frame_bytes_) {
                read_error_ = error;
                partial_bytes_ = error ? 0 : got;
                ended_ = true;
            } else {
                full_.push_back(std::move(buf));
            }
        }
        changed_.notify_all();
        // Only this thread writes ended_, so it needs no lock to read it.
        if (ended_) {
            return;
        }
    }
}

bool FramePipe::next(Frame& frame) {
    if (finished_) {
        return false;
    }
    if (cancel_ != nullptr && cancel_->cancelled()) {
        stop(); // the frames read ahead are not wanted any more
        end_of_output();
    }
    {
        std::unique_lock lock(mutex_);
        if (frame.size() == frame_bytes_) {
            free_.push_back(std::move(frame));
        }
        frame.clear();
        // Queued frames come before the end: with 3 queued and ended_ set, three more calls return
        // true.
        const auto ready = [this] { return !full_.empty() || ended_; };
        if (stall_.count() > 0) {
            if (!changed_.wait_for(lock, stall_, ready)) {
                // stop() takes mutex_ itself and would deadlock if it were still held here.
                lock.unlock();
                stop();
                finished_ = true;
                throw ProcessTimeout(command_, child_.wait(),
                                     std::chrono::duration<double>(stall_).count(), true);
            }
        } else {
            changed_.wait(lock, ready);
        }
        if (!full_.empty()) {
            frame = std::move(full_.front());
            full_.pop_front();
            lock.unlock();
            changed_.notify_all();
            return true;
        }
    }
    return end_of_output();
}

bool FramePipe::end_of_output() {
    if (reader_.joinable()) {
        reader_.join();
    }
    // The child's output has ended: it reads no more, and its input may be closed.
    join_feeder();
    // A child that closed its output and never ends is stalled as one that stopped writing.
    child_.set_limits({stall_, std::chrono::milliseconds(0)});
    const int code = child_.wait();
    finished_ = true;
    if (cancel_ != nullptr) {
        cancel_->throw_if_cancelled(); // a cancel kills the child: not its failure
    }
    if (feed_error_) {
        std::rethrow_exception(feed_error_);
    }
    if (read_error_) {
        std::rethrow_exception(read_error_);
    }
    if (code != 0) {
        throw ProcessError(command_, code, child_.error_tail());
    }
    if (partial_bytes_ > 0) {
        throw Error(model::message(model::Msg::output_cut_short,
                                   {model::cut_middle(command_, 300),
                                    std::to_string(partial_bytes_), std::to_string(frame_bytes_)}));
    }
    return false;
}

} // namespace velmora::tools
