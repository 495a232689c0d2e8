/*
 * Shows a session as one picture and turns clicks on it into times. show_session() draws the
 * picture once at full size, and fit() scales from that original at each resize, so the loss from
 * scaling does not add up. time_at() and x_of() convert between label pixels and seconds.
 */
#include "app/session_map.h"

#include "core/pipeline/session_picture.h"

#include <QImage>
#include <QMouseEvent>

#include <algorithm>

namespace velmora::app {

namespace sp = pipeline::session_picture;

namespace {

constexpr int MAX_HEIGHT = 110; // the list below it gets the room

} // namespace

SessionMap::SessionMap(QWidget* parent, ClickFn on_click)
    : QLabel(parent), on_click_(std::move(on_click)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Anchored at the left, the shown picture starts at x 0, so mouse positions need no offset
    // even when it is narrower than the label.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void SessionMap::show_session(const std::vector<model::Event>& events,
                              const std::vector<model::GoalEvent>& goals, double duration) {
    duration_ = duration;
    const cv::Mat picture = pipeline::draw_session_picture(events, goals, duration);
    // The QImage only wraps the matrix's pixels, which are freed on return, hence the copy. The
    // step gives the true length of a row in bytes.
    full_ = QPixmap::fromImage(QImage(picture.data, picture.cols, picture.rows,
                                      static_cast<int>(picture.step), QImage::Format_BGR888)
                                   .copy());
    fit();
}

QSize SessionMap::sizeHint() const {
    return {sp::WIDTH / 2, heightForWidth(sp::WIDTH / 2)};
}

int SessionMap::heightForWidth(int width) const {
    // Multiplies before dividing, as the integer quotient HEIGHT / WIDTH would lose its fraction.
    // When the cap applies, fit() keeps the proportions and the picture gets narrower.
    return std::min(MAX_HEIGHT, width * sp::HEIGHT / sp::WIDTH);
}

void SessionMap::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    fit();
}

void SessionMap::fit() {
    if (full_.isNull()) {
        clear();
        return;
    }
    setPixmap(full_.scaled(width(), heightForWidth(width()), Qt::KeepAspectRatio,
                           Qt::SmoothTransformation));
}

double SessionMap::time_at(int x) const {
    const QPixmap shown = pixmap();
    if (shown.isNull() || duration_ <= 0.0) {
        return 0.0;
    }
    // Uses the shown picture's width, not the label's. At half size, x 100 means column 200 of the
    // full picture; clicks in the margins clamp to the start or end.
    const double scale = static_cast<double>(sp::WIDTH) / shown.width();
    const double f = (x * scale - sp::MARGIN) / (sp::WIDTH - 2 * sp::MARGIN);
    return std::clamp(f, 0.0, 1.0) * duration_;
}

int SessionMap::x_of(double t) const {
    const QPixmap shown = pixmap();
    if (shown.isNull()) {
        return 0;
    }
    return static_cast<int>(sp::x_of(t, duration_) * static_cast<double>(shown.width()) /
                            sp::WIDTH);
}

void SessionMap::mousePressEvent(QMouseEvent* e) {
    if (on_click_ && duration_ > 0.0) {
        on_click_(time_at(static_cast<int>(e->position().x())));
    }
}

} // namespace velmora::app
