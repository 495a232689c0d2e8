// The job form: the sections "Input / Output" and "Detection / Cutting" with the hideable
// advanced block, each field bound to one value, scrolled on a low screen. It reads itself
// into a job's settings and retranslates itself on LanguageChange.
#pragma once

#include "app/bound_var.h"
#include "app/recording_field.h"
#include "app/window_settings.h"
#include "core/model/defaults.h"
#include "core/model/limits.h"

#include "core/pipeline/choices.h"
#include "core/pipeline/job.h"

#include <QPointer>
#include <QScrollArea>
#include <QStringList>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace velmora::app {

class FieldHelp;
class InfoButton;
class RoundedButton;
class RoundedDropdown;
class RoundedEntry;

class JobForm : public QScrollArea {
    Q_OBJECT
public:
    // Remembers its switches and the output folder chosen by hand in `settings`; F1 on a field
    // opens its help through `help`.
    JobForm(QWidget* parent, std::filesystem::path app_dir, WindowSettings& settings,
            FieldHelp& help);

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

    RecordingField* recording() const { return recording_; }
    bool advanced_visible() const { return advanced_visible_; }

    void pick_output();
    void pick_intro();
    void toggle_advanced();

    // The output folder: offered by the window (its default, the recording's folder) until
    // the user sets it by hand; a folder set by hand is remembered once browsed or used, if
    // files can be written there.
    void offer_output_folder(const QString& folder);
    bool output_set_by_hand() const;
    void remember_output_folder();
    // The recording check found `files` usable: the output folder follows them, unless set by
    // hand.
    void follow_recording(const std::vector<std::filesystem::path>& files);

    // The recording's sound tracks into the audio list.
    void refresh_audio_streams();
    static std::string parse_audio_mode(const QString& label);
    pipeline::GoalSettings derive_goal_settings() const;
    // The number fields into `p`; throws velmora::Error for a field that is no number.
    void read_numbers(pipeline::JobParams& p) const;
    // The message for a number field whose value cannot work, if any.
    std::optional<std::string> values_error() const;
    // The help of a field's "i" button ("video", "fade", ...) in the current language.
    static QString help_text(const std::string& help_key);
    // The folded form's one line: recording, folder, goals, span.
    QString form_summary_text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    friend class AppProbe; // tests reach the widgets through it

    QLabel* lbl_sec_io = nullptr;
    QLabel* lbl_sec_det = nullptr;
    RecordingField* recording_ = nullptr;
    RoundedEntry* ent_out = nullptr; // the output folder's field
    RoundedDropdown* dd_goals = nullptr;
    QCheckBox* cb_match = nullptr;
    QCheckBox* cb_review = nullptr;
    QCheckBox* cb_fast = nullptr;    // in the advanced block
    QCheckBox* cb_hwaccel = nullptr; // in the advanced block
    QLabel* lbl_audio = nullptr;
    RoundedDropdown* dd_audio = nullptr;
    RoundedButton* btn_adv = nullptr;
    QWidget* adv_frame = nullptr;

    QWidget* build_io_section(QWidget* parent);
    QWidget* build_detection_section(QWidget* parent);
    // A check box bound to `var`, with its help button when `help_key` is given, into `h`.
    void add_check(QWidget* row, QHBoxLayout* h, QCheckBox*& box, BoolVar& var,
                   const std::string& text_key, const char* help_key);
    QWidget* build_audio_row(QWidget* parent);
    QWidget* build_advanced_rows(QWidget* parent);
    QWidget* section_title(QWidget* parent, QLabel** label, const QString& title);
    QLabel* row_label(QWidget* parent, const std::string& key);
    RoundedEntry* row_filepicker(QWidget* parent, QVBoxLayout* rows, int row,
                                 const std::string& label_key, StringVar* var,
                                 const std::string& btn_key, void (JobForm::*cmd)(),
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
    void scroll_to_advanced();

    void refresh_texts();
    void refresh_dropdowns_i18n();
    // Remembers `var` through `store` unless it holds text that is no flag.
    void remember_flag(const BoolVar& var, void (WindowSettings::*store)(bool));

    std::filesystem::path app_dir_;
    WindowSettings& settings_;
    FieldHelp* field_help_;
    QString out_dir_offered_; // what the window itself last put into the output field
    QVBoxLayout* det_layout_ = nullptr;
    bool advanced_visible_ = false;
};

// The output folder of a window with nothing remembered: "Velmora" in the videos folder, else
// in the home folder (never the working folder, which for a program started from a menu is
// its own); empty with neither.
QString default_output_folder(const QString& videos, const QString& home);

// Whether a file can be made in `folder`, or, for a folder still to be made, in its nearest
// existing parent: what the job's check of the output folder will find.
bool folder_takes_files(const std::filesystem::path& folder);

} // namespace velmora::app
