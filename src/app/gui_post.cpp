#include "app/gui_post.h"

#include <QMetaObject>

namespace velmora::app {

void GuiPoster::post(std::function<void()> action) {
    // Held while posting, so the target cannot be destroyed in between.
    const std::lock_guard lock(mutex_);
    if (target_ != nullptr) {
        QMetaObject::invokeMethod(target_, std::move(action), Qt::QueuedConnection);
    }
}

void GuiPoster::detach() noexcept {
    const std::lock_guard lock(mutex_);
    target_ = nullptr;
}

} // namespace velmora::app
