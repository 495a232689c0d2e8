// The log window: every log line since start-up, told in words (what the job did and what it
// found, with the recording's times) or, under Details, as the lines themselves, below a bar
// with the heading, the Details toggle and a Close button. It deletes itself when closed
// either way.
#pragma once

#include "app/log_words.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QTextEdit;

namespace velmora::app {

class RoundedButton;

class LogWindow : public QWidget {
    Q_OBJECT
public:
    // A top-level window of `parent` titled "Log" (in every language), 780 x 420, holding
    // `lines`, scrolled to the end, in words.
    LogWindow(QWidget* parent, const QStringList& lines);

    // Appends one line (and its line break) to both views and scrolls them to the end.
    void append_line(const QString& line);
    // The texts in the current language; the words are told again from the first line.
    void retranslate();
    // Shows the lines themselves (true) or the words.
    void show_details(bool details);
    bool showing_details() const;

    QPlainTextEdit* text_area() const { return text_; } // the lines, as events.log has them
    QTextEdit* words_area() const { return words_; }
    QLabel* heading() const { return heading_; }
    RoundedButton* close_button() const { return close_; }
    RoundedButton* details_button() const { return details_; }

private:
    void tell(const QString& line);
    void tell_all();
    void scroll_to_end();

    QStringList lines_;
    LogWords reader_;
    int told_ = 0; // sentences in the words view
    QLabel* heading_;
    RoundedButton* details_;
    RoundedButton* close_;
    QStackedWidget* views_;
    QTextEdit* words_;
    QPlainTextEdit* text_;
};

} // namespace velmora::app
