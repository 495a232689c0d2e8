// The main window: header with logo, title link and language box; the sections
// "Input / Output" and "Detection / Cutting" with the hideable advanced block; the action row
// with Start, log button, progress bar and status line. Start reads the form into a job for
// the run control (run_control.h), whose reports the window shows.
#pragma once

#include "app/background_work.h"
#include "app/bound_var.h"
#include "app/log_window.h"
#include "app/recording_field.h"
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

    // The run variables, each bound to one field.
    StringVar in_path;
    StringVar out_dir;
    StringVar goal_mode;
    DoubleVar pre_s{model::DEFAULT_PRE_S};
    DoubleVar post_s{model::DEFAULT_POST_S};
    DoubleVar fade_s{model::DEFAULT_FADE_S};
    IntVar analysis_fps{model::DEFAULT_ANALYSIS_FPS};
    IntVar scale{model::DEFAULT_SCALE};
    IntVar confirm_frames{model::DEFAULT_CONFIRM_FRAMES};
    BoolVar fast_analysis{false}; // remembered in the settings
    BoolVar hwaccel{false};       // remembered in the settings
    BoolVar make_match_cut{false};
    BoolVar review_goals{false}; // stop after the analysis to let the user pick the goals
    StringVar audio_mode;
    StringVar intro_path;
    StringVar lang_var; // the current language code

    const std::filesystem::path& app_dir() const { return app_dir_; }
    const SettingsMap& settings() const { return settings_.map(); }
    bool advanced_visible() const { return advanced_visible_; }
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
    QLabel* lbl_sec_io = nullptr;
    QLabel* lbl_sec_det = nullptr;
    RecordingField* recording_ = nullptr;
    RoundedEntry* ent_out = nullptr;    // the output folder's field
    QScrollArea* form_scroll = nullptr; // the two sections, scrolled on a low screen
    // The form folded to one line while a review or an outcome takes the window; a click
    // opens it again.
    QPushButton* form_summary = nullptr;
    QWidget* bottom_ = nullptr;
    RoundedDropdown* dd_goals = nullptr;
    QCheckBox* cb_match = nullptr;
    QCheckBox* cb_review = nullptr;
    QCheckBox* cb_fast = nullptr;    // in the advanced block
    QCheckBox* cb_hwaccel = nullptr; // in the advanced block
    QLabel* lbl_audio = nullptr;
    RoundedDropdown* dd_audio = nullptr;
    RoundedButton* btn_adv = nullptr;
    QWidget* adv_frame = nullptr;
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
    QWidget* build_io_section(QWidget* parent);
    QWidget* build_detection_section(QWidget* parent);
    // A check box bound to `var`, with its help button when `help_key` is given, into `h`.
    void add_check(QWidget* row, QHBoxLayout* h, QCheckBox*& box, BoolVar& var,
                   const std::string& text_key, const char* help_key);
    QWidget* build_audio_row(QWidget* parent);
    QWidget* build_advanced_rows(QWidget* parent);
    QWidget* build_action_row(QWidget* parent);
    // Folds the form into its summary line, or opens it again.
    void fold_form(bool folded);
    QString form_summary_text() const;
    QWidget* section_title(QWidget* parent, QLabel** label, const QString& title);
    QLabel* row_label(QWidget* parent, const std::string& key);
    RoundedEntry* row_filepicker(QWidget* parent, QVBoxLayout* rows, int row,
                                 const std::string& label_key, StringVar* var,
                                 const std::string& btn_key, void (App::*cmd)(),
                                 const std::string& help_key);
    // A spin box over the part of `limit` that the window offers.
    void row_spin(QWidget* parent, QVBoxLayout* rows, const std::string& label_key, BoundVar* var,
                  const model::Limit& limit, double inc, const std::string& help_key,
                  bool is_float);
    void row_dropdown(QWidget* parent, QVBoxLayout* rows, const std::string& label_key,
                      StringVar* var, const QStringList& values, const std::string& help_key,
                      int width);
    // The help button of `fields`, whose help F1 shows while one of them has the focus.
    InfoButton* info_button(QWidget* parent, const std::string& help_key,
                            std::initializer_list<QWidget*> fields);

    // Language: a switch sends LanguageChange through the window; each part retranslates.
    void changeEvent(QEvent* event) override;
    void load_qt_texts(const std::string& code);
    void fill_help();
    void refresh_help_texts();
    void refresh_dropdowns_i18n();
    void toggle_advanced();
    void scroll_to_advanced();
    // Remembers `var` through `store` unless it holds text that is no flag.
    void remember_flag(const BoolVar& var, void (WindowSettings::*store)(bool));

    // The output folder: offered by the window (its default, the recording's folder) until
    // the user sets it by hand; a folder set by hand is remembered once browsed or used, if
    // files can be written there.
    void offer_output_folder(const QString& folder);
    bool output_set_by_hand() const;
    void remember_output_folder();

    // Run control: the form read into a job, and the run's reports wired to the widgets.
    void connect_run_control();
    void start_job(const std::optional<pipeline::StoredAnalysis>& analysis);
    void refresh_audio_streams();
    static std::string parse_audio_mode(const QString& label);
    pipeline::GoalSettings derive_goal_settings() const;
    void show_status(RunState state);
    void finish_run();
    // The steps of start().
    bool inputs_usable(std::string& input, std::string& output);
    void show_running();
    // The job that Start runs now: the form, and the goals to cut without analysing if any.
    pipeline::JobParams job_params(const std::string& input, const std::string& output,
                                   const std::optional<pipeline::StoredAnalysis>& analysis,
                                   std::optional<std::string>& form_error) const;
    // The recording check found `files` usable: the output folder follows them, unless set by
    // hand.
    void follow_recording(const std::vector<std::filesystem::path>& files);
    void show_review(const pipeline::JobResult& result);
    // The number fields into `p`; throws velmora::Error for a field that is no number.
    void read_numbers(pipeline::JobParams& p) const;
    // The message for a number field whose value cannot work, if any.
    std::optional<std::string> values_error() const;

    std::filesystem::path app_dir_;
    WindowSettings settings_;
    QString out_dir_offered_; // what the window itself last put into the output field
    std::vector<std::pair<QPointer<QWidget>, std::string>> i18n_widgets_;
    std::vector<std::pair<QPointer<InfoButton>, std::string>> info_buttons_;
    FieldHelp* field_help_ = nullptr;
    std::map<std::string, QString> help_;
    QVBoxLayout* det_layout_ = nullptr;
    bool advanced_visible_ = false;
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

// The output folder of a window with nothing remembered: "Velmora" in the videos folder, else
// in the home folder (never the working folder, which for a program started from a menu is
// its own); empty with neither.
QString default_output_folder(const QString& videos, const QString& home);

// Whether a file can be made in `folder`, or, for a folder still to be made, in its nearest
// existing parent: what the job's check of the output folder will find.
bool folder_takes_files(const std::filesystem::path& folder);

} // namespace velmora::app
