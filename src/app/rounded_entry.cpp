/*
 * Puts a frameless QLineEdit inside a painted rounded frame and provides the helpers for styling,
 * binding and focus repainting that the spin box uses too. The line edit holds the text; the
 * surrounding widget only paints and positions. With a variable bound, typed text flows to it and
 * its changes flow back.
 */
#include "app/rounded_entry.h"

#include "app/bound_var.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

namespace velmora::app {

namespace {

// Watches the field and repaints the frame. It is a child of the field and goes away with it; the
// frame must live as long as the field, which holds when the frame is the field's parent.
class FocusRepaint : public QObject {
public:
    FocusRepaint(QWidget* field, QWidget* frame) : QObject(field), frame_(frame) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            frame_->update();
        }
        // False lets the event go on to the field; true would swallow the focus change.
        return false;
    }

private:
    QWidget* frame_;
};

} // namespace

void repaint_on_focus_change(QWidget* field, QWidget* frame) {
    field->installEventFilter(new FocusRepaint(field, frame));
}

void style_field(QWidget* field) {
    QPalette pal = field->palette();
    for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button}) {
        pal.setColor(role, QColor(FIELD_BG));
    }
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        pal.setColor(role, QColor(TEXT));
    }
    field->setPalette(pal);
    field->setAutoFillBackground(true);
    field->setFont(ui_font(10));
}

void bind_line_edit(QLineEdit* edit, BoundVar* var) {
    if (var == nullptr) {
        return;
    }
    edit->setText(var->text());
    // Each connection has the other end as its context object, so destroying either one drops both
    // and no lambda runs on a dangling pointer.
    QObject::connect(edit, &QLineEdit::textChanged, var,
                     [var](const QString& text) { var->set_text(text); });
    QObject::connect(var, &BoundVar::changed, edit, [edit](const QString& text) {
        // Stops the echo of the user's own typing: setText() would move the cursor to the end and
        // clear the undo history even for equal text.
        if (edit->text() != text) {
            edit->setText(text);
        }
    });
}

RoundedEntry::RoundedEntry(QWidget* parent, BoundVar* textvariable, int width_chars, int height,
                           int radius, const QColor& bg)
    : QWidget(parent), w_(width_chars * 8 + 24), height_(height), radius_(radius),
      var_(textvariable) {
    set_background(this, bg);
    setFocusPolicy(Qt::NoFocus);
    setMinimumWidth(w_);
    setFixedHeight(height_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    entry_ = new QLineEdit(this);
    entry_->setFrame(false);
    style_field(entry_);
    // The size hint depends on the font, so this has to follow style_field().
    const int h = entry_->sizeHint().height();
    entry_->setGeometry(12, height_ / 2 - h / 2, w_ - 24, h);
    bind_line_edit(entry_, textvariable);
    repaint_on_focus_change(entry_, this);
}

void RoundedEntry::resizeEvent(QResizeEvent*) {
    const int h = entry_->height();
    entry_->setGeometry(12, height_ / 2 - h / 2, std::max(0, width() - 24), h);
}

QString RoundedEntry::get() const {
    return entry_->text();
}

void RoundedEntry::set(const QString& s) {
    entry_->setText(s);
}

void RoundedEntry::paintEvent(QPaintEvent*) {
    QPainter p(this);
    detail::rounded_rect(p, 1, 1, width() - 1, height_ - 1, radius_, QColor(FIELD_BG),
                         QColor(BORDER), 1);
    if (entry_->hasFocus()) {
        detail::focus_ring(p, 1, 1, width() - 1, height_ - 1, radius_);
    }
}

} // namespace velmora::app
