// A single-line text field inside a rounded shape, optionally bound to a StringVar.
#pragma once

#include "app/theme.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace velmora::app {

class BoundVar;

class RoundedEntry : public QWidget {
    Q_OBJECT
public:
    // At least width_chars * 8 + 24 pixels wide; the widget stretches horizontally in a
    // layout and its shape and field follow its width.
    RoundedEntry(QWidget* parent, BoundVar* textvariable = nullptr, int width_chars = 40,
                 int height = 34, int radius = 12, const QColor& bg = QColor(GRASS_BG));

    QString get() const;
    void set(const QString& s);
    QLineEdit* entry() const { return entry_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int w_;
    int height_;
    int radius_;
    QLineEdit* entry_;
    QPointer<BoundVar> var_;
};

// Binds a line edit to a variable both ways (the variable's text is shown at once).
void bind_line_edit(QLineEdit* edit, BoundVar* var);

// Field colours: FIELD_BG inside, TEXT for the text and the text cursor, no frame.
void style_field(QWidget* field);

// Repaints `frame` whenever `field` gains or loses the focus: the frame draws the field's
// focus ring around it.
void repaint_on_focus_change(QWidget* field, QWidget* frame);

} // namespace velmora::app
