// The main window: it wires its parts (the header bar, the job form with the recording field,
// the action row with Start, log button, progress bar and status line, the review and the
// outcome). Start reads the form into a job for the run control (run_control.h), whose
// reports the window shows.
#pragma once

#include "app/background_work.h"
#include "app/bound_var.h"
#include "app/job_form.h"
#include "app/log_window.h"
#include "app/run_control.h"
#include "app/window_settings.h"
#include "core/model/defaults.h"
#include "core/model/limits.h"

#include "core/pipeline/choices.h"
#include "core/pipeline/job.h"
#include "core/tools/cancel.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class QTranslator;
class QVBoxLayout;

namespace velmora::app {

class FieldHelp;
class GuiPoster;
class HeaderBar;
class InfoButton;
class RoundedButton;
class RoundedEntry;
class OutcomePanel;
class ReviewPanel;
class RoundedDropdown;

inline constexpr const char* APP_NAME = "Velmora";
inline constexpr const char* APP_USER_MODEL_ID = "OrdaneGroup.Velmora.Desktop";

class App : public QWidget {
    Q_OBJECT
public:
    // Builds the whole window. `app_dir` holds app_icon.ico/.png and the shipped tools.
    explicit App(std::filesystem::path app_dir, QWidget* parent = nullptr);
    ~App() override;

    // The form, with the run variables bound to its fields.
    JobForm& form() const { return *form_; }
    StringVar lang_var; // the current language code

    const std::filesystem::path& app_dir() const { return app_dir_; }
    const SettingsMap& settings() const { return settings_.map(); }
    bool advanced_visible() const { return form_->advanced_visible(); }
    RunState run_state() const { return runs_->state(); }
    const std::string& session_id() const { return runs_->session_id(); }
    // The run folder of the latest job; empty when it could not be made.
    const std::filesystem::path& run_dir() const { return runs_->run_dir(); }
    const std::optional<std::filesystem::path>& log_path() const { return runs_->log_path(); }
    LogWindow* log_window() const { return log_win_; }

    // Start button: checks the inputs (error boxes), prepares the run folder and its
    // "events.log", and starts the job on a background thread.
    void start();
    // Log button: opens the log window, or raises the open one.
    void show_log();
    // A line for the log that no job wrote (what the start put right).
    void log_line(const QString& line);

    void set_language(const std::string& code);
    void apply_i18n();

    void pick_input();
    void pick_output();
    void pick_intro();

    // Puts a recording into the field as picking it would (dropped files arrive here); the
    // output folder moves to the recording's folder unless it was set by hand.
    void take_recording(const QString& path);
    // Several files of one session, chosen or dropped together: in the order of their names,
    // the first in the field, the others following it.
    void take_recordings(const QStringList& files);
    // The files after the one in the field, while the field holds the first of them.
    std::vector<std::string> session_next_parts() const;
    // Checks the recording field now: a missing path and a folder at once, the probe on a
    // background thread; the answer shows beside the field. Typing checks a moment later.
    void check_input();

    // Cuts the reviewed goals, with the current cutting settings: each with its trims, the
    // unticked ones marked to get no clip but still counted in the scores.
    void export_goals(const std::vector<model::GoalEvent>& goals);
    // Cuts the last job's goals again with the current cutting settings, without analysing.
    void export_again();
    // Starts a job that cuts `analysis` instead of analysing.
    void start_with_analysis(const pipeline::StoredAnalysis& analysis);

    // Cancel button: stops the running job; its run folder goes, the output folder stays as
    // it was, and the status says so.
    void cancel_run();

    // True while a job's thread has not finished.
    bool run_active() const { return runs_->active(); }
    // Cancels a running job (its child processes are killed) and waits up to `bound` for
    // its thread to end.
    void stop_run(std::chrono::milliseconds bound) { runs_->stop(bound); }

    // How the logo and the title open their web sites; tests put a recorder here.
    void set_url_opener(std::function<bool(const QUrl&)> opener) { open_url_ = std::move(opener); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class AppProbe; // tests reach the widgets and the private operations through it

    // Widgets that the language switch and the run control drive.
    HeaderBar* header_ = nullptr;
    JobForm* form_ = nullptr; // the two sections, scrolled on a low screen
    // The form folded to one line while a review or an outcome takes the window; a click
    // opens it again.
    QPushButton* form_summary = nullptr;
    QWidget* bottom_ = nullptr;
    RoundedButton* btn_start = nullptr;
    RoundedButton* btn_log = nullptr;
    RoundedButton* btn_cancel = nullptr; // shown while a job runs
    QProgressBar* prog = nullptr;
    QLabel* lbl_status = nullptr;
    QLabel* lbl_progress = nullptr;  // while a job runs: its stage, time taken and time left
    OutcomePanel* outcome = nullptr; // what the last job did
    ReviewPanel* review = nullptr;   // the goals of an analysis, before cutting

    // Construction
    void load_icons();
    void build();
    void build_header();
    QWidget* build_action_row(QWidget* parent);
    // Folds the form into its summary line, or opens it again.
    void fold_form(bool folded);
    // Language: a switch sends LanguageChange through the window; each part retranslates.
    void changeEvent(QEvent* event) override;
    void load_qt_texts(const std::string& code);

    // Run control: the form read into a job, and the run's reports wired to the widgets.
    void connect_run_control();
    void start_job(const std::optional<pipeline::StoredAnalysis>& analysis);
    void show_status(RunState state);
    void finish_run();
    // The steps of start().
    bool inputs_usable(std::string& input, std::string& output);
    void show_running();
    // The job that Start runs now: the form, and the goals to cut without analysing if any.
    pipeline::JobParams job_params(const std::string& input, const std::string& output,
                                   const std::optional<pipeline::StoredAnalysis>& analysis,
                                   std::optional<std::string>& form_error) const;
    void show_review(const pipeline::JobResult& result);

    std::filesystem::path app_dir_;
    WindowSettings settings_;
    FieldHelp* field_help_ = nullptr;
    std::function<bool(const QUrl&)> open_url_; // false: nothing could open it

    QPointer<LogWindow> log_win_;
    QTranslator* qt_texts_ = nullptr; // Qt's own texts in the current language, if any
    RunControl* runs_ = nullptr;
    std::shared_ptr<GuiPoster> poster_;

    // The goals of the last analysis (or review) and those the next Start cuts without one.
    std::optional<pipeline::StoredAnalysis> last_analysis_;
    // Goals of the team the review does not list: not cut, but counted in the scores.
    std::vector<model::GoalEvent> review_other_team_;
    // The job now running cuts the review's goals: the review stays in view, and its list has
    // the keys again once the job ends.
    bool cutting_review_ = false;
};

} // namespace velmora::app
