// Work of a window part that runs off the window's thread (frame grabs, recording probes): one
// request at a time, each new one cancelling the one before together with its child process,
// and whatever it shows posted to the window's thread, only while it is still the latest.
#pragma once

#include "app/gui_post.h"
#include "app/worker_threads.h"
#include "core/tools/cancel.h"

#include <QObject>
#include <QPixmap>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora::app {

class BackgroundWork {
public:
    // Queues an action on the owner's thread; it is dropped when a later request has started
    // or the owner has gone by the time it would run.
    using Post = std::function<void(std::function<void()>)>;

    explicit BackgroundWork(QObject* owner);
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;
    // Cancels the running request and joins its thread: declare it last in the owner, so that
    // it goes before anything its work uses.
    ~BackgroundWork();

    // Runs `work` on a thread of its own, with its cancel flag current (a child it starts ends
    // on cancel()); the request before is cancelled first. tools::Cancelled ends it quietly.
    void start(std::function<void(const Post& post)> work);
    void cancel();

    // Grabs `count` PNG frames one after another: grab(i) on the worker (no value or an
    // exception leaves frame i without a picture), show(i, picture) on the owner's thread.
    void grab_frames(std::size_t count, std::function<std::optional<std::string>(std::size_t)> grab,
                     std::function<void(std::size_t, const QPixmap&)> show);

private:
    std::shared_ptr<GuiPoster> poster_;
    std::shared_ptr<tools::CancelFlag> cancel_;
    std::size_t generation_ = 0;
    WorkerThreads threads_; // last: joined before the rest goes
};

} // namespace velmora::app
