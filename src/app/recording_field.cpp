#include "app/recording_field.h"

#include "app/audio_entries.h"
#include "app/field_help.h"
#include "app/form_rows.h"
#include "app/i18n.h"
#include "app/info_button.h"
#include "app/rounded_button.h"
#include "app/rounded_entry.h"
#include "app/theme.h"

#include "core/model/time_format.h"
#include "core/model/utf8_path.h"
#include "core/pipeline/job_checks.h"
#include "core/pipeline/session.h"
#include "core/tools/cancel.h"
#include "core/tools/locate.h"

#include <QCollator>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace velmora::app {

namespace fs = std::filesystem;

QStringList recordings_in_order(QStringList files) {
    // Recorders number the files of a split recording: part 10 comes after part 9. Names are
    // compared as a person reads them (digits by their value, case aside), the same in every
    // locale: English rules, as the C locale would compare bytes and ignore the numbers.
    QCollator names{QLocale(QLocale::English)};
    names.setNumericMode(true);
    names.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(files.begin(), files.end(), [&names](const QString& a, const QString& b) {
        return names.compare(QFileInfo(a).fileName(), QFileInfo(b).fileName()) < 0;
    });
    return files;
}

RecordingField::RecordingField(QWidget* parent, StringVar& path, fs::path app_dir, FieldHelp& help)
    : QWidget(parent), path_(path), app_dir_(std::move(app_dir)) {
    set_background(this, QColor(PANEL_BG));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    QWidget* w = nullptr;
    auto* h = panel_row(this, w, QMargins(12, 10, 12, 6));
    label_ = row_label(w, app::tr("label_video"));
    h->addWidget(label_);
    h->addSpacing(8);
    entry_ = new RoundedEntry(w, &path_, 62, 34, 12, QColor(PANEL_BG));
    h->addWidget(entry_, 1);
    h->addSpacing(6);
    browse_ = new RoundedButton(
        w, app::tr("browse"), [this] { pick(); }, 110, 34, 12, QColor(PANEL_BG));
    h->addWidget(browse_);
    h->addSpacing(6);
    info_ = new InfoButton(w, app::tr("tip_video"), 18, QColor(PANEL_BG));
    label_->setProperty(TEXT_KEY_PROPERTY, QStringLiteral("label_video"));
    browse_->setProperty(TEXT_KEY_PROPERTY, QStringLiteral("browse"));
    info_->setProperty(HELP_KEY_PROPERTY, QStringLiteral("video"));
    help.add(entry_->entry(), info_);
    help.add(browse_, info_);
    h->addWidget(info_);
    rows->addWidget(w);

    // Under the field, past the row label.
    const int left =
        12 + QFontMetrics(ui_font(10, true)).horizontalAdvance('0') * ROW_LABEL_CHARS + 8;
    // One line kept for the check's answer or the session's summary (never both): the rows
    // below stay where they are when either comes or goes.
    QWidget* row = nullptr;
    h = panel_row(this, row, QMargins(left, 0, 12, 2));
    flag_ = new QLabel(row);
    flag_->setFont(ui_font(10, true));
    flag_->setStyleSheet(QString("color: %1;").arg(FOCUS_RING));
    flag_->setWordWrap(true);
    h->addWidget(flag_, 1);
    flag_->hide();
    session_ = new QLabel(row);
    session_->setFont(ui_font(10, false));
    session_->setStyleSheet(QString("color: %1;").arg(TEXT));
    h->addWidget(session_, 1);
    session_->hide();
    flag_->setText(QStringLiteral("0"));
    row->setMinimumHeight(flag_->heightForWidth(400) + 2);
    flag_->clear();
    rows->addWidget(row);

    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(400);
    connect(timer_, &QTimer::timeout, this, [this] { check(); });
    connect(&path_, &BoundVar::changed, this, [this] { timer_->start(); });
}

RecordingField::~RecordingField() {
    probes_.cancel(); // a check still probing ends with its ffprobe
}

void RecordingField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        label_->setText(app::tr("label_video"));
        browse_->set_text(app::tr("browse"));
        info_->set_text(app::tr("tip_video"));
    }
    QWidget::changeEvent(event);
}

void RecordingField::pick() {
    // Several files at once: a recording that the recorder split.
    const QStringList files =
        QFileDialog::getOpenFileNames(window(), QString(), QString(), video_file_filter());
    if (!files.isEmpty()) {
        take(files);
    }
}

void RecordingField::take(const QStringList& chosen) {
    if (chosen.isEmpty()) {
        return;
    }
    const QStringList files = recordings_in_order(chosen);
    next_parts_.clear();
    for (qsizetype k = 1; k < files.size(); ++k) {
        next_parts_.push_back(QDir::toNativeSeparators(files[k]).toStdString());
    }
    first_ = QDir::toNativeSeparators(files.front());
    path_.set(first_);
    emit taken();
    check();
}

std::vector<std::string> RecordingField::next_parts() const {
    // A path typed over the chosen files is a recording of its own.
    return path_.get().trimmed() == first_ ? next_parts_ : std::vector<std::string>{};
}

bool RecordingField::checked() const {
    return !timer_->isActive() && answered_ == generation_;
}

void RecordingField::show_flag(const QString& text) {
    flag_->setText(text);
    flag_->setVisible(!text.isEmpty());
}

void RecordingField::show_session_summary(const QString& text) {
    session_->setText(text);
    session_->setVisible(!text.isEmpty());
}

void RecordingField::check() {
    timer_->stop();
    const int generation = ++generation_;
    answered_ = generation; // answered here, unless the probe has to answer
    const std::string input = path_.get().trimmed().toStdString();
    show_session_summary({});
    if (input.empty()) {
        show_flag({});
        return;
    }
    const fs::path path = from_utf8(input);
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        show_flag(app::tr("flag_missing"));
        return;
    }
    if (fs::is_directory(path, ec)) {
        show_flag(app::tr("flag_folder"));
        return;
    }
    std::vector<fs::path> files{path};
    for (const auto& part : next_parts()) {
        files.push_back(from_utf8(part));
    }
    const auto ffprobe = tools::resolve_ffprobe(app_dir_);
    if (!ffprobe) {
        show_flag({}); // the job says that ffmpeg is missing
        emit usable(files);
        return;
    }
    // ffprobe may take long on a slow drive: the window goes on meanwhile.
    answered_ = generation - 1;
    probes_.start([field = this, generation, ffprobe = *ffprobe,
                   files](const BackgroundWork::Post& post) {
        QString problem;
        QString summary;
        // The recording's sound, for the audio list (its labels are made on the GUI thread).
        std::optional<std::vector<tools::AudioStreamInfo>> tracks;
        try {
            if (files.size() == 1) {
                const auto facts = pipeline::probe_recording(ffprobe, files.front());
                tracks = facts.audio;
                pipeline::check_recording(facts, to_utf8(files.front().filename()));
            } else {
                const auto session = pipeline::inspect_session(ffprobe, files);
                tracks = session.facts.audio;
                summary = app::tr("session_files", {QString::number(files.size()),
                                                    QString::fromStdString(model::fmt_duration(
                                                        session.facts.duration.value_or(0.0)))});
            }
        } catch (const tools::Cancelled&) {
            throw; // a newer check, or the window closing
        } catch (const std::exception& e) {
            problem = QString::fromStdString(e.what());
        }
        post([field, generation, problem, summary, tracks, files] {
            if (generation != field->generation_) {
                return;
            }
            field->answered_ = generation;
            field->show_flag(problem);
            if (problem.isEmpty()) {
                emit field->usable(files);
            }
            field->show_session_summary(problem.isEmpty() ? summary : QString());
            if (tracks) {
                emit field->audio_found(audio_entry_labels(*tracks));
            }
        });
    });
}

} // namespace velmora::app
