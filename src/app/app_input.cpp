// The recording field of the main window: what a dropped file does, Enter in the form, and
// the check that tells at once (not after an hour of analysis) what is wrong with a recording.
#include "app/app.h"

#include "app/gui_post.h"
#include "app/i18n.h"

#include "core/model/utf8_path.h"
#include "core/pipeline/job_checks.h"
#include "core/tools/cancel.h"
#include "core/tools/locate.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTimer>

#include <thread>

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

// The local file a drag carries, if it carries exactly one.
QString dropped_file(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls() || mime->urls().size() != 1) {
        return {};
    }
    const QUrl url = mime->urls().front();
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile() ? url.toLocalFile()
                                                                      : QString();
}

} // namespace

void App::take_recording(const QString& path) {
    in_path.set(QDir::toNativeSeparators(path));
    if (out_dir.get().trimmed().isEmpty()) {
        out_dir.set(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    }
    refresh_audio_streams();
    check_input();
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
    if (!dropped_file(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void App::dropEvent(QDropEvent* event) {
    const QString file = dropped_file(event->mimeData());
    if (file.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    take_recording(file);
}

void App::show_input_flag(const QString& text) {
    lbl_input_flag->setText(text);
    lbl_input_flag->setVisible(!text.isEmpty());
}

void App::check_input() {
    input_check_timer_->stop();
    const int generation = ++input_check_gen_;
    const std::string input = in_path.get().trimmed().toStdString();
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
    const auto ffprobe = tools::resolve_ffprobe(app_dir_);
    if (!ffprobe) {
        show_input_flag({}); // the job says that ffmpeg is missing
        return;
    }
    // ffprobe may take long on a slow drive: the window goes on meanwhile.
    std::thread([poster = poster_, app = this, generation, cancel = probe_cancel_,
                 ffprobe = *ffprobe, path] {
        const tools::CancelScope scope(cancel.get());
        QString problem;
        try {
            const auto facts = pipeline::probe_recording(ffprobe, path);
            pipeline::check_recording(facts, to_utf8(path.filename()));
        } catch (const tools::Cancelled&) {
            return; // the window is closing
        } catch (const std::exception& e) {
            problem = QString::fromStdString(e.what());
        }
        poster->post([app, generation, problem] {
            if (generation == app->input_check_gen_) {
                app->show_input_flag(problem);
            }
        });
    }).detach();
}

} // namespace velmora::app
