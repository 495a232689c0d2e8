/*
 * Builds the scrolling job form and ties its fields to bound variables, which the job's parameters
 * are later read from. The constructor first fills those variables from the settings, then builds
 * the recording section and the detection section around them. Reports from the recording field
 * refill the audio list and may move the offered output folder. A folder the window offered is
 * kept apart from one the user set, since only the latter is remembered and left alone when the
 * recording changes. On a language change the texts are looked up again and the goal choice is
 * carried over.
 */
#include "app/job_form.h"

#include "app/app.h"
#include "app/audio_entries.h"
#include "app/field_help.h"
#include "app/form_rows.h"
#include "app/i18n.h"
#include "app/info_button.h"
#include "app/rounded_button.h"
#include "app/rounded_dropdown.h"
#include "app/rounded_entry.h"
#include "app/rounded_spinbox.h"
#include "app/theme.h"

#include "core/model/utf8_path.h"
#include "core/pipeline/job_checks.h"
#include "core/tools/locate.h"
#include "core/tools/probe.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <array>
#include <fstream>
#include <random>

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

// The key is copied into the callback, so the caller's string may be gone by the time the text is
// set again.
void keep_translated(QLabel* label, const std::string& key) {
    label->setProperty(TEXT_KEY_PROPERTY, QString::fromStdString(key));
    follow_language(label, [label, key] { label->setText(app::tr(key)); });
}

void keep_translated(RoundedButton* button, const std::string& key) {
    button->setProperty(TEXT_KEY_PROPERTY, QString::fromStdString(key));
    follow_language(button, [button, key] { button->set_text(app::tr(key)); });
}

// Help key -> text key, in the order in which the info buttons are registered.
constexpr std::array<std::pair<const char*, const char*>, 14> HELP_KEYS = {{
    {"video", "tip_video"},
    {"out", "tip_out"},
    {"intro", "tip_intro"},
    {"opp", "tip_opp"},
    {"pre", "tip_pre"},
    {"post", "tip_post"},
    {"fade", "tip_fade"},
    {"matchcut", "tip_matchcut"},
    {"audio", "tip_audio"},
    {"fps", "tip_fps"},
    {"scale", "tip_scale"},
    {"confirm", "tip_confirm"},
    {"fast", "tip_fast"},
    {"hwaccel", "tip_hwaccel"},
}};

// A section panel: PANEL_BG inside a 1-pixel BORDER frame.
class SectionPanel : public QWidget {
public:
    explicit SectionPanel(QWidget* parent) : QWidget(parent) {
        set_background(this, QColor(PANEL_BG));
    }

protected:
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height,
    // so the last column and row are taken off to keep the right and bottom edges visible. The
    // sections' layouts leave a margin of 1 so that their rows do not cover the frame.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QColor(BORDER));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

// The variables get their values before the sections are built, because add_check() reads them for
// the first state of its boxes.
JobForm::JobForm(QWidget* parent, fs::path app_dir, WindowSettings& settings, FieldHelp& help)
    : QScrollArea(parent), app_dir_(std::move(app_dir)), settings_(settings), field_help_(&help) {
    // Set before the connection is made, so that loading the setting does not store it straight
    // back.
    fast_analysis.set(settings_.fast_analysis());
    connect(&fast_analysis, &BoundVar::changed, this,
            [this] { remember_flag(fast_analysis, &WindowSettings::set_fast_analysis); });
    hwaccel.set(settings_.hwaccel());
    connect(&hwaccel, &BoundVar::changed, this,
            [this] { remember_flag(hwaccel, &WindowSettings::set_hwaccel); });
    // A remembered folder goes into out_dir alone and so counts as set by hand, which stops
    // follow_recording() from replacing it. A default goes through offer_output_folder() and stays
    // replaceable.
    const QString remembered = settings_.output_folder();
    if (remembered.isEmpty()) {
        offer_output_folder(default_output_folder(
            QStandardPaths::writableLocation(QStandardPaths::MoviesLocation), QDir::homePath()));
    } else {
        out_dir.set(remembered);
    }
    goal_mode.set(app::tr("opt_all"));

    // The form scrolls when the screen is lower than the form (a laptop with the advanced
    // block open); the action row and the outcome stay in view below it.
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab goes through the fields, never to the area itself; it scrolls to the focused one.
    setFocusPolicy(Qt::NoFocus);
    set_background(viewport(), QColor(GRASS_BG));
    // On the bars only: a style sheet on the area would reach the fields and drop their palette.
    verticalScrollBar()->setStyleSheet(scroll_bar_style());
    horizontalScrollBar()->setStyleSheet(scroll_bar_style());
    auto* form = new QWidget;
    set_background(form, QColor(GRASS_BG));
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(14, 0, 14, 0);
    col->setSpacing(0);
    col->addWidget(build_io_section(form));
    col->addSpacing(10);
    col->addWidget(build_detection_section(form));
    col->addStretch();
    // The scroll area takes ownership of the form, which was made without a parent.
    setWidget(form);
    // Needs both dropdowns, so it comes after the sections are built.
    refresh_dropdowns_i18n();
}

void JobForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        refresh_texts();
        refresh_dropdowns_i18n();
    }
    QScrollArea::changeEvent(event);
}

// Covers the texts that were not registered with follow_language(): section titles, check boxes
// and the advanced button, whose text also depends on whether the block is open. Row labels,
// browse buttons and info buttons renew their own.
void JobForm::refresh_texts() {
    lbl_sec_io->setText(app::tr("sec_io"));
    lbl_sec_det->setText(app::tr("sec_det"));
    btn_adv->set_text(app::tr(advanced_visible_ ? "adv_hide" : "adv_show"));
    cb_match->setText(app::tr("create_match_cuts"));
    cb_review->setText(app::tr("review_option"));
    cb_fast->setText(app::tr("fast_analysis"));
    cb_hwaccel->setText(app::tr("hwaccel_option"));
}

// The comparison is by content, as one side is a std::string. A key that is not in the table gives
// an empty text.
QString JobForm::help_text(const std::string& help_key) {
    for (const auto& [key, text_key] : HELP_KEYS) {
        if (key == help_key) {
            return app::tr(text_key);
        }
    }
    return {};
}

// One routine serves both remembered flags: `store` is the settings' setter to call, and it is
// called only when the variable's text reads as a flag.
void JobForm::remember_flag(const BoolVar& var, void (WindowSettings::*store)(bool)) {
    bool on = false;
    try {
        on = var.get();
    } catch (const std::exception&) {
        return; // text that is no flag is not worth remembering
    }
    (settings_.*store)(on);
}

// Keeps the exact text offered, so that output_set_by_hand() can later tell an untouched offer
// from an edit.
void JobForm::offer_output_folder(const QString& folder) {
    out_dir_offered_ = folder;
    out_dir.set(folder);
}

// An empty field counts as not set, so clearing it lets the next recording offer its folder again.
// Typing exactly the offered folder also counts as not set.
bool JobForm::output_set_by_hand() const {
    return !out_dir.get().trimmed().isEmpty() && out_dir.get() != out_dir_offered_;
}

// The cheap comparisons come first, because the last check writes a file to the disk.
void JobForm::remember_output_folder() {
    const QString folder = out_dir.get().trimmed();
    if (!output_set_by_hand() || settings_.output_folder() == folder) {
        return;
    }
    // A folder the job will refuse would come back in every later window.
    if (!folder_takes_files(from_utf8(folder.toStdString()))) {
        return;
    }
    settings_.set_output_folder(folder);
}

// Only last path components are shown: "/v/match.mp4" and "/v/clips" appear as "match.mp4" and
// "clips", followed by the goal choice and the seconds before and after, such as "8 s / 4 s".
QString JobForm::form_summary_text() const {
    const QString recording = QFileInfo(in_path.get().trimmed()).fileName();
    const QString folder = QDir(out_dir.get().trimmed()).dirName();
    return recording + "  \u2192  " + folder + "  \u00b7  " + goal_mode.get() + "  \u00b7  " +
           pre_s.text() + " s / " + post_s.text() + " s";
}

// The handlers connected here use dd_audio, which build_detection_section() makes later, so the
// recording field must not report anything before both sections exist.
QWidget* JobForm::build_io_section(QWidget* parent) {
    auto* io = new SectionPanel(parent);
    auto* rows = new QVBoxLayout(io);
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    rows->addWidget(section_title(io, &lbl_sec_io, app::tr("sec_io")));
    recording_ = new RecordingField(io, in_path, app_dir_, *field_help_);
    connect(recording_, &RecordingField::taken, this, [this] { refresh_audio_streams(); });
    connect(recording_, &RecordingField::usable, this,
            [this](const std::vector<fs::path>& files) { follow_recording(files); });
    connect(recording_, &RecordingField::audio_found, this, [this](const QStringList& labels) {
        // A typed or pasted path fills the list as Browse does; a list that is already right
        // keeps the user's choice.
        if (labels != dd_audio->values()) {
            dd_audio->set_values(labels);
        }
    });
    rows->addWidget(recording_);
    ent_out =
        row_filepicker(io, rows, 1, "label_out", &out_dir, "browse", &JobForm::pick_output, "out");
    row_filepicker(io, rows, 2, "label_intro", &intro_path, "browse", &JobForm::pick_intro,
                   "intro");
    return io;
}

// Fills the panel from top to bottom, so the order of the calls is the order on the screen.
// det_layout_ is kept as a member because scroll_to_advanced() has to activate it.
QWidget* JobForm::build_detection_section(QWidget* parent) {
    auto* det = new SectionPanel(parent);
    det_layout_ = new QVBoxLayout(det);
    det_layout_->setContentsMargins(1, 1, 1, 1);
    det_layout_->setSpacing(0);
    det_layout_->addWidget(section_title(det, &lbl_sec_det, app::tr("sec_det")));
    row_dropdown(det, det_layout_, "label_goals", &goal_mode,
                 {app::tr("opt_all"), app::tr("opt_top"), app::tr("opt_bottom")}, "opp", 220);
    row_spin(det, det_layout_, "label_pre", &pre_s, model::LIMITS.pre_s, 1, "pre", false);
    row_spin(det, det_layout_, "label_post", &post_s, model::LIMITS.post_s, 1, "post", false);
    row_spin(det, det_layout_, "label_fade", &fade_s, model::LIMITS.fade_s, 0.05, "fade", true);
    {
        // The two job options side by side: a row less for a laptop screen.
        QWidget* row = nullptr;
        auto* h = panel_row(det, row, QMargins(12, 6, 12, 10));
        add_check(row, h, cb_match, make_match_cut, "create_match_cuts", "matchcut");
        h->addSpacing(30);
        add_check(row, h, cb_review, review_goals, "review_option", nullptr);
        h->addStretch();
        det_layout_->addWidget(row);
    }
    det_layout_->addWidget(build_audio_row(det));

    QWidget* row = nullptr;
    auto* h = panel_row(det, row, QMargins(12, 0, 12, 12));
    btn_adv = new RoundedButton(
        row, app::tr("adv_show"), [this] { toggle_advanced(); }, 180, 32, 12, QColor(PANEL_BG));
    h->addWidget(btn_adv);
    h->addStretch();
    det_layout_->addWidget(row);

    // The advanced rows are built at once and only hidden, so their fields exist even if the block
    // is never opened.
    adv_frame = build_advanced_rows(det);
    adv_frame->hide();
    det_layout_->addWidget(adv_frame);
    return det;
}

// Ties box and variable together in both directions. This does not loop, because a check box emits
// toggled only when its state really changes. A null help_key leaves out the info button.
void JobForm::add_check(QWidget* row, QHBoxLayout* h, QCheckBox*& box, BoolVar& var,
                        const std::string& text_key, const char* help_key) {
    box = new QCheckBox(app::tr(text_key), row);
    style_check_box(box, QColor(PANEL_BG));
    box->setChecked(var.get());
    QCheckBox* b = box;
    // The variable is the connection's context object, so the connection ends with it and the
    // captured reference is not used afterwards.
    connect(b, &QCheckBox::toggled, &var, [&var](bool on) { var.set(on); });
    connect(&var, &BoundVar::changed, b, [b, &var] {
        try {
            b->setChecked(var.get());
        } catch (const std::exception&) {
            // Text that is no flag leaves the box as it is.
        }
    });
    h->addWidget(box);
    if (help_key != nullptr) {
        h->addSpacing(6);
        h->addWidget(info_button(row, help_key, {box}));
    }
}

QWidget* JobForm::build_audio_row(QWidget* parent) {
    QWidget* row = nullptr;
    auto* h = panel_row(parent, row, QMargins(12, 0, 12, 12));
    lbl_audio = new QLabel(app::tr("audio_channel"), row);
    lbl_audio->setFont(ui_font(10, true));
    lbl_audio->setStyleSheet(text_colour_style());
    keep_translated(lbl_audio, "audio_channel");
    h->addWidget(lbl_audio);
    h->addSpacing(10);
    // Starts with no entries; refresh_audio_streams() or the recording field's audio_found signal
    // fills it.
    dd_audio = new RoundedDropdown(row, &audio_mode, {}, 420);
    h->addWidget(dd_audio);
    h->addSpacing(6);
    h->addWidget(info_button(row, "audio", {dd_audio->btn()}));
    h->addStretch();
    return row;
}

QWidget* JobForm::build_advanced_rows(QWidget* parent) {
    auto* frame = row_widget(parent, PANEL_BG);
    auto* rows = new QVBoxLayout(frame);
    rows->setContentsMargins(0, 0, 0, 10);
    rows->setSpacing(0);
    row_spin(frame, rows, "label_fps", &analysis_fps, model::LIMITS.analysis_fps, 1, "fps", false);
    row_spin(frame, rows, "label_scale", &scale, model::LIMITS.scale, 1, "scale", false);
    row_spin(frame, rows, "label_confirm", &confirm_frames, model::LIMITS.confirm_frames, 1,
             "confirm", false);
    QWidget* row = nullptr;
    auto* h = panel_row(frame, row, QMargins(12, 6, 12, 6));
    add_check(row, h, cb_fast, fast_analysis, "fast_analysis", "fast");
    h->addStretch();
    rows->addWidget(row);
    // The same pointer is reused for the second row, so the first must already be in the layout by
    // now.
    h = panel_row(frame, row, QMargins(12, 6, 12, 6));
    add_check(row, h, cb_hwaccel, hwaccel, "hwaccel_option", "hwaccel");
    h->addStretch();
    rows->addWidget(row);
    return frame;
}

// Hands the label back through `label`, so that refresh_texts() can reach it later.
QWidget* JobForm::section_title(QWidget* parent, QLabel** label, const QString& title) {
    auto* bar = row_widget(parent, HEADER_BG);
    bar->setFixedHeight(30);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(10, 0, 0, 0);
    *label = new QLabel(title, bar);
    (*label)->setFont(ui_font(11, true));
    (*label)->setStyleSheet(text_colour_style());
    h->addWidget(*label, 0, Qt::AlignVCenter);
    h->addStretch();
    return bar;
}

// The member hides the free function of the same name, hence the app:: on the call.
QLabel* JobForm::row_label(QWidget* parent, const std::string& key) {
    auto* label = app::row_label(parent, app::tr(key));
    keep_translated(label, key);
    return label;
}

// Each widget in `fields` is registered with the shared field help, which links it to this button.
// Callers pass the inner widget that the user works in, such as entry->entry() or spin->spin(),
// not the rounded frame around it.
InfoButton* JobForm::info_button(QWidget* parent, const std::string& help_key,
                                 std::initializer_list<QWidget*> fields) {
    auto* info = new InfoButton(parent, help_text(help_key), 18, QColor(PANEL_BG));
    info->setProperty(HELP_KEY_PROPERTY, QString::fromStdString(help_key));
    follow_language(info, [info, help_key] { info->set_text(help_text(help_key)); });
    for (QWidget* field : fields) {
        field_help_->add(field, info);
    }
    return info;
}

// `cmd` is the member function that the button runs on this form. `row` matters only for the space
// above: 10 pixels for row 0, 6 for the others.
RoundedEntry* JobForm::row_filepicker(QWidget* parent, QVBoxLayout* rows, int row,
                                      const std::string& label_key, StringVar* var,
                                      const std::string& btn_key, void (JobForm::*cmd)(),
                                      const std::string& help_key) {
    QWidget* w = nullptr;
    auto* h = panel_row(parent, w, QMargins(12, row == 0 ? 10 : 6, 12, 6));
    h->addWidget(row_label(w, label_key));
    h->addSpacing(8);
    auto* entry = new RoundedEntry(w, var, 62, 34, 12, QColor(PANEL_BG));
    h->addWidget(entry, 1);
    h->addSpacing(6);
    auto* btn = new RoundedButton(
        w, app::tr(btn_key), [this, cmd] { (this->*cmd)(); }, 110, 34, 12, QColor(PANEL_BG));
    keep_translated(btn, btn_key);
    h->addWidget(btn);
    h->addSpacing(6);
    h->addWidget(info_button(w, help_key, {entry->entry(), btn}));
    rows->addWidget(w);
    return entry;
}

// The spinbox gets the offered range of the limit; values_error() is what puts the values to the
// job's own check.
void JobForm::row_spin(QWidget* parent, QVBoxLayout* rows, const std::string& label_key,
                       BoundVar* var, const model::Limit& limit, double inc,
                       const std::string& help_key, bool is_float) {
    QWidget* w = nullptr;
    auto* h = panel_row(parent, w, QMargins(12, 6, 12, 6));
    h->addWidget(row_label(w, label_key));
    h->addSpacing(8);
    auto* spin =
        new RoundedSpinbox(w, var, limit.offered_low, limit.offered_high, inc, 8, 34, 12, is_float);
    h->addWidget(spin);
    h->addSpacing(6);
    h->addWidget(info_button(w, help_key, {spin->spin()}));
    h->addStretch();
    rows->addWidget(w);
}

void JobForm::row_dropdown(QWidget* parent, QVBoxLayout* rows, const std::string& label_key,
                           StringVar* var, const QStringList& values, const std::string& help_key,
                           int width) {
    QWidget* w = nullptr;
    auto* h = panel_row(parent, w, QMargins(12, 6, 12, 6));
    h->addWidget(row_label(w, label_key));
    h->addSpacing(8);
    auto* dd = new RoundedDropdown(w, var, values, width);
    // refresh_dropdowns_i18n() uses dd_goals without a null check, so the goals row must keep this
    // label key.
    if (label_key == "label_goals") {
        dd_goals = dd;
    }
    h->addWidget(dd);
    h->addSpacing(6);
    h->addWidget(info_button(w, help_key, {dd->btn()}));
    h->addStretch();
    rows->addWidget(w);
}

void JobForm::refresh_dropdowns_i18n() {
    dd_audio->refresh_label();
    // The goals choice keeps its meaning: the rule that hands it to the job also tells
    // which of the three it is, whatever language it was chosen in.
    const auto choice = derive_goal_settings();
    // With opponent goals included the choice is "all", whatever my_pos says. Otherwise "unten"
    // stands for the bottom entry and any other value for the top one.
    if (!choice.include_opponent_goals) {
        goal_mode.set(app::tr(choice.my_pos == "unten" ? "opt_bottom" : "opt_top"));
    } else {
        goal_mode.set(app::tr("opt_all"));
    }
    // The variable was set first, so its text is already one of the new entries when the list is
    // replaced.
    dd_goals->set_values({app::tr("opt_all"), app::tr("opt_top"), app::tr("opt_bottom")});
}

void JobForm::toggle_advanced() {
    advanced_visible_ = !advanced_visible_;
    adv_frame->setVisible(advanced_visible_);
    btn_adv->set_text(app::tr(advanced_visible_ ? "adv_hide" : "adv_show"));
    btn_adv->redraw(false);
    if (advanced_visible_) {
        scroll_to_advanced();
    }
}

void JobForm::scroll_to_advanced() {
    // Opened below the fold of a low window, the rows would seem not to appear. Their place is
    // known only once the panel and then the scrolled form are laid out again, which Qt would
    // do later: lay them out now, then scroll.
    det_layout_->activate();
    // From the inside out: the panel's layout has to be current before the form's can give it the
    // right height.
    widget()->layout()->activate();
    // Sent, not posted, so the scroll area takes in the form's new size before this returns;
    // otherwise the next line would scroll within the old range.
    QEvent relayout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &relayout);
    ensureWidgetVisible(adv_frame, 0, 0);
}

void JobForm::pick_output() {
    const QString dir = QFileDialog::getExistingDirectory(this);
    // A cancelled dialog returns an empty string and changes nothing.
    if (!dir.isEmpty()) {
        out_dir.set(QDir::toNativeSeparators(dir));
        // Must come before remember_output_folder(), which returns early for a folder equal to the
        // offered one.
        out_dir_offered_.clear(); // browsed to, even where the window offered the same folder
        remember_output_folder();
    }
}

void JobForm::pick_intro() {
    const QString path =
        QFileDialog::getOpenFileName(this, QString(), QString(), video_file_filter());
    if (!path.isEmpty()) {
        intro_path.set(QDir::toNativeSeparators(path));
    }
}

// get() throws on a field whose text is no number. The fields before it are then already copied,
// so `p` is not to be used after an exception.
void JobForm::read_numbers(pipeline::JobParams& p) const {
    p.pre_s = pre_s.get();
    p.post_s = post_s.get();
    p.fade_s = fade_s.get();
    p.analysis_fps = analysis_fps.get();
    p.scale = scale.get();
    p.confirm_frames = confirm_frames.get();
}

// Two separate try blocks tell a field that cannot be read from a value that the job would refuse;
// only the second gives a message. An empty result is therefore no proof that every field holds a
// number.
std::optional<std::string> JobForm::values_error() const {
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

// Waits for ffprobe to list the streams before it returns. A path that does not exist leaves the
// present list and choice untouched, while a missing ffprobe empties both.
void JobForm::refresh_audio_streams() {
    const std::string input = trimmed_utf8(in_path);
    if (!path_exists(input)) {
        return;
    }
    const auto ffprobe = tools::resolve_ffprobe(app_dir_);
    if (!ffprobe) {
        // The choice is cleared along with the list, so that no label from an earlier recording
        // remains selected.
        audio_mode.set(QString());
        dd_audio->set_values({});
        return;
    }
    dd_audio->set_values(
        audio_entry_labels(tools::ffprobe_list_audio_streams(*ffprobe, from_utf8(input))));
}

std::string JobForm::parse_audio_mode(const QString& label) {
    return pipeline::parse_audio_mode(label.toStdString());
}

pipeline::GoalSettings JobForm::derive_goal_settings() const {
    return pipeline::derive_goal_settings(goal_mode.get().toStdString(),
                                          app::tr("opt_top").toStdString(),
                                          app::tr("opt_bottom").toStdString());
}

// Offers the folder of the first file: "/rec/a.mp4" gives "/rec". As an offer it is replaced by
// the next recording and is not stored in the settings.
void JobForm::follow_recording(const std::vector<fs::path>& files) {
    if (files.empty() || output_set_by_hand()) {
        return;
    }
    const QString folder = QFileInfo(QString::fromStdString(to_utf8(files.front()))).absolutePath();
    offer_output_folder(QDir::toNativeSeparators(folder));
}

bool folder_takes_files(const fs::path& folder) {
    std::error_code ec;
    // A folder still to be made takes files where its nearest existing parent does.
    fs::path at = folder.empty() ? fs::path(".") : folder;
    // Climbs to the first path that exists: for "/data/new/clips" with only "/data" there, it
    // passes "clips" and "new" and tests "/data". Nothing is created on the way.
    while (!fs::exists(at, ec)) {
        // A relative name such as "clips" has no parent path, so the search goes on at the current
        // directory. If that is missing too, `up` equals `at` and the loop ends.
        const fs::path up =
            at.has_parent_path() && at.parent_path() != at ? at.parent_path() : fs::path(".");
        if (up == at) {
            return false;
        }
        at = up;
    }
    // An existing file in the place of a folder cannot hold the output.
    if (!fs::is_directory(at, ec)) {
        return false;
    }
    // Tried, not read from the permissions: an administrator's folder, a read-only mount and
    // a full share all answer only to a write.
    const fs::path probe =
        at / from_utf8("_velmora_write_check_" + std::to_string(std::random_device{}()));
    bool written = false;
    {
        // The inner block closes the stream before the file is removed; Windows does not normally
        // delete a file that is still open.
        std::ofstream out(probe, std::ios::binary);
        // put() may only fill the stream's buffer, so the flush is what brings out a write error
        // such as a full disk.
        written = out.put('x') && out.flush();
    }
    // A failed removal goes into `ec` and does not change the answer, which is about writing only.
    fs::remove(probe, ec);
    return written;
}

QString default_output_folder(const QString& videos, const QString& home) {
    const QString base = videos.isEmpty() ? home : videos;
    // Without the check for an empty base the path would become "/" and the name, a folder at the
    // root. With both places unknown the field is left empty; otherwise "/home/a/Videos" gets the
    // application's name as a subfolder.
    return base.isEmpty() ? QString()
                          : QDir::toNativeSeparators(QDir::cleanPath(base + '/' + APP_NAME));
}

} // namespace velmora::app
