// The main window under test: a fresh settings folder, temporary folder and application
// folder per test, a window built in it, and ways to wait for posted actions and to catch
// the modal boxes and dialogs the window opens.
#pragma once

#include "app/app.h"
#include "app/i18n.h"

#include "core/tools/process.h"

#include "support/app_probe.h"
#include "support/media.h"

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace velmora::app {

namespace testing_support {

namespace fs = std::filesystem;

inline void process_events_for(std::chrono::milliseconds ms) {
    const auto end = std::chrono::steady_clock::now() + ms;
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs the GUI event loop until `pred` holds or `timeout` passes; returns `pred()`.
inline bool wait_until(const std::function<bool()>& pred,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Handles the next modal dialog of type T while something below runs a modal loop.
template <class T> class ModalCatcher {
public:
    explicit ModalCatcher(std::function<void(T*)> handle) : handle_(std::move(handle)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
                timer_.stop();
                ++seen_;
                handle_(dialog);
            }
        });
        timer_.start();
    }
    int seen() const { return seen_; }

private:
    std::function<void(T*)> handle_;
    QTimer timer_;
    int seen_ = 0;
};

// Types a path into an open file dialog and accepts it, as a user would.
inline void type_and_accept(QFileDialog* d, const QString& path) {
    // selectFile() leaves the name field alone while it has the focus.
    d->findChild<QLineEdit*>("fileNameEdit")->setText(path);
    QMetaObject::invokeMethod(d, "accept");
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"APPDATA", "LOCALAPPDATA", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                 "HOME", "TMPDIR", "PATH"}) {
            saved_.push_back({name, qEnvironmentVariableIsSet(name)
                                        ? std::optional<QByteArray>(qgetenv(name))
                                        : std::nullopt});
        }
        fs::create_directories(dir_.path() / "tmp");
        fs::create_directories(app_dir());
        // The settings, the stored analyses and the videos folder all follow the home folder.
        for (const char* name : {"APPDATA", "LOCALAPPDATA", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            qunsetenv(name);
        }
        set_env("HOME", home());
        // Run folders go under the temporary folder: keep them inside this test's folder.
        set_env("TMPDIR", dir_.path() / "tmp");
        set_lang("en");
    }

    void TearDown() override {
        app_.reset();
        QApplication::processEvents();
        for (const auto& [name, value] : saved_) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
        set_lang("en");
    }

    static void set_env(const char* name, const fs::path& value) {
        qputenv(name, QByteArray::fromStdString(value.string()));
    }

    fs::path home() const { return dir_.path() / "home"; }
    fs::path settings_file() const {
        return home() / ".config" / "OrdaneGroup" / "Velmora" / "settings.json";
    }
    fs::path app_dir() const { return dir_.path() / "appdir"; }
    fs::path work_root() const { return dir_.path() / "tmp" / "Velmora" / "work"; }

    // A short synthetic match (one goal of the user's team in each half and one of the
    // opponent), rendered into this test's folder as session.mp4.
    fs::path short_match() const {
        const fs::path session = dir_.path() / "session.mp4";
        tools::run_checked(
            {VELMORA_SYNTH_PATH, "--scenario",
             (velmora::testing::source_dir() / "tests/app/scenarios/short_match.json").string(),
             "--out", session.string(), "--quiet"});
        return session;
    }

    // Puts the shipped icons into the application folder.
    void ship_icons() const {
        const fs::path assets = velmora::testing::source_dir() / "assets";
        fs::copy_file(assets / "app_icon.png", app_dir() / "app_icon.png",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(assets / "app_icon.ico", app_dir() / "app_icon.ico",
                      fs::copy_options::overwrite_existing);
    }

    App& make_app() {
        app_ = std::make_unique<App>(app_dir());
        app_->set_url_opener([this](const QUrl& url) {
            opened_.push_back(url);
            return true;
        });
        app_->show();
        QApplication::processEvents();
        return *app_;
    }

    QString log_text() const { return AppProbe::log_lines(*app_).join('\n'); }

    velmora::testing::TempDir dir_{"velmora-window"};
    std::unique_ptr<App> app_;
    std::vector<QUrl> opened_;
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

} // namespace testing_support
} // namespace velmora::app
