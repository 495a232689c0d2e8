/*
 * Watches an anchor widget through an event filter and builds a popover window each time one is
 * opened, destroying it again on closing. Whether tip_ is null is the only record of open or
 * closed, and show(), hide() and toggle() all go by it. Opening runs in a fixed order: build the
 * widgets, fit the label to its text, then place the window from its final size.
 */
#include "app/tooltip.h"

#include "app/theme.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace velmora::app {

// The anchor must not be null: it becomes the parent and is used at once.
ToolTip::ToolTip(QWidget* widget, QString text, int wrap)
    : QObject(widget), widget_(widget), text_(std::move(text)), wrap_(wrap) {
    widget_->installEventFilter(this);
}

bool ToolTip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_) {
        switch (event->type()) {
        case QEvent::Enter:
            if (hover_) {
                show();
            }
            break;
        case QEvent::Leave:
            if (hover_) {
                hide();
            }
            break;
        case QEvent::MouseButtonPress:
        // Qt sends this in place of a second press, so without it two quick clicks would toggle
        // only once.
        case QEvent::MouseButtonDblClick: // the second press of a quick double click
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                toggle();
            }
            break;
        default:
            break;
        }
    }
    return false; // the anchor still gets every event
}

void ToolTip::fit_label() {
    // Width of the text wrapped at `wrap` pixels, as tight as the longest line.
    const QFontMetrics fm(label_->font());
    // The rectangle is practically unlimited in height, so only the width forces line breaks; max
    // keeps that width valid for a `wrap` of 0 or less.
    const QRect text_rect =
        fm.boundingRect(QRect(0, 0, std::max(1, wrap_), 1 << 20), Qt::TextWordWrap, text_);
    label_->setText(text_);
    // 20 is the label's left and right margins of 10 each, and 1 is a spare pixel against
    // rounding. The height comes after, as it depends on this width.
    label_->setFixedWidth(text_rect.width() + 1 + 20);
    label_->setFixedHeight(label_->heightForWidth(label_->width()));
    tip_->adjustSize();
}

void ToolTip::show() {
    if (tip_ || text_.isEmpty()) {
        return;
    }
    // A frameless window beside the anchor that stays above others and takes no focus.
    auto* tip =
        new QWidget(widget_, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    tip->setAttribute(Qt::WA_ShowWithoutActivating);
    set_background(tip, QColor(BORDER));
    auto* outer = new QVBoxLayout(tip);
    // The one-pixel margin lets the outer window's BORDER colour show as a frame around the inner
    // widget.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* inner = new QWidget(tip);
    set_background(inner, QColor(BTN_BG));
    outer->addWidget(inner);
    auto* inner_layout = new QVBoxLayout(inner);
    inner_layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(inner);
    label->setFont(ui_font(9));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setContentsMargins(10, 8, 10, 8);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(TEXT));
    label->setPalette(pal);
    inner_layout->addWidget(label);
    // Both members must be set before fit_label(), which works on them, and the size read below is
    // only right after it.
    tip_ = tip;
    label_ = label;
    fit_label();

    detail::PopoverGeometry g;
    g.anchor = QRect(widget_->mapToGlobal(QPoint(0, 0)), widget_->size());
    g.window = widget_->window()->geometry();
    if (const QScreen* screen = widget_->screen()) {
        g.screen = screen->geometry();
    }
    g.tip_w = tip->width();
    g.tip_h = tip->height();
    tip->move(detail::place_popover(g));
    tip->show();
}

void ToolTip::hide() {
    if (tip_) {
        // Deleted at once rather than later, so tip() is null on return; the label goes with it as
        // a descendant.
        delete tip_.data();
    }
    tip_ = nullptr;
    label_ = nullptr;
}

void ToolTip::toggle() {
    if (tip_) {
        hide();
    } else {
        show();
    }
}

void ToolTip::set_text(const QString& text) {
    text_ = text;
    if (tip_ && label_) {
        fit_label();
    }
}

namespace detail {

QPoint place_popover(const PopoverGeometry& g) {
    const int sx = g.anchor.x();
    const int sy = g.anchor.y();
    const int root_x = g.window.x();
    const int root_right = g.window.x() + g.window.width();
    const int screen_right = g.screen.x() + g.screen.width();
    const int screen_bottom = g.screen.y() + g.screen.height();

    int x = sx + g.anchor.width() + 10;
    int y = sy - 2;
    // With the anchor at x = 700 and 20 wide, a window from 0 to 800 and a popover of 300, x
    // starts at 730, would end at 1030, and becomes 390.
    if (x + g.tip_w > root_right - 10) {
        x = std::max(root_x + 10, sx - g.tip_w - 10);
    }
    // Checked after the window, so the screen has the last word. The max favours the left edge
    // when the popover is wider than the screen.
    if (x + g.tip_w > screen_right - 10) {
        x = std::max(g.screen.x() + 10, screen_right - g.tip_w - 10);
    }
    if (y + g.tip_h > screen_bottom - 10) {
        y = std::max(g.screen.y() + 10, screen_bottom - g.tip_h - 10);
    }
    return {x, y};
}

} // namespace detail

} // namespace velmora::app
