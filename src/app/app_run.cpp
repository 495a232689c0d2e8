// The main window's side of running a job: the checks at Start, the form read into the job,
// and what the run control reports shown in the window.
#include "app/app.h"

#include "app/audio_entries.h"
#include "app/gui_post.h"
#include "app/i18n.h"
#include "app/job_form.h"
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
#include "core/pipeline/user_folders.h"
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
#include <utility>

namespace velmora::app {

namespace fs = std::filesystem;

// closeEvent already stops a run; this stop covers a window destroyed without being closed. The
// run is stopped before the poster is detached.
App::~App() {
    runs_->stop(std::chrono::seconds(10));
    poster_->detach();
}

// A close while a job runs needs a confirmation. "No" is the default button, so a stray Enter
// keeps the job running.
void App::closeEvent(QCloseEvent* event) {
    if (run_active()) {
        const auto answer =
            QMessageBox::question(this, app::tr("ask_quit_title"), app::tr("ask_quit_running"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // Anything but a clear Yes, also a dismissed box, keeps the window open: ignoring the
        // event is what stops Qt from closing it.
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    // Closing ends the program, also while a job runs: its children are killed, not left.
    hide();
    // The window is hidden before this call, so the user does not look at a dead window while the
    // run is being ended.
    stop_run(std::chrono::seconds(10));
    QWidget::closeEvent(event);
}

// ------------------------------------------------------------------------------ start

void App::connect_run_control() {
    // Every connection here has a widget of this window as its receiver or context, so Qt drops
    // them when that object goes.
    connect(runs_, &RunControl::line_logged, this, [this](const QString& line) {
        // Before the log window has been opened there is nothing to append to. No line is lost by
        // it: show_log hands the new window runs_->log_lines().
        if (log_win_) {
            log_win_->append_line(line);
        }
    });
    connect(runs_, &RunControl::state_changed, this,
            [this](RunState state) { show_status(state); });
    connect(runs_, &RunControl::progress_changed, prog, &QProgressBar::setValue);
    connect(runs_, &RunControl::progress_line_changed, lbl_progress, &QLabel::setText);
    connect(runs_, &RunControl::analysed, this,
            [this](const pipeline::JobResult& result) { show_review(result); });
    connect(runs_, &RunControl::succeeded, this, [this](const pipeline::JobResult& result) {
        // Kept so that export_again can cut once more from the same events and goals without a new
        // analysis.
        last_analysis_ = pipeline::StoredAnalysis{result.events, result.goals};
        outcome->show_success(result);
        fold_form(true); // the outcome with its picture takes the room
    });
    connect(runs_, &RunControl::failed, this,
            [this](const QString& message, ErrorKind kind, const fs::path& kept) {
                outcome->show_failure(message.toStdString(), kind, kept);
            });
    connect(runs_, &RunControl::refused, this,
            [this](const QString& message, ErrorKind kind, const fs::path& recording) {
                outcome->show_refused(message.toStdString(), kind, recording);
            });
    connect(runs_, &RunControl::cancelled, this, [this] { outcome->show_cancelled(); });
    // finish_run gives the buttons back and leaves the outcome panel to the handlers above, so
    // what they show stays.
    connect(runs_, &RunControl::finished, this, [this] { finish_run(); });
}

void App::start() {
    if (run_active()) {
        return; // one run at a time; the running one keeps its review
    }
    // A plain Start is not an export from the review, so show_running will hide the review panel.
    cutting_review_ = false;
    start_job(std::nullopt);
}

// The common path of every start. Without an analysis the job has to make its own; with one it
// cuts the goals given. cutting_review_ must be set before the call, as show_running reads it.
void App::start_job(const std::optional<pipeline::StoredAnalysis>& analysis) {
    if (run_active()) {
        return; // one run at a time
    }
    std::string input;
    std::string output;
    // The checks come before anything is changed in the window, so a refused start leaves the
    // buttons and the review as they were.
    if (!inputs_usable(input, output)) {
        cutting_review_ = false; // nothing runs; the review keeps its keys as it had them
        return;
    }
    // Reached only once the checks have passed, so an empty folder field is not what gets
    // remembered.
    form_->remember_output_folder();
    // An empty audio field gets its streams looked up now, because job_params parses the field's
    // text further down.
    if (form_->audio_mode.get().trimmed().isEmpty()) {
        form_->refresh_audio_streams();
    }
    show_running();
    // Comes before job_params, which copies the session id and the run folder from runs_.
    runs_->open_run_log();
    // The form is read here, once, on the GUI thread; the job's thread sees only copies.
    std::optional<std::string> form_error;
    // A number that does not parse does not stop the start here: its message travels in form_error
    // to the run control along with the parameters.
    auto params = job_params(input, output, analysis, form_error);
    runs_->start(std::move(params), std::move(form_error));
}

void App::show_review(const pipeline::JobResult& result) {
    // All goals are kept here, the other team's too, whatever the list below leaves out.
    last_analysis_ = pipeline::StoredAnalysis{result.events, result.goals};
    const auto ffmpeg = tools::resolve_ffmpeg(app_dir_);
    // The review lists the goals the job will cut; the other team's still count in the scores.
    const bool both = form_->derive_goal_settings().include_opponent_goals;
    std::vector<model::GoalEvent> listed;
    review_other_team_.clear();
    // Each goal goes to exactly one of the two lists. With only the own team wanted and goals of
    // mine, theirs, mine, two are listed and one waits in review_other_team_ for export_goals.
    for (const auto& g : result.goals) {
        (both || g.team == model::TEAM_MY ? listed : review_other_team_).push_back(g);
    }
    try {
        review->set_default_span(form_->pre_s.get(), form_->post_s.get());
    } catch (const std::exception&) {
        // The fields were read for the job just done; a value typed since keeps the last one.
    }
    double duration = 0.0;
    for (const auto& part : result.parts) {
        // The latest end of any part, so their order does not matter: parts at 0 s and 2700 s,
        // lasting 2700 s and 2800 s, give 5500 s. No parts leave 0.
        duration = std::max(duration, part.offset + part.duration);
    }
    // The map gets every goal, while the list below gets only those the job will cut.
    review->show_map(result.events, result.goals, duration);
    review->show_goals(from_utf8(trimmed_utf8(form_->in_path)), ffmpeg.value_or(fs::path()), listed,
                       result.parts);
    lbl_progress->hide();
    fold_form(true);
}

// Cuts the goals as the review hands them over. Without an earlier analysis, or while a job runs,
// the call does nothing.
void App::export_goals(const std::vector<model::GoalEvent>& goals) {
    if (last_analysis_ && !run_active()) {
        std::vector<model::GoalEvent> all = goals;
        // The goals held back from the list are added again, so the job still has them for the
        // scores. They follow the reviewed ones, so the joined list is not in time order.
        all.insert(all.end(), review_other_team_.begin(), review_other_team_.end());
        // Set before the start: with it show_running leaves the review open, and finish_run gives
        // its export button back.
        cutting_review_ = review->isVisible();
        start_with_analysis({last_analysis_->events, std::move(all)});
    }
}

void App::export_again() {
    if (last_analysis_ && !run_active()) {
        cutting_review_ = false;
        start_with_analysis(*last_analysis_);
    }
}

// Turning the argument into an optional copies it, so the job does not depend on last_analysis_,
// which a later success replaces.
void App::start_with_analysis(const pipeline::StoredAnalysis& analysis) {
    start_job(analysis);
}

// Checks in the order of the form and stops at the first problem, with one message box. The two
// strings are complete only when it returns true.
bool App::inputs_usable(std::string& input, std::string& output) {
    outcome->clear(); // an older job's failure is not this start's
    input = trimmed_utf8(form_->in_path);
    if (!path_exists(input)) {
        QMessageBox::critical(this, app::tr("msg_err_title"), app::tr("err_select_video"));
        return false;
    }
    std::error_code ec;
    // The error_code form does not throw; a path that cannot be queried counts as no folder here.
    if (fs::is_directory(from_utf8(input), ec)) {
        QMessageBox::critical(this, app::tr("msg_err_title"), app::tr("flag_folder"));
        return false;
    }
    output = trimmed_utf8(form_->out_dir);
    // Only an empty field is refused; whether the folder exists is not looked at here.
    if (output.empty()) {
        QMessageBox::critical(this, app::tr("msg_err_title"), app::tr("err_choose_out"));
        return false;
    }
    if (const auto bad = form_->values_error()) {
        QMessageBox::critical(this, app::tr("msg_err_title"), QString::fromStdString(*bad));
        return false;
    }
    return true;
}

void App::show_running() {
    btn_start->configure_state(ButtonState::disabled);
    btn_cancel->show();
    outcome->clear();
    if (cutting_review_) {
        review->export_button()->configure_state(ButtonState::disabled); // one export at a time
    } else {
        review->hide();
    }
    prog->setValue(0);
    prog->setTextVisible(true);
    lbl_progress->setText({});
    lbl_progress->show();
}

pipeline::JobParams App::job_params(const std::string& input, const std::string& output,
                                    const std::optional<pipeline::StoredAnalysis>& analysis,
                                    std::optional<std::string>& form_error) const {
    pipeline::JobParams p;
    p.app_dir = app_dir_;
    p.input_video = input;
    p.next_parts = session_next_parts();
    p.output_dir = output;
    const auto goals = form_->derive_goal_settings();
    p.my_pos = goals.my_pos;
    p.include_opponent_goals = goals.include_opponent_goals;
    p.team_label = "";
    try {
        // When this throws, the three switches after it are not read either and p keeps its
        // defaults for them. The message in form_error tells the run control that p is incomplete.
        form_->read_numbers(p);
        p.make_match_cut = form_->make_match_cut.get();
        p.fast_analysis = form_->fast_analysis.get();
        p.hwaccel = form_->hwaccel.get();
    } catch (const std::exception& e) {
        form_error = e.what();
    }
    p.audio_mode = JobForm::parse_audio_mode(form_->audio_mode.get());
    p.intro_video = trimmed_utf8(form_->intro_path);
    p.session_id = runs_->session_id();
    p.analysis_cache = pipeline::analyses_folder();
    p.deliveries_registry = pipeline::deliveries_folder();
    // An empty optional means that the job has to analyse the recording itself.
    p.analysis = analysis;
    // A stored analysis always goes on to the cut, even with the review box ticked; otherwise an
    // export from the review would only lead to another review.
    p.analysis_only = !p.analysis && form_->review_goals.get();
    if (!runs_->run_dir().empty()) {
        p.run_dir = runs_->run_dir();
    }
    return p;
}

void App::finish_run() {
    btn_start->configure_state(ButtonState::normal);
    btn_cancel->hide();
    lbl_progress->hide(); // the outcome says the rest
    // The exchange clears the flag whether or not the review is still visible, so the next job
    // does not inherit it.
    if (std::exchange(cutting_review_, false) && review->isVisible()) {
        review->export_button()->configure_state(ButtonState::normal);
        // The keys go back to the list, not to whatever took them while the job ran.
        review->setFocus(Qt::OtherFocusReason);
    }
}

void App::cancel_run() {
    // Only asks for the end. The buttons change back when the run control emits finished.
    runs_->cancel();
}

// ------------------------------------------------------------------------------ audio

// ------------------------------------------------------------------------------ status, log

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

void App::log_line(const QString& line) {
    runs_->log(line);
}

void App::show_log() {
    if (log_win_) {
        log_win_->show();
        log_win_->raise();
        log_win_->activateWindow();
        return;
    }
    // Made on the first call with the lines logged so far; later lines arrive through line_logged.
    log_win_ = new LogWindow(this, runs_->log_lines());
    log_win_->show();
}

} // namespace velmora::app
