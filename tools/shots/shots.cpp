// velmora-shots: the README's pictures of the window, taken by the program itself: idle with a
// recording chosen, mid-run with its stage and time left, the review of the goals found, and
// the outcome of the real job.
//   velmora-shots --recording REC --out DIR [--icons DIR] [--lang CODE] [--size WxH]
// (QT_QPA_PLATFORM=offscreen works; under a real X server the review's player shows its picture
// on the screen, where a screenshot of the screen catches it)
#include "app/app.h"
#include "app/i18n.h"
#include "app/review_panel.h"
#include "app/rounded_button.h"
#include "app/rounded_dropdown.h"
#include "support/app_probe.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

bool save(QWidget& w, const QString& dir, const char* name) {
    QApplication::processEvents();
    const QString path = dir + "/" + name;
    const bool ok = w.grab().save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    using namespace velmora::app;
    QApplication qapp(argc, argv);
    QString recording;
    QString out;
    QString icons;
    QString lang = "en";
    QString size = "980x680";
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        (args[i] == "--recording" ? recording
         : args[i] == "--out"     ? out
         : args[i] == "--lang"    ? lang
         : args[i] == "--size"    ? size
                                  : icons) = args[i + 1];
    }
    if (recording.isEmpty() || out.isEmpty()) {
        std::fprintf(stderr, "usage: velmora-shots --recording REC --out DIR [--icons DIR]\n");
        return 2;
    }
    // The user's own settings and run folders stay out of it.
    QTemporaryDir home;
    qputenv("APPDATA", home.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CACHE_HOME");
    set_lang(lang.toStdString());

    App app(QDir(icons.isEmpty() ? QCoreApplication::applicationDirPath() : icons)
                .absolutePath()
                .toStdU16String());
    const QStringList wh = size.split('x');
    app.resize(wh.value(0).toInt() > 0 ? wh.value(0).toInt() : 980,
               wh.value(1).toInt() > 0 ? wh.value(1).toInt() : 680);
    app.show();
    app.take_recording(QFileInfo(recording).absoluteFilePath());
    app.form().out_dir.set(QDir::toNativeSeparators(home.path() + "/Highlights"));
    app.form().make_match_cut.set(true);
    app.form().review_goals.set(true);
    if (!AppProbe::dd_audio(app)->values().isEmpty()) {
        app.form().audio_mode.set(
            AppProbe::dd_audio(app)->values().back()); // the mix of all tracks
    }
    wait_until([] { return false; }, std::chrono::seconds(1)); // the recording's check
    bool ok = save(app, out, "window_idle.png");

    app.start();
    // Mid-run: once the estimate shows, in the longest stage.
    ok = wait_until(
             [&] {
                 // The stage, then "·" and the time left, in any language.
                 return AppProbe::lbl_progress(app)->text().contains(QChar(0x00B7)) &&
                        AppProbe::prog(app)->value() >= 30;
             },
             std::chrono::minutes(10)) &&
         save(app, out, "window_running.png") && ok;
    ok = wait_until([&] { return app.run_state() == RunState::reviewing; },
                    std::chrono::minutes(20)) &&
         ok;
    // The review with its thumbnails, then the export of the goals as found.
    ok = wait_until(
             [&] {
                 return AppProbe::review(app)->row_count() > 0 &&
                        !AppProbe::review(app)
                             ->thumbnail(AppProbe::review(app)->row_count() - 1)
                             ->pixmap()
                             .isNull();
             },
             std::chrono::minutes(1)) &&
         ok;
    // A goal picked and playing in the player.
    AppProbe::review(app)->select(AppProbe::review(app)->row_count() > 1 ? 1 : 0);
    wait_until([] { return false; }, std::chrono::seconds(3));
    ok = save(app, out, "window_review.png") && ok;
    wait_until([] { return false; }, std::chrono::seconds(4)); // for a screenshot of the screen
    AppProbe::review(app)->export_button()->on_click();
    ok = wait_until([&] { return !app.run_active(); }, std::chrono::minutes(20)) && ok;
    wait_until([] { return false; }, std::chrono::seconds(1));
    ok = save(app, out, "window_outcome.png") && ok;
    return ok && app.run_state() == RunState::done ? 0 : 1;
}
