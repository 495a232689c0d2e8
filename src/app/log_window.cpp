/*
 * Shows a growing log in two stacked views fed from the same lines: the raw text and, through a
 * stateful reader, sentences. The constructor fills the raw view once and lets retranslate() write
 * the captions and tell the sentences; after that append_line() adds to both views, whichever is
 * showing. The kept lines are the source from which tell_all() rebuilds the sentences after a
 * language change, while the raw view is never rebuilt. Lines must reach the reader once and in
 * order, since what it says of one can depend on those before it.
 */
#include "app/log_window.h"

#include "app/i18n.h"
#include "app/rounded_button.h"
#include "app/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace velmora::app {

namespace {

// The look of both text areas.
template <class Area> void style_area(Area* area, const char* type) {
    // The bars stay hidden, yet the vertical one keeps its range and value, so
    // scroll_area_to_end() can still scroll through it.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFont(ui_font(10));
    // `type` becomes the style sheet's selector, so it has to name the area's own Qt class; with
    // another name the rule would not apply.
    area->setStyleSheet(QString("%1 { background: %2; color: %3; border: 1px solid %4; }")
                            .arg(type, FIELD_BG, TEXT, BORDER));
}

template <class Area> void scroll_area_to_end(Area* area) {
    // Moving the caret scrolls only until it is visible; setting the bar to its maximum then goes
    // to the very bottom. The move also drops a selection made in the area.
    area->moveCursor(QTextCursor::End);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
}

} // namespace

LogWindow::LogWindow(QWidget* parent, const QStringList& lines)
    : QWidget(parent, Qt::Window), lines_(lines) {
    // Closing frees the object, so the window has to be created with new, and a plain pointer to
    // it dangles afterwards.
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
    heading_ = new QLabel(bar);
    heading_->setFont(ui_font(12, true));
    heading_->setStyleSheet(QString("color: %1;").arg(TEXT));
    bar_layout->addWidget(heading_);
    bar_layout->addStretch();
    details_ = new RoundedButton(
        bar, {}, [this] { show_details(!showing_details()); }, 110, 30, 12, QColor(HEADER_BG));
    bar_layout->addWidget(details_);
    bar_layout->addSpacing(8);
    // close() rather than delete: the command runs inside the button's own press event.
    close_ = new RoundedButton(
        bar, {}, [this] { close(); }, 110, 30, 12, QColor(HEADER_BG));
    bar_layout->addWidget(close_);
    layout->addWidget(bar);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 12);
    views_ = new QStackedWidget(this);
    words_ = new QTextEdit(views_);
    words_->setReadOnly(true);
    words_->setLineWrapMode(QTextEdit::WidgetWidth);
    words_->setWordWrapMode(QTextOption::WordWrap);
    style_area(words_, "QTextEdit");
    text_ = new QPlainTextEdit(views_);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WordWrap);
    style_area(text_, "QPlainTextEdit");
    // The page added first becomes the current one, so the window opens on the sentences.
    views_->addWidget(words_);
    views_->addWidget(text_);
    body->addWidget(views_);
    layout->addLayout(body);

    QString all;
    for (const QString& line : lines_) {
        all += line + '\n';
    }
    text_->setPlainText(all);
    // Has to come after the views, the heading and both buttons exist, because it sets their texts
    // and asks which view is current. It also tells the initial lines.
    retranslate();
    scroll_to_end();
}

void LogWindow::append_line(const QString& line) {
    lines_.append(line);
    // A separate cursor on the document writes at the end wherever the area's own caret stands.
    QTextCursor cursor(text_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line + '\n');
    tell(line);
    scroll_to_end();
}

void LogWindow::retranslate() {
    heading_->setText(app::tr("log_title"));
    close_->set_text(app::tr("close"));
    // The caption names the view a press leads to, not the one on show.
    details_->set_text(app::tr(showing_details() ? "log_summary" : "log_details"));
    tell_all();
}

void LogWindow::show_details(bool details) {
    // The cast gives both branches one type; the two area classes are siblings and convert to each
    // other in neither direction.
    views_->setCurrentWidget(details ? static_cast<QWidget*>(text_) : words_);
    details_->set_text(app::tr(details ? "log_summary" : "log_details"));
    scroll_to_end();
}

bool LogWindow::showing_details() const {
    return views_->currentWidget() == text_;
}

// Starts from a fresh reader because the old one still carries its clip count: after two goal
// clips, retelling with it would go on at 3 unless a "Step 0" line came first. The note inserted
// here stays only if no line yields a sentence.
void LogWindow::tell_all() {
    reader_ = LogWords();
    told_ = 0;
    words_->clear();
    QTextCharFormat note;
    note.setForeground(QColor(DISABLED_TEXT));
    note.setFontItalic(true);
    QTextCursor(words_->document()).insertText(app::tr("log_nothing"), note);
    for (const QString& line : lines_) {
        tell(line);
    }
    scroll_area_to_end(words_);
}

void LogWindow::tell(const QString& line) {
    const auto sentence = reader_.read(line);
    if (!sentence) {
        return;
    }
    if (told_ == 0) {
        words_->clear(); // the note that nothing was told yet
    }
    QTextCursor cursor(words_->document());
    cursor.movePosition(QTextCursor::End);
    // What the recording showed stands in under the step of the job that found it.
    QTextBlockFormat block;
    // A step of the job starts at the left edge, with 6 pixels above it unless it is the first
    // sentence; a timed event is indented by 18 with no gap.
    block.setLeftMargin(sentence->time.isEmpty() ? 0 : 18);
    block.setTopMargin(sentence->time.isEmpty() && told_ > 0 ? 6 : 0);
    // A cleared document already holds one empty block. The first sentence formats and fills that
    // block, as inserting another would leave a blank line on top.
    if (told_ > 0) {
        cursor.insertBlock(block);
    } else {
        cursor.setBlockFormat(block);
    }
    ++told_;
    QTextCharFormat plain;
    plain.setForeground(QColor(TEXT));
    if (sentence->time.isEmpty()) {
        // A step of the job: a heading over what the recording showed.
        QTextCharFormat bold = plain;
        bold.setFontWeight(QFont::Bold);
        cursor.insertText(sentence->text, bold);
        return;
    }
    QTextCharFormat time = plain;
    time.setForeground(QColor(DISABLED_TEXT));
    cursor.insertText(sentence->time + "  ", time);
    cursor.insertText(sentence->text, plain);
}

void LogWindow::scroll_to_end() {
    scroll_area_to_end(text_);
    scroll_area_to_end(words_);
}

} // namespace velmora::app
