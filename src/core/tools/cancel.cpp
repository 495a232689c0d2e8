/*
 * Ties a job's thread to its CancelFlag through a thread-local pointer, and keeps the list of
 * children that cancel() kills.
 */
#include "core/tools/cancel.h"

#include "core/model/messages.h"

#include <algorithm>

namespace velmora::tools {

namespace {
thread_local CancelFlag* t_current = nullptr;
} // namespace

void CancelFlag::cancel() noexcept {
    // The flag is set before the lock is taken: a child registering after this sees it.
    cancelled_.store(true);
    const std::lock_guard lock(mutex_);
    for (Process::Impl* child : children_) {
        detail::terminate_child(*child);
    }
}

void CancelFlag::throw_if_cancelled() const {
    if (cancelled()) {
        throw Cancelled();
    }
}

bool CancelFlag::add_child(Process::Impl* child) {
    const std::lock_guard lock(mutex_);
    // Tested under the lock: either cancel() finds the child in the list, or its flag is already
    // visible here, so no child slips between.
    if (cancelled()) {
        return false;
    }
    children_.push_back(child);
    return true;
}

void CancelFlag::remove_child(Process::Impl* child) noexcept {
    // Waits for a cancel() still walking the list, which therefore never touches the child after
    // this returns.
    const std::lock_guard lock(mutex_);
    std::erase(children_, child);
}

CancelScope::CancelScope(CancelFlag* flag) : previous_(t_current) {
    if (flag != nullptr) {
        t_current = flag;
    }
}

CancelScope::~CancelScope() {
    t_current = previous_;
}

CancelFlag* current_cancel_flag() noexcept {
    return t_current;
}

} // namespace velmora::tools
