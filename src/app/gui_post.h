// Posting actions from any thread to the GUI thread, where they run in the order in which
// they were posted, for as long as their target object lives. A worker thread holds the
// poster by shared pointer, so it may outlive the window it posts to.
#pragma once

#include <QObject>

#include <functional>
#include <mutex>

namespace velmora::app {

class GuiPoster {
public:
    explicit GuiPoster(QObject* target) : target_(target) {}

    // Any thread: queues the action on the target's thread; dropped once detached.
    void post(std::function<void()> action);

    // The target's thread, before the target is destroyed: later posts are dropped. Posts
    // still queued are discarded by Qt together with the target.
    void detach() noexcept;

private:
    std::mutex mutex_;
    QObject* target_;
};

} // namespace velmora::app
