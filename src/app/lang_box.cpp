/*
 * Paints the closed combo box by hand, while QComboBox keeps the entries, the selection and the
 * opening of the list. The size hint and the painting use the same padding and arrow widths, so a
 * change to the layout has to be made in both.
 */
#include "app/lang_box.h"

#include "app/theme.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace velmora::app {

namespace {
constexpr int HEIGHT = 30;
constexpr int RADIUS = 10;
constexpr int PAD = 10;     // left of the text
constexpr int ARROW_W = 22; // the arrow at the right end
} // namespace

LangBox::LangBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setFont(ui_font(10));
    set_background(this, QColor(HEADER_BG));
    safe_cursor(this, HAND_CURSORS);
    // The open list in the colours of the window's menus.
    view()->setStyleSheet(QStringLiteral("QAbstractItemView { background: %1; color: %2; "
                                         "selection-background-color: %3; outline: 0; }")
                              .arg(BTN_BG, TEXT, BTN_HOVER));
}

QSize LangBox::sizeHint() const {
    const QFontMetrics fm(font());
    // Ten digits are the least text width, so an empty box or one with short entries does not
    // shrink to nothing.
    int text = fm.horizontalAdvance(QString(10, '0'));
    for (int i = 0; i < count(); ++i) {
        text = std::max(text, fm.horizontalAdvance(itemText(i)));
    }
    // The last 4 is the gap paintEvent() leaves right of the arrow. Text 80 wide gives 10 + 80 +
    // 22 + 4 = 116.
    return {PAD + text + ARROW_W + 4, HEIGHT};
}

// Equal to the preferred size, so a layout does not squeeze the box until its widest entry is cut.
QSize LangBox::minimumSizeHint() const {
    return sizeHint();
}

void LangBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    const int h = height();
    detail::rounded_rect(p, 1, 1, w - 1, h - 1, RADIUS, QColor(BTN_BG), QColor(BORDER), 1);
    if (hasFocus()) {
        detail::focus_ring(p, 1, 1, w - 1, h - 1, RADIUS);
    }
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(QColor(TEXT));
    p.setFont(font());
    p.drawText(QRect(PAD, 0, w - PAD - ARROW_W, h), Qt::AlignLeft | Qt::AlignVCenter,
               currentText());
    p.drawText(QRect(w - ARROW_W - 4, 0, ARROW_W, h), Qt::AlignCenter, QStringLiteral("\u25BE"));
}

} // namespace velmora::app
