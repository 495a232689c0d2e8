// A button drawn as a rounded shape. Its command runs on the press of the primary pointer
// button (not on release) or of Space or Enter while it has keyboard focus, unless the button
// is disabled. Tab reaches it; it then wears the focus ring.
#pragma once

#include "app/theme.h"

#include <QColor>
#include <QWidget>

#include <functional>

namespace velmora::app {

enum class ButtonState { normal, disabled };

class RoundedButton : public QWidget {
    Q_OBJECT
public:
    using Command = std::function<void()>;

    RoundedButton(QWidget* parent, const QString& text, Command command = {}, int width = 150,
                  int height = 34, int radius = 12, const QColor& bg = QColor(GRASS_BG));

    // Sets the state and redraws the not-hovered look.
    void configure_state(ButtonState state);
    ButtonState state() const { return state_; }

    // Sets the text and redraws the not-hovered look.
    void set_text(const QString& text);
    const QString& text() const { return text_; }

    void set_command(Command command) { cmd_ = std::move(command); }

    // Draws the hovered or not-hovered look and sets the matching cursor.
    void redraw(bool hover);
    bool hovered() const { return hover_; }

    // Runs the command unless the button is disabled. The command runs inside the press
    // event: one that destroys the button's window must use close() or deleteLater().
    void on_click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int width_;
    int height_;
    int radius_;
    QString text_;
    Command cmd_;
    ButtonState state_ = ButtonState::normal;
    bool hover_ = false;
};

} // namespace velmora::app
