// Run control of the window: one job at a time on a background thread, its run folder with
// "events.log", the log lines since start-up, the run state, and the line of stage, time
// taken and time left. What the job's thread reports comes back on the GUI thread as signals,
// for the window to show.
#pragma once

#include "core/model/error.h"
#include "core/model/stage.h"
#include "core/model/time_left.h"
#include "core/pipeline/job.h"
#include "core/tools/cancel.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class QTimer;

namespace velmora::app {

class GuiPoster;

// What the status line shows: the text of status_ready or status_running in the current
// language, or the fixed "Done." / "Error.".
enum class RunState { idle, running, done, failed, cancelled, reviewing };

class RunControl : public QObject {
    Q_OBJECT
public:
    explicit RunControl(QObject* parent = nullptr);
    // Cancels a running job and waits a while for its thread.
    ~RunControl() override;

    // A new run folder named by the clock, with its "events.log" (neither when the folder
    // cannot be made: the run then logs to the window only).
    void open_run_log();
    // Runs the job on a background thread; the run state is `running` from now on. A
    // `form_error` (a field that is no number) fails the run with that message.
    void start(pipeline::JobParams params, std::optional<std::string> form_error = std::nullopt);
    void cancel();
    // True while a job's thread has not finished.
    bool active() const;
    // Cancels a running job (its child processes are killed) and waits up to `bound` for its
    // thread to end.
    void stop(std::chrono::milliseconds bound);

    // Any thread: a line for the log, the fraction done, the state. They take effect on the
    // GUI thread, in the order given.
    void log(const QString& line);
    void set_progress(double fraction);
    void set_state(RunState state);

    RunState state() const { return state_; }
    const QStringList& log_lines() const { return log_lines_; }
    const std::string& session_id() const { return session_id_; }
    // The run folder of the latest job; empty when it could not be made.
    const std::filesystem::path& run_dir() const { return run_dir_; }
    const std::optional<std::filesystem::path>& log_path() const { return log_path_; }
    // "Cutting goal 3 of 12  ·  0:42 taken  ·  3:12 left" while a job runs; empty otherwise.
    QString progress_line() const;

signals:
    void line_logged(const QString& line);
    void state_changed(RunState state);
    // While a job runs the bar follows its time (model::JobProgress): at each of its reports
    // and each second.
    void progress_changed(int percent);
    // Each second while a job runs, and at each new stage.
    void progress_line_changed(const QString& text);
    // The job stopped after its analysis, for a review.
    void analysed(const pipeline::JobResult& result);
    void succeeded(const pipeline::JobResult& result);
    // `kept`: the run folder where the job's files still lie, if any.
    void failed(const QString& message, ErrorKind kind, const std::filesystem::path& kept);
    // The job's checks refused it before any work; its run folder is gone.
    void refused(const QString& message, ErrorKind kind, const std::filesystem::path& recording);
    void cancelled();
    // The job's thread is done; after the outcome above.
    void finished();

private:
    // One job's thread and what stops it.
    struct Run {
        std::shared_ptr<tools::CancelFlag> cancel = std::make_shared<tools::CancelFlag>();
        std::future<void> done;
        std::thread thread;
    };
    struct Context;

    static std::thread run_job(Context ctx, std::future<void>& done);
    void apply_state(RunState state);
    void apply_progress(double fraction);
    void apply_stage(const model::Stage& stage);
    void apply_work(const model::Work& work);
    void show_bar();
    void append_line(const QString& line);
    void tick();
    double run_seconds() const;

    std::shared_ptr<GuiPoster> poster_;
    std::unique_ptr<Run> run_;
    RunState state_ = RunState::idle;

    QStringList log_lines_;
    std::shared_ptr<std::mutex> log_lock_ = std::make_shared<std::mutex>();
    std::optional<std::filesystem::path> log_path_;
    std::string session_id_;
    std::filesystem::path run_dir_;

    QTimer* clock_ = nullptr; // moves the times between reports
    std::chrono::steady_clock::time_point started_;
    std::optional<model::Stage> stage_;
    model::JobProgress progress_; // the bar and the time left of the running job
    int shown_percent_ = -1;
};

} // namespace velmora::app
