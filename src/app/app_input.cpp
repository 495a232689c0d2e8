// The recording field of the main window: what a dropped file does, Enter in the form, and
// the check that tells at once (not after an hour of analysis) what is wrong with a recording.
#include "app/app.h"

#include "app/audio_entries.h"
#include "app/gui_post.h"
#include "app/i18n.h"
#include "app/rounded_dropdown.h"

#include "core/model/time_format.h"
#include "core/model/utf8_path.h"
#include "core/pipeline/job_checks.h"
#include "core/pipeline/session.h"
#include "core/tools/cancel.h"
#include "core/tools/locate.h"

#include <QCollator>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <thread>

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

// The local files a drag carries; none when any of them is no file (a folder, a web link).
QStringList dropped_files(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls() || mime->urls().isEmpty()) {
        return {};
    }
    QStringList files;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile()) {
            return {};
        }
        files << url.toLocalFile();
    }
    return files;
}

} // namespace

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

void App::take_recording(const QString& path) {
    take_recordings({path});
}

void App::take_recordings(const QStringList& chosen) {
    if (chosen.isEmpty()) {
        return;
    }
    const QStringList files = recordings_in_order(chosen);
    next_parts_.clear();
    for (qsizetype k = 1; k < files.size(); ++k) {
        next_parts_.push_back(QDir::toNativeSeparators(files[k]).toStdString());
    }
    session_first_ = QDir::toNativeSeparators(files.front());
    in_path.set(session_first_);
    // The output folder moves once the check has found the files usable.
    refresh_audio_streams();
    check_input();
}

std::vector<std::string> App::session_next_parts() const {
    // A path typed over the chosen files is a recording of its own.
    return in_path.get().trimmed() == session_first_ ? next_parts_ : std::vector<std::string>{};
}

void App::keyPressEvent(QKeyEvent* event) {
    // Enter anywhere in the form (text and number fields pass it on) starts the job.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        start();
        return;
    }
    QWidget::keyPressEvent(event);
}

void App::dragEnterEvent(QDragEnterEvent* event) {
    if (!dropped_files(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void App::dropEvent(QDropEvent* event) {
    const QStringList files = dropped_files(event->mimeData());
    if (files.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    take_recordings(files);
}

void App::show_input_flag(const QString& text) {
    lbl_input_flag->setText(text);
    lbl_input_flag->setVisible(!text.isEmpty());
}

void App::follow_recording(const std::vector<fs::path>& files) {
    if (files.empty() || output_set_by_hand()) {
        return;
    }
    const QString folder = QFileInfo(QString::fromStdString(to_utf8(files.front()))).absolutePath();
    offer_output_folder(QDir::toNativeSeparators(folder));
}

void App::show_session_summary(const QString& text) {
    lbl_session->setText(text);
    lbl_session->setVisible(!text.isEmpty());
}

void App::check_input() {
    input_check_timer_->stop();
    const int generation = ++input_check_gen_;
    input_check_answered_ = generation; // answered here, unless the probe has to answer
    const std::string input = in_path.get().trimmed().toStdString();
    show_session_summary({});
    if (input.empty()) {
        show_input_flag({});
        return;
    }
    const fs::path path = from_utf8(input);
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        show_input_flag(app::tr("flag_missing"));
        return;
    }
    if (fs::is_directory(path, ec)) {
        show_input_flag(app::tr("flag_folder"));
        return;
    }
    std::vector<fs::path> files{path};
    for (const auto& part : session_next_parts()) {
        files.push_back(from_utf8(part));
    }
    const auto ffprobe = tools::resolve_ffprobe(app_dir_);
    if (!ffprobe) {
        show_input_flag({}); // the job says that ffmpeg is missing
        follow_recording(files);
        return;
    }
    // ffprobe may take long on a slow drive: the window goes on meanwhile.
    input_check_answered_ = generation - 1;
    probes_.start([app = this, generation, ffprobe = *ffprobe,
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
        post([app, generation, problem, summary, tracks, files] {
            if (generation != app->input_check_gen_) {
                return;
            }
            app->input_check_answered_ = generation;
            app->show_input_flag(problem);
            if (problem.isEmpty()) {
                app->follow_recording(files);
            }
            app->show_session_summary(problem.isEmpty() ? summary : QString());
            // A typed or pasted path fills the list as Browse does; a list that is already
            // right keeps the user's choice.
            if (const auto labels =
                    tracks ? std::optional(audio_entry_labels(*tracks)) : std::nullopt;
                labels && *labels != app->dd_audio->values()) {
                app->dd_audio->set_values(*labels);
            }
        });
    });
}

} // namespace velmora::app
