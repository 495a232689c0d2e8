/*
 * Tells how a job ended and offers what can be done next: open the folder, play the video, export
 * again. At most one outcome is held at a time, because each show method calls clear() before it
 * stores its own. render() then derives the text, the button targets and the visibility of the
 * parts from that stored state, so it can run again after a language change or a failed opening.
 * The panel hides itself while there is nothing to tell.
 */
#include "app/outcome_panel.h"

#include "app/i18n.h"
#include "app/rounded_button.h"
#include "app/theme.h"

#include "core/model/utf8_path.h"
#include "core/pipeline/highlights_index.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

// Goes through UTF-8 so that names outside the system's narrow code page survive on Windows.
QString text_of(const fs::path& p) {
    return QString::fromStdString(to_utf8(p));
}

// Gives the translation key of a general reason, or null for kinds that have none; render() then
// shows only the failure's own message. A kind added to the enum without a case here also ends at
// null.
const char* reason_key(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::tool_missing:
        return "reason_tool_missing";
    case ErrorKind::bad_recording:
        return "reason_bad_recording";
    case ErrorKind::output_folder:
        return "reason_output_folder";
    case ErrorKind::disk_full:
        return "reason_disk_full";
    case ErrorKind::cancelled:
    case ErrorKind::other:
        break;
    }
    return nullptr;
}

} // namespace

OutcomePanel::OutcomePanel(QWidget* parent, Opener open, std::function<void()> export_again)
    : QWidget(parent), open_url_(std::move(open)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    text_ = new QLabel(this);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setFont(ui_font(10, false));
    text_->setStyleSheet(text_colour_style());
    col->addWidget(text_);
    auto* buttons = new QHBoxLayout();
    // The buttons read their target when pressed, so render() can change folder_ and highlights_
    // without connecting anything anew.
    open_ = new RoundedButton(
        this, {}, [this] { open_path(folder_, "open_failed_folder"); }, 150, 30, 12);
    play_ = new RoundedButton(
        this, {}, [this] { open_path(highlights_, "open_failed_video"); }, 120, 30, 12);
    again_ = new RoundedButton(this, {}, std::move(export_again), 170, 30, 12);
    buttons->addWidget(open_);
    buttons->addSpacing(10);
    buttons->addWidget(play_);
    buttons->addSpacing(10);
    buttons->addWidget(again_);
    buttons->addStretch();
    col->addLayout(buttons);
    note_ = new QLabel(this);
    note_->setWordWrap(true);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse); // the path, to copy
    note_->setFont(ui_font(10, false));
    note_->setStyleSheet(text_colour_style());
    col->addWidget(note_);
    picture_ = new QLabel(this);
    col->addWidget(picture_);
    // Runs last because it renders, which touches the labels and buttons made above. It leaves the
    // new panel hidden.
    clear();
}

void OutcomePanel::show_success(const pipeline::JobResult& result) {
    clear();
    success_ = result;
    render();
}

// An empty `run_dir` means that no folder was kept: the line about it and the folder button are
// then left out.
void OutcomePanel::show_failure(const std::string& message, ErrorKind kind,
                                const fs::path& run_dir) {
    clear();
    failure_ = Failure{message, kind, run_dir, {}};
    render();
}

// A recording turned down has no run folder, so that field stays empty and the folder button stays
// hidden. The recording's path is what makes render() choose the "refused" heading over the
// "failed" one.
void OutcomePanel::show_refused(const std::string& message, ErrorKind kind,
                                const fs::path& recording) {
    clear();
    failure_ = Failure{message, kind, {}, recording};
    render();
}

void OutcomePanel::show_cancelled() {
    clear();
    cancelled_ = true;
    render();
}

void OutcomePanel::open_path(const fs::path& path, const char* failed_key) {
    if (open_url_(QUrl::fromLocalFile(text_of(path)))) {
        return;
    }
    // Keeps the key and the path rather than the finished sentence, so that render() can word the
    // note in the language current by then. Only the pointer to the key is passed along, which is
    // why callers hand in literals.
    unopened_ = {failed_key, path};
    render();
}

void OutcomePanel::clear() {
    unopened_.reset();
    success_.reset();
    failure_.reset();
    cancelled_ = false;
    // These two must be emptied here: render() sets them when the outcome has a target but never
    // resets them, so a cancelled job would otherwise still offer the previous job's folder and
    // video.
    folder_.clear();
    highlights_.clear();
    render();
}

void OutcomePanel::retranslate() {
    if (failure_) {
        // Its reason was written in the old language and cannot be said again in the new.
        clear();
        return;
    }
    render();
}

// Switches the picture alone, without rebuilding the text. Without a successful outcome the choice
// is just remembered for the next one.
void OutcomePanel::show_picture_too(bool shown) {
    picture_shown_ = shown;
    show_picture();
}

void OutcomePanel::show_picture() {
    QPixmap picture;
    if (success_ && picture_shown_) {
        for (const auto& f : success_->delivered) {
            if (f.filename() == pipeline::SESSION_PICTURE_NAME) {
                // A file that is gone or unreadable leaves the pixmap null, and the label is then
                // hidden instead of standing empty.
                picture.load(text_of(f));
            }
        }
    }
    if (!picture.isNull()) {
        // Shrinks wide pictures and never enlarges small ones: 1880 x 1000 becomes 940 x 500,
        // while one 600 wide keeps its size.
        picture_->setPixmap(
            picture.scaledToWidth(std::min(picture.width(), 940), Qt::SmoothTransformation));
    } else {
        picture_->clear();
    }
    picture_->setVisible(!picture.isNull());
}

void OutcomePanel::render() {
    open_->set_text(app::tr("open_folder"));
    play_->set_text(app::tr("play"));
    QStringList lines;
    if (success_) {
        lines << app::tr("outcome_goals", {QString::number(success_->goals_found),
                                           QString::number(success_->goals_cut)});
        for (const auto& n : success_->goals_not_cut) {
            lines << QString::fromStdString(n.why);
        }
        if (success_->delivered.empty()) {
            lines << app::tr("outcome_nothing");
        } else {
            lines << app::tr("outcome_delivered");
            for (const auto& f : success_->delivered) {
                lines << "  " + text_of(f.filename());
                // The play button depends on this exact file name; a delivery without such a file
                // keeps it hidden.
                if (f.filename() == "highlights.mp4") {
                    highlights_ = f;
                }
            }
            // The button opens the folder of the first delivered file. With nothing delivered
            // folder_ stays empty, even if the run folder was kept and is named below.
            folder_ = success_->delivered.front().parent_path();
        }
        if (success_->run_dir_kept) {
            lines << app::tr("outcome_run_kept", {text_of(success_->run_dir)});
        }
    } else if (failure_) {
        // Only the file name of a refused recording is shown, not its whole path.
        lines << (failure_->refused_recording.empty()
                      ? app::tr("outcome_failed")
                      : app::tr("outcome_refused",
                                {text_of(failure_->refused_recording.filename())}));
        if (const char* key = reason_key(failure_->kind)) {
            lines << app::tr(key);
        }
        lines << QString::fromStdString(failure_->message);
        if (!failure_->run_dir.empty()) {
            lines << app::tr("outcome_run_kept", {text_of(failure_->run_dir)});
            folder_ = failure_->run_dir;
        }
    } else if (cancelled_) {
        lines << app::tr("outcome_cancelled");
    }
    note_->setText(unopened_ ? app::tr(unopened_->first, {text_of(unopened_->second)}) : QString());
    note_->setVisible(unopened_.has_value());
    text_->setText(lines.join('\n'));
    // No outcome gives no lines, and the whole panel disappears, together with its buttons and
    // note.
    setVisible(!lines.isEmpty());
    open_->setVisible(!folder_.empty());
    play_->setVisible(!highlights_.empty());
    again_->set_text(app::tr("export_again"));
    // Depends on the goals in the result, not on delivered files, so exporting again is also
    // offered when goals are there but nothing was delivered.
    again_->setVisible(success_ && !success_->goals.empty());
    show_picture();
}

} // namespace velmora::app
