/*
 * Builds the log window in its constructor, fills it with the lines collected so far and then
 * grows by append_line(). Both ways of adding text end each line with a break and then scroll, so
 * the newest line stays in view.
 */
#include "app/log_window.h"

#include "app/i18n.h"
#include "app/rounded_button.h"
#include "app/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace velmora::app {

LogWindow::LogWindow(QWidget* parent, const QStringList& lines) : QWidget(parent, Qt::Window) {
    // Closing destroys the object, so whoever keeps a pointer for append_line() must drop it when
    // the window goes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Log");
    resize(780, 420);
    set_background(this, QColor(GRASS_BG));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    set_background(bar, QColor(HEADER_BG));
    bar->setFixedHeight(44);
    auto* bar_layout = new QHBoxLayout(bar);
    bar_layout->setContentsMargins(10, 0, 10, 0);
    heading_ = new QLabel(app::tr("log_title"), bar);
    heading_->setFont(ui_font(12, true));
    heading_->setStyleSheet(QString("color: %1;").arg(TEXT));
    bar_layout->addWidget(heading_);
    bar_layout->addStretch();
    // close() rather than delete: the command runs inside the button's own press event.
    close_ = new RoundedButton(
        bar, app::tr("close"), [this] { close(); }, 110, 30, 12, QColor(HEADER_BG));
    bar_layout->addWidget(close_);
    layout->addWidget(bar);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 12);
    text_ = new QPlainTextEdit(this);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WordWrap);
    // Hiding the bars does not remove them: the vertical one still holds the scroll position,
    // which scroll_to_end() sets.
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setFont(ui_font(10));
    text_->setStyleSheet(
        QString("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; }")
            .arg(FIELD_BG, TEXT, BORDER));
    body->addWidget(text_);
    layout->addLayout(body);

    // Joined first so that the document is laid out for one text instead of once per line.
    QString all;
    for (const QString& line : lines) {
        all += line + '\n';
    }
    text_->setPlainText(all);
    scroll_to_end();
}

void LogWindow::append_line(const QString& line) {
    // A cursor of its own writes at the end wherever the visible cursor stands, and leaves
    // selected text from being overwritten.
    QTextCursor cursor(text_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line + '\n');
    scroll_to_end();
}

void LogWindow::scroll_to_end() {
    // Moves the visible cursor as well, which ends a selection the user had made.
    text_->moveCursor(QTextCursor::End);
    text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
}

} // namespace velmora::app
