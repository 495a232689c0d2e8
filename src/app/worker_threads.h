// The background work of a window part: threads that it cancels and joins when it goes, so
// that none outlives it. A thread left running would go on reading the process's environment
// and starting children after the window, and its tests, have moved on.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

namespace velmora::app {

class WorkerThreads {
public:
    WorkerThreads() = default;
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;
    // Joins every thread: the owner first cancels their work so that this is quick.
    ~WorkerThreads();

    // Runs `work` on a thread of its own; the threads that have finished are joined here.
    void start(std::function<void()> work);

private:
    struct Worker {
        std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread;
    };
    std::list<Worker> workers_;
};

} // namespace velmora::app
