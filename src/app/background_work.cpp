#include "app/background_work.h"

#include <utility>

namespace velmora::app {

BackgroundWork::BackgroundWork(QObject* owner) : poster_(std::make_shared<GuiPoster>(owner)) {}

BackgroundWork::~BackgroundWork() {
    cancel();
    poster_->detach();
}

void BackgroundWork::cancel() {
    if (cancel_) {
        cancel_->cancel();
    }
}

void BackgroundWork::start(std::function<void(const Post& post)> work) {
    cancel();
    cancel_ = std::make_shared<tools::CancelFlag>();
    const std::size_t generation = ++generation_;
    // Runs on the owner's thread, as the destructor does: the generation read is not shared.
    Post post = [poster = poster_, self = this, generation](std::function<void()> action) {
        poster->post([self, generation, action = std::move(action)] {
            if (generation == self->generation_) {
                action();
            }
        });
    };
    threads_.start([cancel = cancel_, post = std::move(post), work = std::move(work)] {
        const tools::CancelScope scope(cancel.get());
        try {
            work(post);
        } catch (const tools::Cancelled&) {
            // cancelled: a later request or the owner's end takes over
        }
    });
}

void BackgroundWork::grab_frames(std::size_t count,
                                 std::function<std::optional<std::string>(std::size_t)> grab,
                                 std::function<void(std::size_t, const QPixmap&)> show) {
    start([count, grab = std::move(grab), show = std::move(show)](const Post& post) {
        for (std::size_t i = 0; i < count; ++i) {
            std::optional<std::string> png;
            try {
                png = grab(i);
            } catch (const tools::Cancelled&) {
                throw;
            } catch (const std::exception&) {
                continue; // a grab that hangs or fails leaves its frame without a picture
            }
            if (tools::current_cancel_flag()->cancelled()) {
                return;
            }
            if (png) {
                post([show, i, png = std::move(*png)] {
                    QPixmap pm; // a QPixmap only on the window's thread
                    pm.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                                    static_cast<uint>(png.size()), "PNG");
                    show(i, pm);
                });
            }
        }
    });
}

} // namespace velmora::app
