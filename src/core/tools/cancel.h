// Stopping a running job from another thread (the window closing while a job runs). The
// job's thread makes a CancelFlag current with a CancelScope; every child process started
// on that thread meanwhile is registered with the flag, so cancel() kills the running
// children at once, and a cancelled flag refuses to start new ones.
#pragma once

#include "core/model/error.h"
#include "core/tools/process.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace velmora::tools {

// The error a cancelled job ends with (model/error.h), under the name the job knows.
using Cancelled = velmora::Cancelled;

class CancelFlag {
public:
    CancelFlag() = default;
    CancelFlag(const CancelFlag&) = delete;
    CancelFlag& operator=(const CancelFlag&) = delete;

    // Any thread: sets the flag for good and kills every registered child; each child is
    // still reaped by its owner, which then sees it fail.
    void cancel() noexcept;
    bool cancelled() const noexcept { return cancelled_.load(); }
    // Throws Cancelled once the flag is set.
    void throw_if_cancelled() const;

    // For the process layer. Registers a child that has just started; false when the flag
    // is set already (the caller then kills the child itself). A registered child must be
    // removed before it is reaped, so that cancel() never signals a reused process id.
    bool add_child(Process::Impl* child);
    void remove_child(Process::Impl* child) noexcept;

private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::vector<Process::Impl*> children_;
};

// Makes `flag` the calling thread's current flag for the scope's lifetime; a null flag
// leaves the current one in place.
class CancelScope {
public:
    explicit CancelScope(CancelFlag* flag);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    CancelFlag* previous_;
};

// The calling thread's current flag, or null.
CancelFlag* current_cancel_flag() noexcept;

namespace detail {
// Kills a child without reaping it; per platform.
void terminate_child(Process::Impl& child) noexcept;
} // namespace detail

} // namespace velmora::tools
