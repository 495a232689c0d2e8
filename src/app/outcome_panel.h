// What the last job did, said in the interface language below the action row: on success the
// goals and the delivered files, with buttons that open the folder and play the highlights;
// on failure the reason and where the run folder was kept.
#pragma once

#include "core/model/error.h"
#include "core/pipeline/job.h"

#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace velmora::app {

class RoundedButton;

class OutcomePanel : public QWidget {
    Q_OBJECT
public:
    using Opener = std::function<bool(const QUrl&)>; // false: nothing could open it

    // `export_again` runs from the "Export again" button, shown after a job with goals.
    OutcomePanel(QWidget* parent, Opener open, std::function<void()> export_again = {});

    void show_success(const pipeline::JobResult& result);
    // `run_dir` is where the failed job's files stay, or empty.
    void show_failure(const std::string& message, ErrorKind kind,
                      const std::filesystem::path& run_dir);
    // A start refused by the job's checks, for `recording`: nothing was kept.
    void show_refused(const std::string& message, ErrorKind kind,
                      const std::filesystem::path& recording);
    void show_cancelled();
    void clear();
    // Says the last outcome again in the current language.
    void retranslate();
    // Whether the session picture shows under the outcome (not beside a review that shows it).
    void show_picture_too(bool shown);

    QLabel* text_label() const { return text_; }
    RoundedButton* open_button() const { return open_; }
    RoundedButton* play_button() const { return play_; }
    RoundedButton* again_button() const { return again_; }
    // What could not be opened, under the buttons so that they stay under the pointer.
    QLabel* note_label() const { return note_; }
    QLabel* picture() const { return picture_; } // session.png of the last job, if delivered

private:
    void render();
    void open_path(const std::filesystem::path& path, const char* failed_key);
    void show_picture();

    struct Failure {
        std::string message;
        ErrorKind kind;
        std::filesystem::path run_dir;
        std::filesystem::path refused_recording; // set for a refused start
    };
    std::optional<pipeline::JobResult> success_;
    std::optional<Failure> failure_;
    bool cancelled_ = false;
    bool picture_shown_ = true;
    std::filesystem::path folder_;
    std::filesystem::path highlights_;
    // What could not be opened, said with its path until the next outcome.
    std::optional<std::pair<const char*, std::filesystem::path>> unopened_;

    Opener open_url_;
    QLabel* text_ = nullptr;
    RoundedButton* open_ = nullptr;
    RoundedButton* play_ = nullptr;
    RoundedButton* again_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* picture_ = nullptr;
};

} // namespace velmora::app
