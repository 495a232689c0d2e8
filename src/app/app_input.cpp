// The main window's input: what a dropped file does, Enter in the form, and where the
// recording field's answers lead (the output folder follows a usable recording).
#include "app/app.h"

#include "core/model/utf8_path.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>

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

void App::take_recording(const QString& path) {
    take_recordings({path});
}

void App::take_recordings(const QStringList& files) {
    // The output folder moves once the check has found the files usable.
    form_->recording()->take(files);
}

std::vector<std::string> App::session_next_parts() const {
    return form_->recording()->next_parts();
}

void App::check_input() {
    form_->recording()->check();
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

} // namespace velmora::app
