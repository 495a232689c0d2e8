// Run control and log of the main window: the checks at Start, the run folder with its
// "events.log", the job's thread, and the log, status and progress that it posts back.
#include "app/app.h"

#include "app/audio_entries.h"
#include "app/gui_post.h"
#include "app/i18n.h"
#include "app/log_window.h"
#include "app/outcome_panel.h"
#include "app/review_panel.h"
#include "app/rounded_button.h"
#include "app/rounded_dropdown.h"

#include "core/model/error.h"
#include "core/model/messages.h"
#include "core/model/time_format.h"
#include "core/model/utf8_path.h"
#include "core/pipeline/job.h"
#include "core/pipeline/job_checks.h"
#include "core/pipeline/workdir.h"
#include "core/tools/cancel.h"
#include "core/tools/locate.h"
#include "core/tools/probe.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <future>
#include <thread>

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

std::string trimmed_utf8(const StringVar& var) {
    return var.get().trimmed().toStdString();
}

bool path_exists(const std::string& utf8) {
    std::error_code ec;
    return !utf8.empty() && fs::exists(from_utf8(utf8), ec);
}

} // namespace

// Everything the job's thread needs; it holds no widget and no pointer it would follow.
struct RunContext {
    pipeline::JobParams params;
    std::optional<std::string> form_error; // a field that is no number
    std::optional<fs::path> log_path;
    std::shared_ptr<std::mutex> log_lock;
    std::shared_ptr<GuiPoster> poster;
    std::shared_ptr<tools::CancelFlag> cancel;
    App* app = nullptr; // only dereferenced by actions posted to the GUI thread
};

void App::read_numbers(pipeline::JobParams& p) const {
    p.pre_s = pre_s.get();
    p.post_s = post_s.get();
    p.fade_s = fade_s.get();
    p.analysis_fps = analysis_fps.get();
    p.scale = scale.get();
    p.confirm_frames = confirm_frames.get();
}

std::optional<std::string> App::values_error() const {
    pipeline::JobParams p;
    try {
        read_numbers(p);
    } catch (const std::exception&) {
        return std::nullopt; // a field that is no number: the job says so in its log
    }
    try {
        pipeline::check_job_values(p);
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::nullopt;
}

App::~App() {
    probe_cancel_->cancel(); // a recording check still probing ends with its ffprobe
    stop_run(std::chrono::seconds(10));
    poster_->detach();
}

void App::closeEvent(QCloseEvent* event) {
    if (run_active()) {
        const auto answer =
            QMessageBox::question(this, app::tr("msg_err_title"), app::tr("ask_quit_running"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    // Closing ends the program, also while a job runs: its children are killed, not left.
    hide();
    stop_run(std::chrono::seconds(10));
    QWidget::closeEvent(event);
}

// ------------------------------------------------------------------------------ start

void App::start() {
    if (run_active()) {
        return; // one run at a time
    }
    std::string input;
    std::string output;
    if (!inputs_usable(input, output)) {
        return;
    }
    if (audio_mode.get().trimmed().isEmpty()) {
        refresh_audio_streams();
    }
    show_running();
    open_run_log();
    if (run_) {
        run_->thread.join(); // the previous run has finished; its thread is at its end
        run_.reset();
    }
    auto run = std::make_unique<Run>();

    // The form is read here, once, on the GUI thread; the job's thread sees only copies.
    RunContext ctx;
    ctx.params = job_params(input, output, ctx.form_error);
    ctx.params.cancel = run->cancel.get();
    ctx.log_path = log_path_;
    ctx.log_lock = log_lock_;
    ctx.poster = poster_;
    ctx.cancel = run->cancel;
    ctx.app = this;
    run->thread = run_job(std::move(ctx), run->done);
    run_ = std::move(run);
}

void App::show_review(const pipeline::JobResult& result) {
    last_analysis_ = pipeline::StoredAnalysis{result.events, result.goals};
    const auto ffmpeg = tools::resolve_ffmpeg(app_dir_);
    // The review lists the goals the job will cut; the other team's still count in the scores.
    const bool both = derive_goal_settings().include_opponent_goals;
    std::vector<model::GoalEvent> listed;
    review_other_team_.clear();
    for (const auto& g : result.goals) {
        (both || g.team == model::TEAM_MY ? listed : review_other_team_).push_back(g);
    }
    review->show_goals(from_utf8(trimmed_utf8(in_path)), ffmpeg.value_or(fs::path()), listed,
                       result.parts);
    lbl_progress->hide();
}

void App::export_goals(const std::vector<model::GoalEvent>& goals) {
    if (last_analysis_) {
        std::vector<model::GoalEvent> all = goals;
        all.insert(all.end(), review_other_team_.begin(), review_other_team_.end());
        start_with_analysis({last_analysis_->events, std::move(all)});
    }
}

void App::export_again() {
    if (last_analysis_) {
        start_with_analysis(*last_analysis_);
    }
}

void App::start_with_analysis(pipeline::StoredAnalysis analysis) {
    if (run_active()) {
        return;
    }
    pending_analysis_ = std::move(analysis);
    start();
    pending_analysis_.reset(); // given to that job only
}

bool App::inputs_usable(std::string& input, std::string& output) {
    input = trimmed_utf8(in_path);
    if (!path_exists(input)) {
        QMessageBox::critical(this, app::tr("msg_err_title"), app::tr("err_select_video"));
        return false;
    }
    std::error_code ec;
    if (fs::is_directory(from_utf8(input), ec)) {
        QMessageBox::critical(this, app::tr("msg_err_title"), app::tr("flag_folder"));
        return false;
    }
    output = trimmed_utf8(out_dir);
    if (output.empty()) {
        QMessageBox::critical(this, app::tr("msg_err_title"), app::tr("err_choose_out"));
        return false;
    }
    if (const auto bad = values_error()) {
        QMessageBox::critical(this, app::tr("msg_err_title"), QString::fromStdString(*bad));
        return false;
    }
    return true;
}

void App::show_running() {
    btn_start->configure_state(ButtonState::disabled);
    btn_cancel->show();
    outcome->clear();
    review->hide();
    prog->setValue(0);
    prog->setTextVisible(true);
    run_started_ = std::chrono::steady_clock::now();
    stage_.reset();
    time_left_ = model::TimeLeft();
    fraction_ = 0.0;
    lbl_progress->show();
    show_progress_line();
    clock_->start();
    run_state_ = RunState::running;
    show_status(RunState::running);
}

void App::open_run_log() {
    session_id_ = pipeline::local_timestamp();
    log_path_.reset();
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

pipeline::JobParams App::job_params(const std::string& input, const std::string& output,
                                    std::optional<std::string>& form_error) const {
    pipeline::JobParams p;
    p.app_dir = app_dir_;
    p.input_video = input;
    p.next_parts = session_next_parts();
    p.output_dir = output;
    const auto goals = derive_goal_settings();
    p.my_pos = goals.my_pos;
    p.include_opponent_goals = goals.include_opponent_goals;
    p.team_label = "";
    try {
        read_numbers(p);
        p.make_match_cut = make_match_cut.get();
        p.fast_analysis = fast_analysis.get();
    } catch (const std::exception& e) {
        form_error = e.what();
    }
    p.audio_mode = parse_audio_mode(audio_mode.get());
    p.intro_video = trimmed_utf8(intro_path);
    p.session_id = session_id_;
    p.analysis_cache = pipeline::analyses_folder();
    p.analysis = pending_analysis_;
    p.analysis_only = !p.analysis && review_goals.get();
    if (!run_dir_.empty()) {
        p.run_dir = run_dir_;
    }
    return p;
}

// The job's thread: runs the job and posts its log, progress, status and outcome.
std::thread App::run_job(RunContext ctx, std::future<void>& done_future) {
    std::promise<void> done;
    done_future = done.get_future();
    return std::thread([ctx = std::move(ctx), done = std::move(done)]() mutable {
        const auto log_to_file = [&ctx](const std::string& line) {
            post_log(ctx.poster, ctx.app, QString::fromStdString(line));
            if (!ctx.log_path) {
                return;
            }
            const std::lock_guard lock(*ctx.log_lock);
            // Text mode: the platform's line ending. A failed append is ignored; the line
            // has reached the window.
            std::ofstream file(*ctx.log_path, std::ios::app);
            file << line << '\n';
        };
        const auto set_prog = [&ctx](double f) { post_prog(ctx.poster, ctx.app, f); };
        ctx.params.on_stage = [&ctx](const model::Stage& stage) {
            post_stage(ctx.poster, ctx.app, stage);
        };
        App* app = ctx.app;
        const auto failed = [&](const std::string& message, ErrorKind kind) {
            log_to_file("ERROR: " + message);
            post_status(ctx.poster, app, RunState::failed);
            std::error_code ec;
            const fs::path kept = ctx.params.run_dir && fs::exists(*ctx.params.run_dir, ec)
                                      ? *ctx.params.run_dir
                                      : fs::path();
            ctx.poster->post(
                [app, message, kind, kept] { app->outcome->show_failure(message, kind, kept); });
        };
        try {
            if (ctx.form_error) {
                throw Error(*ctx.form_error);
            }
            const auto result = pipeline::export_all(ctx.params, log_to_file, set_prog);
            if (ctx.params.analysis_only) {
                post_status(ctx.poster, app, RunState::reviewing);
                ctx.poster->post([app, result] { app->show_review(result); });
            } else {
                post_status(ctx.poster, app, RunState::done);
                ctx.poster->post([app, result] {
                    app->last_analysis_ = pipeline::StoredAnalysis{result.events, result.goals};
                    app->outcome->show_success(result);
                });
            }
        } catch (const tools::Cancelled& e) {
            // Asked for: nothing of the job is kept, and it is no error.
            post_log(ctx.poster, app, QString::fromStdString(e.what()));
            if (ctx.params.run_dir) {
                std::error_code ec;
                fs::remove_all(*ctx.params.run_dir, ec);
            }
            post_status(ctx.poster, app, RunState::cancelled);
            ctx.poster->post([app] { app->outcome->show_cancelled(); });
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
        ctx.poster->post([app] { app->finish_run(); });
        done.set_value();
    });
}

void App::finish_run() {
    btn_start->configure_state(ButtonState::normal);
    btn_cancel->hide();
    clock_->stop();
    lbl_progress->hide(); // the outcome says the rest
}

void App::cancel_run() {
    if (run_active()) {
        run_->cancel->cancel();
    }
}

bool App::run_active() const {
    return run_ && run_->done.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void App::stop_run(std::chrono::milliseconds bound) {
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

// ------------------------------------------------------------------------------ audio

void App::refresh_audio_streams() {
    const std::string input = trimmed_utf8(in_path);
    if (!path_exists(input)) {
        return;
    }
    const auto ffprobe = tools::resolve_ffprobe(app_dir_);
    if (!ffprobe) {
        audio_mode.set(QString());
        dd_audio->set_values({});
        return;
    }
    dd_audio->set_values(
        audio_entry_labels(tools::ffprobe_list_audio_streams(*ffprobe, from_utf8(input))));
}

std::string App::parse_audio_mode(const QString& label) {
    return pipeline::parse_audio_mode(label.toStdString());
}

pipeline::GoalSettings App::derive_goal_settings() const {
    return pipeline::derive_goal_settings(goal_mode.get().toStdString(),
                                          app::tr("opt_top").toStdString(),
                                          app::tr("opt_bottom").toStdString());
}

// ------------------------------------------------------------------------------ log, status

void App::log(const QString& line) {
    post_log(poster_, this, line);
}

void App::set_status(RunState state) {
    post_status(poster_, this, state);
}

void App::set_prog(double fraction) {
    post_prog(poster_, this, fraction);
}

void App::post_log(const std::shared_ptr<GuiPoster>& poster, App* app, const QString& line) {
    poster->post([app, line] { app->append_log_line(line); });
}

void App::post_status(const std::shared_ptr<GuiPoster>& poster, App* app, RunState state) {
    poster->post([app, state] {
        app->run_state_ = state;
        app->show_status(state);
    });
}

void App::post_prog(const std::shared_ptr<GuiPoster>& poster, App* app, double fraction) {
    // Clamped here, on the calling thread; the bar shows whole percent, truncated.
    const double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const int value = static_cast<int>(f * 100.0);
    poster->post([app, value, f] {
        app->prog->setValue(value);
        if (app->run_state_ == RunState::running) {
            app->fraction_ = f;
            app->time_left_.update(app->run_seconds(), f);
        }
    });
}

void App::post_stage(const std::shared_ptr<GuiPoster>& poster, App* app,
                     const model::Stage& stage) {
    poster->post([app, stage] {
        app->stage_ = stage;
        app->show_progress_line();
    });
}

double App::run_seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - run_started_).count();
}

void App::show_progress_line() {
    if (run_state_ != RunState::running) {
        return;
    }
    const double now = run_seconds();
    QStringList parts;
    if (stage_) {
        parts << QString::fromStdString(model::stage_text(*stage_));
    }
    parts << app::tr("time_elapsed").arg(QString::fromStdString(model::fmt_duration(now)));
    if (const auto left = time_left_.seconds_left(now); left && fraction_ < 1.0) {
        parts << QString::fromStdString(
            model::message(model::Msg::time_left, {model::fmt_duration(*left)}));
    }
    lbl_progress->setText(parts.join(QStringLiteral("  \u00b7  ")));
}

void App::append_log_line(const QString& line) {
    log_lines_.append(line);
    if (log_win_) {
        log_win_->append_line(line);
    }
}

void App::show_status(RunState state) {
    switch (state) {
    case RunState::idle:
        lbl_status->setText(app::tr("status_ready"));
        break;
    case RunState::running:
        lbl_status->setText(app::tr("status_running"));
        break;
    case RunState::done:
        lbl_status->setText("Done.");
        break;
    case RunState::failed:
        lbl_status->setText("Error.");
        break;
    case RunState::cancelled:
        lbl_status->setText(app::tr("status_cancelled"));
        break;
    case RunState::reviewing:
        lbl_status->setText(app::tr("status_review"));
        break;
    }
}

// ------------------------------------------------------------------------------ log window

void App::show_log() {
    if (log_win_) {
        log_win_->show();
        log_win_->raise();
        log_win_->activateWindow();
        return;
    }
    log_win_ = new LogWindow(this, log_lines_);
    log_win_->show();
}

} // namespace velmora::app
