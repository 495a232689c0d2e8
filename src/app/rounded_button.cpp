/*
 * Keeps the text, state and hover flag of a button and paints them when Qt asks. Changes go
 * through redraw(), which sets the cursor and schedules a repaint, so nothing is drawn outside
 * paintEvent(). Mouse and key presses meet in on_click(), the one place that checks whether the
 * command may run.
 */
#include "app/rounded_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace velmora::app {

RoundedButton::RoundedButton(QWidget* parent, const QString& text, Command command, int width,
                             int height, int radius, const QColor& bg)
    : QWidget(parent), width_(width), height_(height), radius_(radius), text_(text),
      cmd_(std::move(command)) {
    setFixedSize(width_, height_);
    // Tab only: a click gives no focus, so the ring shows just for keyboard users.
    setFocusPolicy(Qt::TabFocus);
    set_background(this, bg);
    redraw(false);
}

void RoundedButton::configure_state(ButtonState state) {
    state_ = state;
    redraw(false);
}

void RoundedButton::set_text(const QString& text) {
    text_ = text;
    redraw(false);
}

// update() only schedules the paint; paintEvent() later reads the flags stored here.
void RoundedButton::redraw(bool hover) {
    hover_ = hover;
    if (state_ == ButtonState::disabled) {
        safe_cursor(this, {"arrow", "hand2", "pointinghand", "hand1", "arrow"});
    } else {
        safe_cursor(this, {"hand2", "pointinghand", "hand1", "arrow"});
    }
    update();
}

// A button may have no command, and calling an empty std::function would throw.
void RoundedButton::on_click() {
    if (cmd_ && state_ != ButtonState::disabled) {
        cmd_();
    }
}

void RoundedButton::paintEvent(QPaintEvent*) {
    QColor fill(BTN_BG);
    QColor outline(BORDER);
    QColor text(TEXT);
    // Disabled comes first, so a disabled button under the pointer does not light up although
    // hover_ is set.
    if (state_ == ButtonState::disabled) {
        fill = QColor(DISABLED_FILL);
        outline = QColor(DISABLED_OUTLINE);
        text = QColor(DISABLED_TEXT);
    } else if (hover_) {
        fill = QColor(BTN_HOVER);
    }
    QPainter p(this);
    detail::rounded_rect(p, 1, 1, width_ - 1, height_ - 1, radius_, fill, outline, 1);
    if (hasFocus()) {
        detail::focus_ring(p, 1, 1, width_ - 1, height_ - 1, radius_);
    }
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(text);
    p.setFont(ui_font(10, true));
    // Whole-number halves: a button of 170 by 30 gives (85, 15), and the text box then runs from
    // -1915 to 2085, centred on 85.
    const QPointF c(width_ / 2, height_ / 2);
    // Centred on the point like a canvas text item; a wider text overflows both sides.
    p.drawText(QRectF(c.x() - 2000, c.y() - 2000, 4000, 4000), Qt::AlignCenter, text_);
}

void RoundedButton::enterEvent(QEnterEvent*) {
    redraw(true);
}

void RoundedButton::leaveEvent(QEvent*) {
    redraw(false);
}

// Other mouse buttons are accepted too, so their presses do not travel on to the parent.
void RoundedButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) {
        on_click(); // may destroy this button's window later; nothing touches `this` after
    }
}

void RoundedButton::keyPressEvent(QKeyEvent* event) {
    // A held key runs the command once; its repeats go to the base class.
    if (is_press_key(event->key()) && !event->isAutoRepeat()) {
        event->accept();
        on_click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// paintEvent() draws the ring from hasFocus(), so gaining or losing focus needs a repaint.
void RoundedButton::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void RoundedButton::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

} // namespace velmora::app
