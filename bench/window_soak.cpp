// A day of jobs in one window: runs short jobs one after another through the window's own
// Start (every fifth cancelled at once) and prints, after each, what the process holds: open
// file descriptors, threads, child processes, run folders left and resident memory. All must
// stay flat; the last line compares the end with the state after the warm-up jobs.
//
//   window_soak [JOBS]   (default 50; Linux, offscreen)
#include "app/app.h"
#include "app/rounded_button.h"
#include "core/pipeline/user_folders.h"
#include "support/media.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using velmora::app::App;
using velmora::app::RunState;

namespace {

struct Held {
    long fds = 0;
    long threads = 0;
    long children = 0;
    long run_folders = 0;
    long rss_kib = 0;
};

long entries(const fs::path& dir) {
    std::error_code ec;
    long n = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        ++n;
    }
    return n;
}

long rss_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

Held held(const fs::path& work_root) {
    return {entries("/proc/self/fd"), entries("/proc/self/task"),
            static_cast<long>(velmora::testing::child_pids().size()), entries(work_root),
            rss_kib()};
}

bool run(const std::vector<std::string>& argv) {
    std::string cmd;
    for (const auto& a : argv) {
        cmd += "'" + a + "' ";
    }
    return std::system((cmd + ">/dev/null 2>&1").c_str()) == 0;
}

void pump_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

int main(int argc, char** argv) {
    const int jobs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const fs::path root =
        fs::temp_directory_path() / ("velmora-soak-" + std::to_string(::getpid()));
    fs::create_directories(root / "home");
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "app");
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME"); // the settings and analyses follow HOME
    ::unsetenv("XDG_CACHE_HOME");
    ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path work_root = root / "tmp" / "Velmora" / "work";

    // Short recordings with a score display's corner and sound, and an intro, so that every
    // job analyses, cuts and delivers.
    constexpr int RECORDINGS = 5;
    for (int i = 0; i < RECORDINGS; ++i) {
        const std::string colour = "0x" + std::to_string(20 + 10 * i) + "4060";
        if (!run({"ffmpeg",    "-v",
                  "error",     "-y",
                  "-f",        "lavfi",
                  "-i",        "color=c=" + colour + ":size=1920x1080:rate=5:duration=6",
                  "-f",        "lavfi",
                  "-i",        "sine=frequency=440:duration=6",
                  "-c:v",      "libx264",
                  "-preset",   "ultrafast",
                  "-pix_fmt",  "yuv420p",
                  "-c:a",      "aac",
                  "-shortest", (root / ("rec" + std::to_string(i) + ".mp4")).string()})) {
            std::fprintf(stderr, "window_soak: ffmpeg could not make the recordings\n");
            return 1;
        }
    }
    run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         "color=c=blue:size=320x180:rate=5:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
         (root / "intro.mp4").string()});

    QApplication qapp(argc, argv);
    Held warm{};
    Held last{};
    {
        App app(root / "app");
        app.show();
        app.form().intro_path.set(QString::fromStdString((root / "intro.mp4").string()));
        // Any question the window asks is answered yes.
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->accept();
            }
        });
        answer.start();

        std::printf("%4s %-9s %6s %7s %8s %11s %9s %7s\n", "job", "how", "fds", "threads",
                    "children", "run folders", "RSS MiB", "time s");
        for (int k = 1; k <= jobs; ++k) {
            // The kept analyses would spare every later job its analysis.
            std::error_code ec;
            if (const auto analyses = velmora::pipeline::analyses_folder()) {
                fs::remove_all(*analyses, ec);
            }
            const fs::path rec = root / ("rec" + std::to_string(k % RECORDINGS) + ".mp4");
            app.form().in_path.set(QString::fromStdString(rec.string()));
            app.form().out_dir.set(QString::fromStdString((root / "out").string()));
            const bool cancel = k % 5 == 0;
            const auto t0 = std::chrono::steady_clock::now();
            app.start();
            if (cancel) {
                pump_until([&] { return app.run_active(); }, std::chrono::seconds(10));
                app.cancel_run();
            }
            pump_until([&] { return !app.run_active() && app.run_state() != RunState::running; },
                       std::chrono::seconds(300));
            // Posted answers and finished threads settle, and the check of the recording field,
            // which may start its ffprobe late after a quick job, ends.
            pump_until([] { return false; }, std::chrono::seconds(1));
            pump_until([] { return velmora::testing::child_pids().empty(); },
                       std::chrono::seconds(5));
            const double took =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            last = held(work_root);
            if (k == 5) {
                warm = last;
            }
            std::printf("%4d %-9s %6ld %7ld %8ld %11ld %9.1f %7.1f\n", k,
                        cancel                              ? "cancelled"
                        : app.run_state() == RunState::done ? "done"
                                                            : "failed",
                        last.fds, last.threads, last.children, last.run_folders,
                        last.rss_kib / 1024.0, took);
            std::fflush(stdout);
        }
    }
    if (jobs >= 5) {
        std::printf("after job 5 -> after job %d: fds %+ld, threads %+ld, children %ld, run "
                    "folders %+ld, RSS x%.2f\n",
                    jobs, last.fds - warm.fds, last.threads - warm.threads, last.children,
                    last.run_folders - warm.run_folders,
                    warm.rss_kib > 0 ? static_cast<double>(last.rss_kib) / warm.rss_kib : 0.0);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    const bool flat = jobs < 5 || (last.fds <= warm.fds && last.threads <= warm.threads &&
                                   last.children == 0 && last.run_folders <= warm.run_folders);
    return flat ? 0 : 1;
}
