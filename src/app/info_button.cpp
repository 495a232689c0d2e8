/*
 * Draws the round button and tracks hover, while a ToolTip built on it holds the help text and
 * does the opening and closing. Hover changes one flag and asks for a repaint, and the fill colour
 * is chosen from that flag when painting.
 */
#include "app/info_button.h"

#include "app/theme.h"
#include "app/tooltip.h"

#include <QMouseEvent>
#include <QPainter>

namespace velmora::app {

InfoButton::InfoButton(QWidget* parent, const QString& text, int diameter, const QColor& bg)
    : QWidget(parent), d_(diameter) {
    setFixedSize(d_, d_);
    setFocusPolicy(Qt::NoFocus);
    set_background(this, bg);
    safe_cursor(this, HAND_CURSORS);
    tooltip_ = new ToolTip(this, text, 360);
    // The popover opens and closes by clicks only; hovering changes the fill.
    tooltip_->detach_hover();
}

void InfoButton::set_text(const QString& text) {
    tooltip_->set_text(text);
}

void InfoButton::set_hover(bool on) {
    hover_ = on;
    update();
}

void InfoButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    detail::rounded_rect(p, 1, 1, d_ - 1, d_ - 1, d_ / 2, QColor(hover_ ? BTN_HOVER : BTN_BG),
                         QColor(BORDER), 1);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(QColor(TEXT));
    p.setFont(ui_font(9, true));
    // Integer division keeps the centre on a whole pixel: 9 for a diameter of 18, and also 9 for
    // 19.
    const QPointF c(d_ / 2, d_ / 2);
    // The box is twice the diameter around that centre, -9 to 27 for 18, so the letter has room
    // and stays centred.
    p.drawText(QRectF(c.x() - d_, c.y() - d_, 2.0 * d_, 2.0 * d_), Qt::AlignCenter, "i");
}

void InfoButton::enterEvent(QEnterEvent*) {
    set_hover(true);
}

void InfoButton::leaveEvent(QEvent*) {
    set_hover(false);
}

void InfoButton::mousePressEvent(QMouseEvent* event) {
    // The popover's own filter toggles it; the press goes no further.
    event->accept();
}

} // namespace velmora::app
