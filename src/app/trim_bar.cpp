#include "app/trim_bar.h"

#include "app/theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora::app {

namespace {

constexpr int PAD = 8;            // room for a handle at either end
constexpr int HANDLE_GRAB_PX = 8; // how near a press must be to take a handle

} // namespace

double snap_to_step(double t) {
    return std::round(t / TrimBar::STEP_S) * TrimBar::STEP_S;
}

TrimBar::TrimBar(QWidget* parent, SpanFn on_span, SeekFn on_seek)
    : QWidget(parent), on_span_(std::move(on_span)), on_seek_(std::move(on_seek)) {
    setMinimumHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize TrimBar::sizeHint() const {
    return {360, 28};
}

void TrimBar::show_span(double goal_t, double start, double end) {
    goal_t_ = goal_t;
    start_ = start;
    end_ = end;
    view0_ = std::max(0.0, start - MARGIN_S);
    view1_ = end + MARGIN_S;
    update();
}

void TrimBar::set_position(double t) {
    position_ = t;
    update();
}

double TrimBar::x_at(double t) const {
    const double w = std::max(1, width() - 2 * PAD);
    return PAD + (t - view0_) / (view1_ - view0_) * w;
}

double TrimBar::time_at(double x) const {
    const double w = std::max(1, width() - 2 * PAD);
    return view0_ + std::clamp((x - PAD) / w, 0.0, 1.0) * (view1_ - view0_);
}

void TrimBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int mid = height() / 2;
    // The whole view, the span on it, the goal and the player's position.
    p.fillRect(QRectF(PAD, mid - 3, width() - 2 * PAD, 6), QColor(FIELD_BG));
    const double x0 = x_at(start_);
    const double x1 = x_at(end_);
    p.fillRect(QRectF(x0, mid - 5, x1 - x0, 10), QColor(BORDER));
    p.setPen(QPen(QColor(FOCUS_RING), 2));
    p.drawLine(QPointF(x_at(goal_t_), 2), QPointF(x_at(goal_t_), height() - 2));
    for (const double x : {x0, x1}) {
        p.setPen(QPen(QColor(TEXT), 1));
        p.setBrush(QColor(BTN_BG));
        p.drawRoundedRect(QRectF(x - 4, 2, 8, height() - 4), 2, 2);
    }
    if (position_ >= view0_ && position_ <= view1_) {
        p.setPen(QPen(QColor(TEXT), 2));
        p.drawLine(QPointF(x_at(position_), 0), QPointF(x_at(position_), height()));
    }
}

void TrimBar::mousePressEvent(QMouseEvent* e) {
    const double x = e->position().x();
    const double d0 = std::abs(x - x_at(start_));
    const double d1 = std::abs(x - x_at(end_));
    if (std::min(d0, d1) <= HANDLE_GRAB_PX) {
        drag_ = d0 <= d1 ? Drag::start : Drag::end;
        return;
    }
    drag_ = Drag::none;
    if (on_seek_) {
        on_seek_(time_at(x));
    }
}

void TrimBar::mouseMoveEvent(QMouseEvent* e) {
    if (drag_ != Drag::none) {
        drag_to(e->position().x());
    }
}

void TrimBar::mouseReleaseEvent(QMouseEvent* e) {
    if (drag_ != Drag::none) {
        drag_to(e->position().x());
        drag_ = Drag::none;
        // The view grows with the span once the handle is let go, not under the mouse.
        show_span(goal_t_, start_, end_);
    }
}

void TrimBar::drag_to(double x) {
    const double t = snap_to_step(time_at(x));
    if (drag_ == Drag::start) {
        // The goal stays inside its clip: a span is seconds before and after it.
        start_ = std::clamp(t, 0.0, std::max(0.0, std::min(goal_t_, end_ - MIN_SPAN_S)));
    } else {
        end_ = std::max({t, goal_t_, start_ + MIN_SPAN_S});
    }
    update();
    if (on_span_) {
        on_span_(start_, end_);
    }
}

} // namespace velmora::app
