/*
 * Runs a job on a background thread and turns its reports into signals on the GUI thread.
 * open_run_log() must come before start(), because start() copies the log path into the Context
 * that the thread owns. The thread changes no run state itself: it posts small actions through the
 * shared GuiPoster, and these call the apply_ methods or emit an outcome, in the order they were
 * posted. A one-second timer refreshes the bar and the progress line between reports. The future
 * of a Run tells whether its thread has finished, and both start() and stop() rely on it before
 * joining.
 */
#include "app/run_control.h"

#include "app/gui_post.h"
#include "app/i18n.h"

#include "core/model/time_format.h"
#include "core/model/utf8_path.h"
#include "core/pipeline/workdir.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace velmora::app {

namespace fs = std::filesystem;

// Everything the job's thread needs; it holds no widget, and its pointer to the run control
// is only followed by actions posted to the GUI thread.
struct RunControl::Context {
    pipeline::JobParams params;
    std::optional<std::string> form_error;
    std::optional<fs::path> log_path;
    std::shared_ptr<std::mutex> log_lock;
    std::shared_ptr<GuiPoster> poster;
    std::shared_ptr<tools::CancelFlag> cancel;
    RunControl* control = nullptr;
};

RunControl::RunControl(QObject* parent)
    : QObject(parent), poster_(std::make_shared<GuiPoster>(this)) {
    clock_ = new QTimer(this);
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, [this] { tick(); });
}

RunControl::~RunControl() {
    stop(std::chrono::seconds(10));
    // Comes after stop(), which may give up after ten seconds: a thread still running then keeps
    // its own share of the poster, so the poster can outlive this object.
    poster_->detach();
}

void RunControl::open_run_log() {
    session_id_ = pipeline::local_timestamp();
    log_path_.reset();
    // Both paths are cleared first, so a failure below can't leave those of the previous run in
    // place. If the folder is made but the file can't be opened, run_dir_ is set and log_path_
    // stays empty.
    run_dir_.clear();
    try {
        run_dir_ = pipeline::make_session_workdir(session_id_);
        const fs::path file = run_dir_ / "events.log";
        std::ofstream create(file, std::ios::trunc);
        if (create) {
            log_path_ = file;
        }
    } catch (const std::exception&) {
        // No run log then: the run logs to the window only.
    }
}

void RunControl::start(pipeline::JobParams params, std::optional<std::string> form_error) {
    if (active()) {
        return; // one run at a time
    }
    if (run_) {
        // Without this join, destroying the old Run would end the program, since a std::thread
        // must not be destroyed while joinable.
        run_->thread.join(); // the previous run has finished; its thread is at its end
        run_.reset();
    }
    started_ = std::chrono::steady_clock::now();
    stage_.reset();
    progress_ = model::JobProgress();
    shown_percent_ = 0; // the window has set its bar to 0
    // The state must be `running` before tick(), which does nothing in any other state. The times
    // and the progress are reset before it, so slots of state_changed see the new run's values.
    apply_state(RunState::running);
    clock_->start();
    tick();

    auto run = std::make_unique<Run>();
    Context ctx;
    ctx.params = std::move(params);
    // A bare pointer into the flag; ctx.cancel below shares its ownership, so it stays valid even
    // when stop() drops the Run while the thread goes on.
    ctx.params.cancel = run->cancel.get();
    ctx.form_error = std::move(form_error);
    ctx.log_path = log_path_;
    ctx.log_lock = log_lock_;
    ctx.poster = poster_;
    ctx.cancel = run->cancel;
    ctx.control = this;
    run->thread = run_job(std::move(ctx), run->done);
    run_ = std::move(run);
}

// The job's thread: runs the job and posts its log, progress, status and outcome.
std::thread RunControl::run_job(Context ctx, std::future<void>& done_future) {
    std::promise<void> done;
    // The future is taken before the promise moves into the thread's closure.
    done_future = done.get_future();
    return std::thread([ctx = std::move(ctx), done = std::move(done)]() mutable {
        RunControl* control = ctx.control;
        const auto post = [&ctx](std::function<void()> action) {
            ctx.poster->post(std::move(action));
        };
        const auto log_to_file = [&](const std::string& line) {
            // The line is copied into the action, because the reference is no longer valid when
            // the GUI thread gets to it.
            post([control, line = QString::fromStdString(line)] { control->append_line(line); });
            if (!ctx.log_path) {
                return;
            }
            const std::lock_guard lock(*ctx.log_lock);
            // Text mode: the platform's line ending. A failed append is ignored; the line
            // has reached the window.
            std::ofstream file(*ctx.log_path, std::ios::app);
            file << line << '\n';
        };
        const auto set_state = [&](RunState state) {
            post([control, state] { control->apply_state(state); });
        };
        // The callbacks are set here and not in start(), because they refer to the closure's own
        // ctx and to locals of this thread.
        ctx.params.on_stage = [&](const model::Stage& stage) {
            post([control, stage] { control->apply_stage(stage); });
        };
        ctx.params.on_work = [&](const model::Work& work) {
            post([control, work] { control->apply_work(work); });
        };
        const auto failed = [&](const std::string& message, ErrorKind kind) {
            log_to_file("ERROR: " + message);
            set_state(RunState::failed);
            std::error_code ec;
            // The folder is looked up at this moment, so one removed before the call is reported
            // as an empty path.
            const fs::path kept = ctx.params.run_dir && fs::exists(*ctx.params.run_dir, ec)
                                      ? *ctx.params.run_dir
                                      : fs::path();
            post([control, message = QString::fromStdString(message), kind, kept] {
                emit control->failed(message, kind, kept);
            });
        };
        try {
            if (ctx.form_error) {
                // Thrown here so that a bad field takes the same way out as a refusal by the job's
                // checks: the folder goes and refused() is emitted.
                throw StartRefused(*ctx.form_error);
            }
            const auto result = pipeline::export_all(ctx.params, log_to_file,
                                                     [&](double f) { control->set_progress(f); });
            const bool review = ctx.params.analysis_only;
            set_state(review ? RunState::reviewing : RunState::done);
            post([control, result, review] {
                if (review) {
                    emit control->analysed(result);
                } else {
                    emit control->succeeded(result);
                }
            });
        } catch (const tools::Cancelled& e) {
            // Asked for: nothing of the job is kept, and it is no error.
            post(
                [control, line = QString::fromStdString(e.what())] { control->append_line(line); });
            if (ctx.params.run_dir) {
                std::error_code ec;
                fs::remove_all(*ctx.params.run_dir, ec);
            }
            set_state(RunState::cancelled);
            post([control] { emit control->cancelled(); });
        } catch (const StartRefused& e) {
            // Nothing was done: the run folder with its log goes, and the window says which
            // recording was refused, not where a folder was kept.
            const std::string message = e.what();
            // Posted directly and not through log_to_file, as the log file is about to go with its
            // folder.
            post([control, line = QString::fromStdString("ERROR: " + message)] {
                control->append_line(line);
            });
            if (ctx.params.run_dir) {
                std::error_code ec;
                fs::remove_all(*ctx.params.run_dir, ec);
            }
            set_state(RunState::failed);
            post([control, message = QString::fromStdString(message), kind = e.kind(),
                  recording = from_utf8(ctx.params.input_video)] {
                emit control->refused(message, kind, recording);
            });
        } catch (const DiskFull& e) {
            // A full run folder holds nothing delivered and keeps the disk full: it goes,
            // unless the user keeps the work files.
            if (ctx.params.run_dir && e.folder() == *ctx.params.run_dir &&
                ctx.params.export_only_highlights) {
                std::error_code ec;
                fs::remove_all(e.folder(), ec);
            }
            failed(e.what(), e.kind());
        } catch (const Error& e) {
            failed(e.what(), e.kind());
        } catch (const std::exception& e) {
            failed(e.what(), ErrorKind::other);
        } catch (...) {
            failed("unknown error", ErrorKind::other);
        }
        // Posted after every outcome above, so finished() is the last signal of a run.
        post([control] {
            control->clock_->stop();
            emit control->finished();
        });
        // Set last: once active() turns false the thread has nothing left to post, and a join
        // returns almost at once.
        done.set_value();
    });
}

void RunControl::cancel() {
    if (active()) {
        // Only raises the flag. The state changes later, when the job's thread leaves through its
        // Cancelled handler.
        run_->cancel->cancel();
    }
}

bool RunControl::active() const {
    // A wait of zero seconds polls the future without blocking the GUI thread.
    return run_ && run_->done.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void RunControl::stop(std::chrono::milliseconds bound) {
    if (!run_) {
        return;
    }
    run_->cancel->cancel();
    if (run_->done.wait_for(bound) == std::future_status::ready) {
        run_->thread.join();
    } else {
        // Its children are dead and it can start no more; it holds nothing of the window.
        run_->thread.detach();
    }
    run_.reset();
}

void RunControl::log(const QString& line) {
    poster_->post([this, line] { append_line(line); });
}

void RunControl::set_state(RunState state) {
    poster_->post([this, state] { apply_state(state); });
}

// NaN needs its own case, since std::clamp would hand it back and its later conversion to int is
// undefined. Otherwise 1.3 becomes 1.0 and -0.2 becomes 0.0.
void RunControl::set_progress(double fraction) {
    // Clamped here, on the calling thread.
    const double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    poster_->post([this, f] { apply_progress(f); });
}

void RunControl::apply_state(RunState state) {
    state_ = state;
    emit state_changed(state);
}

void RunControl::apply_progress(double fraction) {
    if (state_ != RunState::running) {
        // Truncation can lose a percent to rounding: 0.29 * 100.0 is just under 29 and shows as
        // 28.
        emit progress_changed(static_cast<int>(fraction * 100.0)); // whole percent, truncated
        return;
    }
    // During a run the fraction only feeds the estimate; the bar shows what progress_ makes of it
    // and of the time taken.
    progress_.job_fraction(fraction);
    show_bar();
}

void RunControl::apply_work(const model::Work& work) {
    if (state_ == RunState::running) {
        progress_.update(run_seconds(), work);
        show_bar();
    }
}

void RunControl::show_bar() {
    const int percent = static_cast<int>(progress_.fraction(run_seconds()) * 100.0);
    // Emits only on a new whole percent: 0.421 followed by 0.428 gives a single signal with 42.
    if (percent != shown_percent_) {
        shown_percent_ = percent;
        emit progress_changed(percent);
    }
}

void RunControl::apply_stage(const model::Stage& stage) {
    stage_ = stage;
    tick();
}

void RunControl::append_line(const QString& line) {
    log_lines_.append(line);
    emit line_logged(line);
}

void RunControl::tick() {
    if (state_ == RunState::running) {
        // The bar goes first, because progress_line() reads shown_percent_.
        show_bar();
        emit progress_line_changed(progress_line());
    }
}

double RunControl::run_seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

QString RunControl::progress_line() const {
    if (state_ != RunState::running) {
        return {};
    }
    const double now = run_seconds();
    const auto left = progress_.seconds_left(now);
    const std::string taken =
        app::tr("time_elapsed", {QString::fromStdString(model::fmt_duration(now))}).toStdString();
    // At 100 percent the time left is omitted, whatever the estimate still says.
    return QString::fromStdString(
        model::stage_line(stage_, {taken}, shown_percent_ < 100 ? left : std::nullopt));
}

} // namespace velmora::app
