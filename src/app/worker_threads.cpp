/*
 * Each start() first joins and drops the workers whose done flag is set, then launches a new one;
 * the destructor joins the rest and blocks until their work returns.
 */
#include "app/worker_threads.h"

namespace velmora::app {

WorkerThreads::~WorkerThreads() {
    for (auto& w : workers_) {
        w.thread.join();
    }
}

void WorkerThreads::start(std::function<void()> work) {
    workers_.remove_if([](Worker& w) {
        if (!w.done->load()) {
            return false;
        }
        w.thread.join();
        return true;
    });
    Worker& w = workers_.emplace_back();
    w.thread = std::thread([done = w.done, work = std::move(work)] {
        work();
        // Set last, so a join that follows a true flag waits only for the thread to exit.
        done->store(true);
    });
}

} // namespace velmora::app
