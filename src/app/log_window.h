// The log window: every log line since start-up in a text area, below a bar with the
// heading and a Close button. It deletes itself when closed either way.
#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace velmora::app {

class RoundedButton;

class LogWindow : public QWidget {
    Q_OBJECT
public:
    // A top-level window of `parent` titled "Log" (in every language), 780 x 420, holding
    // `lines`, scrolled to the end.
    LogWindow(QWidget* parent, const QStringList& lines);

    // Appends one line and its line break and scrolls to the end.
    void append_line(const QString& line);

    QPlainTextEdit* text_area() const { return text_; }
    QLabel* heading() const { return heading_; }
    RoundedButton* close_button() const { return close_; }

private:
    void scroll_to_end();

    QLabel* heading_;
    RoundedButton* close_;
    QPlainTextEdit* text_;
};

} // namespace velmora::app
