// Help popovers: a small framed window beside an anchor widget that shows a wrapped help
// text. It opens on hover or on a click of its anchor and stays open until closed.
#pragma once

#include <QLabel>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

class QWidget;

namespace velmora::app {

class ToolTip : public QObject {
    Q_OBJECT
public:
    // Opens no window yet. Reacts to the anchor: pointer enters, show(); leaves, hide();
    // primary press, toggle(). Owned by the anchor and destroyed with it.
    ToolTip(QWidget* widget, QString text, int wrap = 360);

    void show();                        // opens the popover unless one is open or the text is empty
    void hide();                        // destroys an open popover
    void toggle();                      // hide() when open, show() otherwise
    void set_text(const QString& text); // an open popover shows the new text at once

    // Replaces the enter and leave reactions with none (InfoButton reacts to them itself).
    void detach_hover() { hover_ = false; }

    QWidget* widget() const { return widget_; }
    const QString& text() const { return text_; }
    int wrap() const { return wrap_; }
    QWidget* tip() const { return tip_; } // the open popover, or null
    QLabel* tip_label() const { return label_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit_label();

    QWidget* widget_;
    QString text_;
    int wrap_;
    bool hover_ = true;
    QPointer<QWidget> tip_;
    QPointer<QLabel> label_;
};

namespace detail {

// What the placement of a popover depends on, in screen pixels.
struct PopoverGeometry {
    QRect anchor;  // the anchor widget
    QRect window;  // its top-level window
    QRect screen;  // the screen it is on
    int tip_w = 0; // the laid-out popover
    int tip_h = 0;
};

// Top-left corner of the popover: right of the anchor and 2 pixels above its top edge; on
// its left when it would pass the window's right edge (not further left than 10 pixels
// inside the window); pulled in so that 10 pixels stay free at the screen's right and
// bottom edges.
QPoint place_popover(const PopoverGeometry& g);

} // namespace detail

} // namespace velmora::app
