#include "app/app.h"

#include "app/field_help.h"
#include "app/gui_post.h"
#include "app/i18n.h"
#include "app/info_button.h"
#include "app/lang_box.h"
#include "app/log_window.h"
#include "app/outcome_panel.h"
#include "app/review_panel.h"
#include "app/rounded_button.h"
#include "app/rounded_dropdown.h"
#include "app/rounded_entry.h"
#include "app/rounded_spinbox.h"
#include "app/theme.h"
#include "app/win_shell.h"

#include "core/model/utf8_path.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <fstream>
#include <random>

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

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

// A label that runs `on_click` on a primary press.
class ClickLabel : public QLabel {
public:
    ClickLabel(QWidget* parent, std::function<void()> on_click)
        : QLabel(parent), on_click_(std::move(on_click)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && on_click_) {
            on_click_();
        }
        QLabel::mousePressEvent(event);
    }

private:
    std::function<void()> on_click_;
};

// A section panel: PANEL_BG inside a 1-pixel BORDER frame.
class Panel : public QWidget {
public:
    explicit Panel(QWidget* parent) : QWidget(parent) { set_background(this, QColor(PANEL_BG)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QColor(BORDER));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

QWidget* row_widget(QWidget* parent, const char* bg) {
    auto* w = new QWidget(parent);
    set_background(w, QColor(bg));
    return w;
}

// A row of a section panel, its widgets laid out left to right within `margins`.
QHBoxLayout* panel_row(QWidget* parent, QWidget*& row, const QMargins& margins) {
    row = row_widget(parent, PANEL_BG);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(margins);
    h->setSpacing(0);
    return h;
}

// Fonts that carry the globe sign; without one of them the sign is drawn instead.
bool emoji_font_installed() {
    for (const char* family : {"Segoe UI Emoji", "Segoe UI Symbol", "Noto Color Emoji",
                               "Noto Emoji", "Apple Color Emoji", "Twemoji", "Symbola"}) {
        if (QFontDatabase::hasFamily(family)) {
            return true;
        }
    }
    return false;
}

// A globe in TEXT: circle, equator, two parallels and a meridian ellipse.
QPixmap drawn_globe(int size, qreal dpr) {
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen{QColor(TEXT)};
    pen.setWidthF(1.4);
    p.setPen(pen);
    const QRectF r(1.5, 1.5, size - 3.0, size - 3.0);
    p.drawEllipse(r);
    p.drawEllipse(QRectF(r.center().x() - r.width() / 4, r.top(), r.width() / 2, r.height()));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    const qreal dy = r.height() * 0.27;
    const qreal dx = r.width() * 0.08;
    p.drawLine(QPointF(r.left() + dx, r.center().y() - dy),
               QPointF(r.right() - dx, r.center().y() - dy));
    p.drawLine(QPointF(r.left() + dx, r.center().y() + dy),
               QPointF(r.right() - dx, r.center().y() + dy));
    return pm;
}

} // namespace

App::App(fs::path app_dir, QWidget* parent)
    : QWidget(parent), app_dir_(std::move(app_dir)), runs_(new RunControl(this)),
      poster_(std::make_shared<GuiPoster>(this)) {
    set_background(this, QColor(GRASS_BG));
    setWindowTitle(APP_NAME);
    resize(980, 680);
    open_url_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    load_icons();
    settings_ = load_window_settings();
    fast_analysis.set(stored_flag(settings_, FAST_ANALYSIS_SETTING));
    connect(&fast_analysis, &BoundVar::changed, this,
            [this] { remember_flag(FAST_ANALYSIS_SETTING, fast_analysis); });
    hwaccel.set(stored_flag(settings_, HWACCEL_SETTING));
    connect(&hwaccel, &BoundVar::changed, this,
            [this] { remember_flag(HWACCEL_SETTING, hwaccel); });

    const QString remembered = text_setting(OUTPUT_FOLDER_SETTING, "");
    if (remembered.isEmpty()) {
        offer_output_folder(default_output_folder(
            QStandardPaths::writableLocation(QStandardPaths::MoviesLocation), QDir::homePath()));
    } else {
        out_dir.set(remembered);
    }
    goal_mode.set(app::tr("opt_all"));
    fill_help();

    build();
    refresh_help_texts();
    runs_->log("Ready.");
    runs_->log("Video Analyse.");
    refresh_dropdowns_i18n();
}

void App::load_icons() {
    // A missing or unreadable file simply means no icon of that kind.
    std::error_code ec;
    const fs::path ico = app_dir_ / "app_icon.ico";
    const fs::path png = app_dir_ / "app_icon.png";
    const bool has_ico = fs::exists(ico, ec);
    if (has_ico) {
        const QIcon icon(QString::fromStdU16String(ico.u16string()));
        if (!icon.isNull()) {
            setWindowIcon(icon);
        }
        win_set_taskbar_icons(this, ico);
    }
    const bool has_png = fs::exists(png, ec);
    if (has_png || !has_ico) {
        // Installed by a package, the icon is the desktop's, under the program's name.
        const QIcon icon = has_png ? QIcon(QString::fromStdU16String(png.u16string()))
                                   : QIcon::fromTheme(QStringLiteral("velmora"));
        if (!icon.isNull()) {
            // The default of every later window (the log window); this one keeps its .ico.
            QApplication::setWindowIcon(icon);
            if (!has_ico) {
                setWindowIcon(icon);
            }
        }
    }
}

void App::fill_help() {
    for (const auto& [help_key, text_key] : HELP_KEYS) {
        help_[help_key] = app::tr(text_key);
    }
}

QString App::text_setting(const char* key, const char* fallback) const {
    const auto it = settings_.find(key);
    if (it != settings_.end() && it->is_string() && !it->get<std::string>().empty()) {
        return QString::fromStdString(it->get<std::string>());
    }
    return fallback;
}

void App::remember_flag(const char* key, const BoolVar& var) {
    try {
        settings_[key] = var.get();
    } catch (const std::exception&) {
        return; // text that is no flag is not worth remembering
    }
    save_settings(settings_);
}

void App::offer_output_folder(const QString& folder) {
    out_dir_offered_ = folder;
    out_dir.set(folder);
}

bool App::output_set_by_hand() const {
    return !out_dir.get().trimmed().isEmpty() && out_dir.get() != out_dir_offered_;
}

void App::remember_output_folder() {
    const QString folder = out_dir.get().trimmed();
    if (!output_set_by_hand() || text_setting(OUTPUT_FOLDER_SETTING, "") == folder) {
        return;
    }
    // A folder the job will refuse would come back in every later window.
    if (!folder_takes_files(from_utf8(folder.toStdString()))) {
        return;
    }
    settings_[OUTPUT_FOLDER_SETTING] = folder.toStdString();
    save_settings(settings_);
}

bool folder_takes_files(const fs::path& folder) {
    std::error_code ec;
    // A folder still to be made takes files where its nearest existing parent does.
    fs::path at = folder.empty() ? fs::path(".") : folder;
    while (!fs::exists(at, ec)) {
        const fs::path up =
            at.has_parent_path() && at.parent_path() != at ? at.parent_path() : fs::path(".");
        if (up == at) {
            return false;
        }
        at = up;
    }
    if (!fs::is_directory(at, ec)) {
        return false;
    }
    // Tried, not read from the permissions: an administrator's folder, a read-only mount and
    // a full share all answer only to a write.
    const fs::path probe =
        at / from_utf8("_velmora_write_check_" + std::to_string(std::random_device{}()));
    bool written = false;
    {
        std::ofstream out(probe, std::ios::binary);
        written = out.put('x') && out.flush();
    }
    fs::remove(probe, ec);
    return written;
}

QString default_output_folder(const QString& videos, const QString& home) {
    const QString base = videos.isEmpty() ? home : videos;
    return base.isEmpty() ? QString()
                          : QDir::toNativeSeparators(QDir::cleanPath(base + '/' + APP_NAME));
}

// ------------------------------------------------------------------------------ building

QString App::form_summary_text() const {
    const QString recording = QFileInfo(in_path.get().trimmed()).fileName();
    const QString folder = QDir(out_dir.get().trimmed()).dirName();
    return recording + "  \u2192  " + folder + "  \u00b7  " + goal_mode.get() + "  \u00b7  " +
           pre_s.text() + " s / " + post_s.text() + " s";
}

void App::fold_form(bool folded) {
    if (folded) {
        form_summary->setText(form_summary_text());
        form_summary->setToolTip(app::tr("summary_tip"));
    }
    form_summary->setVisible(folded);
    form_scroll->setVisible(!folded);
    // Folded, the review or the outcome below takes the window's height; opened, the form
    // takes it back, and the pictures of the session give way to it (the outcome's is the
    // review's map again beside a review).
    auto* root = static_cast<QVBoxLayout*>(layout());
    root->setStretchFactor(bottom_, folded ? 1 : 0);
    outcome->show_picture_too(folded && !review->isVisible());
    review->show_map_too(folded);
}

void App::build() {
    field_help_ = new FieldHelp(this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(build_header());
    root->addSpacing(10);

    // The form scrolls when the screen is lower than the form (a laptop with the advanced
    // block open); the action row and the outcome stay in view below it.
    form_scroll = new QScrollArea(this);
    form_scroll->setFrameShape(QFrame::NoFrame);
    form_scroll->setWidgetResizable(true);
    form_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab goes through the fields, never to the area itself; it scrolls to the focused one.
    form_scroll->setFocusPolicy(Qt::NoFocus);
    set_background(form_scroll->viewport(), QColor(GRASS_BG));
    // On the bars only: a style sheet on the area would reach the fields and drop their palette.
    form_scroll->verticalScrollBar()->setStyleSheet(scroll_bar_style());
    form_scroll->horizontalScrollBar()->setStyleSheet(scroll_bar_style());
    auto* form = new QWidget;
    set_background(form, QColor(GRASS_BG));
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(14, 0, 14, 0);
    col->setSpacing(0);
    col->addWidget(build_io_section(form));
    col->addSpacing(10);
    col->addWidget(build_detection_section(form));
    col->addStretch();
    form_scroll->setWidget(form);
    form_summary = new QPushButton(this);
    form_summary->setFlat(true);
    form_summary->setCursor(Qt::PointingHandCursor);
    form_summary->setFont(ui_font(10, true));
    form_summary->setStyleSheet(
        QString("QPushButton { color: %1; background: %2; border: 1px solid "
                "%3; border-radius: 8px; padding: 6px 12px; text-align: "
                "left; } QPushButton:hover { background: %4; }")
            .arg(TEXT, PANEL_BG, BORDER, BTN_HOVER));
    connect(form_summary, &QPushButton::clicked, this, [this] { fold_form(false); });
    form_summary->hide();
    auto* summary_row = new QHBoxLayout();
    summary_row->setContentsMargins(14, 0, 14, 0);
    summary_row->addWidget(form_summary);
    root->addLayout(summary_row);
    root->addWidget(form_scroll, 1);
    root->addSpacing(10);

    auto* bottom = new QWidget(this);
    bottom_ = bottom;
    set_background(bottom, QColor(GRASS_BG));
    auto* b = new QVBoxLayout(bottom);
    b->setContentsMargins(14, 0, 14, 10);
    b->setSpacing(0);
    b->addWidget(build_action_row(bottom));
    b->addSpacing(6);
    lbl_progress = new QLabel(bottom);
    lbl_progress->setFont(ui_font(10));
    lbl_progress->setStyleSheet(text_colour_style());
    lbl_progress->hide(); // only while a job runs
    b->addWidget(lbl_progress);
    b->addSpacing(6);
    review = new ReviewPanel(
        bottom, [this](const auto& goals) { export_goals(goals); },
        [this](const QString& line) { runs_->log(line); });
    // The review takes the room below when shown; without it the last stretch keeps the rows
    // at the top.
    b->addWidget(review, 100);
    b->addSpacing(8); // apart from the review's buttons when both show
    outcome = new OutcomePanel(
        bottom, [this](const QUrl& url) { return open_url_(url); }, [this] { export_again(); });
    b->addWidget(outcome);
    b->addStretch(1);
    root->addWidget(bottom);

    // Files dropped on the text fields come to the window, which takes them as recordings.
    setAcceptDrops(true);
    for (auto* edit : findChildren<QLineEdit*>()) {
        edit->setAcceptDrops(false);
    }
    input_check_timer_ = new QTimer(this);
    input_check_timer_->setSingleShot(true);
    input_check_timer_->setInterval(400);
    connect(input_check_timer_, &QTimer::timeout, this, [this] { check_input(); });
    connect(&in_path, &BoundVar::changed, this, [this] { input_check_timer_->start(); });
    connect_run_control();
    load_qt_texts(lang_var.get().toStdString());
    // The window opens in the recording's field, the first to fill, not in the header's
    // language box that comes first in the Tab order.
    ent_video->entry()->setFocus(Qt::OtherFocusReason);
}

QWidget* App::build_io_section(QWidget* parent) {
    auto* io = new Panel(parent);
    auto* rows = new QVBoxLayout(io);
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    rows->addWidget(section_title(io, &lbl_sec_io, app::tr("sec_io")));
    ent_video =
        row_filepicker(io, rows, 0, "label_video", &in_path, "browse", &App::pick_input, "video");
    {
        // Under the field, past the row label.
        const int left = 12 + QFontMetrics(ui_font(10, true)).horizontalAdvance('0') * 18 + 8;
        // One line kept for the check's answer or the session's summary (never both): the
        // rows below stay where they are when either comes or goes.
        QWidget* row = nullptr;
        auto* h = panel_row(io, row, QMargins(left, 0, 12, 2));
        lbl_input_flag = new QLabel(row);
        lbl_input_flag->setFont(ui_font(10, true));
        lbl_input_flag->setStyleSheet(QString("color: %1;").arg(FOCUS_RING));
        lbl_input_flag->setWordWrap(true);
        h->addWidget(lbl_input_flag, 1);
        lbl_input_flag->hide();
        lbl_session = new QLabel(row);
        lbl_session->setFont(ui_font(10, false));
        lbl_session->setStyleSheet(QString("color: %1;").arg(TEXT));
        h->addWidget(lbl_session, 1);
        lbl_session->hide();
        lbl_input_flag->setText(QStringLiteral("0"));
        row->setMinimumHeight(lbl_input_flag->heightForWidth(400) + 2);
        lbl_input_flag->clear();
        rows->addWidget(row);
    }
    ent_out =
        row_filepicker(io, rows, 1, "label_out", &out_dir, "browse", &App::pick_output, "out");
    row_filepicker(io, rows, 2, "label_intro", &intro_path, "browse", &App::pick_intro, "intro");
    return io;
}

QWidget* App::build_detection_section(QWidget* parent) {
    auto* det = new Panel(parent);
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

    adv_frame = build_advanced_rows(det);
    adv_frame->hide();
    det_layout_->addWidget(adv_frame);
    return det;
}

void App::add_check(QWidget* row, QHBoxLayout* h, QCheckBox*& box, BoolVar& var,
                    const std::string& text_key, const char* help_key) {
    box = new QCheckBox(app::tr(text_key), row);
    style_check_box(box, QColor(PANEL_BG));
    box->setChecked(var.get());
    QCheckBox* b = box;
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

QWidget* App::build_audio_row(QWidget* parent) {
    QWidget* row = nullptr;
    auto* h = panel_row(parent, row, QMargins(12, 0, 12, 12));
    lbl_audio = new QLabel(app::tr("audio_channel"), row);
    lbl_audio->setFont(ui_font(10, true));
    lbl_audio->setStyleSheet(text_colour_style());
    i18n_widgets_.emplace_back(lbl_audio, "audio_channel");
    h->addWidget(lbl_audio);
    h->addSpacing(10);
    dd_audio = new RoundedDropdown(row, &audio_mode, {}, 420);
    h->addWidget(dd_audio);
    h->addSpacing(6);
    h->addWidget(info_button(row, "audio", {dd_audio->btn()}));
    h->addStretch();
    return row;
}

QWidget* App::build_advanced_rows(QWidget* parent) {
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
    h = panel_row(frame, row, QMargins(12, 6, 12, 6));
    add_check(row, h, cb_hwaccel, hwaccel, "hwaccel_option", "hwaccel");
    h->addStretch();
    rows->addWidget(row);
    return frame;
}

QWidget* App::build_action_row(QWidget* parent) {
    auto* actions = row_widget(parent, GRASS_BG);
    auto* a = new QHBoxLayout(actions);
    a->setContentsMargins(0, 0, 0, 0);
    a->setSpacing(0);
    btn_start = new RoundedButton(
        actions, app::tr("start_btn"), [this] { start(); }, 140, 36, 14, QColor(GRASS_BG));
    a->addWidget(btn_start);
    a->addSpacing(10);
    btn_log = new RoundedButton(
        actions, QStringLiteral("\u2630"), [this] { show_log(); }, 46, 36, 14, QColor(GRASS_BG));
    a->addWidget(btn_log);
    a->addSpacing(10);
    btn_cancel = new RoundedButton(
        actions, app::tr("cancel_btn"), [this] { cancel_run(); }, 120, 36, 14, QColor(GRASS_BG));
    btn_cancel->hide(); // only while a job runs
    a->addWidget(btn_cancel);
    a->addSpacing(14);
    prog = new QProgressBar(actions);
    prog->setOrientation(Qt::Horizontal);
    prog->setRange(0, 100);
    prog->setValue(0);
    prog->setTextVisible(false); // a percentage once a job has started
    prog->setFormat("%p %");
    prog->setAlignment(Qt::AlignCenter);
    prog->setFixedWidth(210);
    prog->setFixedHeight(24);
    prog->setStyleSheet(progress_bar_style());
    a->addWidget(prog);
    a->addSpacing(14);
    lbl_status = new QLabel(app::tr("status_ready"), actions);
    lbl_status->setFont(ui_font(10, true));
    lbl_status->setStyleSheet(text_colour_style());
    a->addWidget(lbl_status);
    a->addStretch();
    return actions;
}

QWidget* App::build_header() {
    auto* header = new QWidget(this);
    set_background(header, QColor(HEADER_BG));
    header->setFixedHeight(60);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);

    const fs::path png = app_dir_ / "app_icon.png";
    std::error_code ec;
    if (fs::exists(png, ec)) {
        const QImage image = QImage(QString::fromStdU16String(png.u16string()))
                                 .convertToFormat(QImage::Format_RGBA8888);
        if (!image.isNull()) {
            const int w = std::max(1, int(44.0 / std::max(1, image.height()) * image.width()));
            logo = new ClickLabel(
                header, [this] { open_url_(QUrl(text_setting("maker_url", DEFAULT_MAKER_URL))); });
            logo->setPixmap(QPixmap::fromImage(
                image.scaled(w, 44, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
            logo->setStyleSheet(QString("background: %1;").arg(HEADER_BG));
            safe_cursor(logo, HAND_CURSORS);
            h->addSpacing(14);
            h->addWidget(logo);
            h->addSpacing(10);
        }
    }
    if (logo == nullptr) {
        h->addSpacing(14);
    }

    lbl_header = new ClickLabel(
        header, [this] { open_url_(QUrl(text_setting("publisher_url", DEFAULT_PUBLISHER_URL))); });
    lbl_header->setText(app::tr("header_title"));
    lbl_header->setFont(ui_font(14, true, true));
    lbl_header->setStyleSheet(text_colour_style());
    safe_cursor(lbl_header, HAND_CURSORS);
    h->addWidget(lbl_header);
    h->addStretch();

    h->addSpacing(10);
    globe = new QLabel(header);
    globe->setStyleSheet(text_colour_style());
    if (emoji_font_installed()) {
        globe->setFont(ui_font(12, true));
        globe->setText(QStringLiteral("\U0001F310"));
    } else {
        globe->setPixmap(drawn_globe(18, devicePixelRatioF()));
    }
    h->addWidget(globe);
    h->addSpacing(6);

    lang_combo = new LangBox(header);
    for (const auto& c : LANG_CHOICES) {
        lang_combo->addItem(QString::fromUtf8(c.name.data(), qsizetype(c.name.size())));
    }
    std::string code = current_lang();
    if (code.empty()) {
        code = "en";
    }
    lang_var.set(QString::fromStdString(code));
    lang_combo->setCurrentText(QString::fromStdString(lang_code_to_name(code)));
    connect(lang_combo, &QComboBox::textActivated, this,
            [this](const QString& name) { on_lang_change(name); });
    h->addWidget(lang_combo);
    h->addSpacing(14);
    return header;
}

QWidget* App::section_title(QWidget* parent, QLabel** label, const QString& title) {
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

QLabel* App::row_label(QWidget* parent, const std::string& key) {
    auto* label = new QLabel(app::tr(key), parent);
    label->setFont(ui_font(10, true));
    label->setStyleSheet(text_colour_style());
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // 18 characters wide, measured like a text widget: by the width of "0".
    label->setFixedWidth(QFontMetrics(label->font()).horizontalAdvance('0') * 18);
    i18n_widgets_.emplace_back(label, key);
    return label;
}

InfoButton* App::info_button(QWidget* parent, const std::string& help_key,
                             std::initializer_list<QWidget*> fields) {
    auto* info = new InfoButton(parent, help_[help_key], 18, QColor(PANEL_BG));
    info_buttons_.emplace_back(info, help_key);
    for (QWidget* field : fields) {
        field_help_->add(field, info);
    }
    return info;
}

RoundedEntry* App::row_filepicker(QWidget* parent, QVBoxLayout* rows, int row,
                                  const std::string& label_key, StringVar* var,
                                  const std::string& btn_key, void (App::*cmd)(),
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
    i18n_widgets_.emplace_back(btn, btn_key);
    h->addWidget(btn);
    h->addSpacing(6);
    h->addWidget(info_button(w, help_key, {entry->entry(), btn}));
    rows->addWidget(w);
    return entry;
}

void App::row_spin(QWidget* parent, QVBoxLayout* rows, const std::string& label_key, BoundVar* var,
                   const model::Limit& limit, double inc, const std::string& help_key,
                   bool is_float) {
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

void App::row_dropdown(QWidget* parent, QVBoxLayout* rows, const std::string& label_key,
                       StringVar* var, const QStringList& values, const std::string& help_key,
                       int width) {
    QWidget* w = nullptr;
    auto* h = panel_row(parent, w, QMargins(12, 6, 12, 6));
    h->addWidget(row_label(w, label_key));
    h->addSpacing(8);
    auto* dd = new RoundedDropdown(w, var, values, width);
    if (label_key == "label_goals") {
        dd_goals = dd;
    }
    h->addWidget(dd);
    h->addSpacing(6);
    h->addWidget(info_button(w, help_key, {dd->btn()}));
    h->addStretch();
    rows->addWidget(w);
}

// ------------------------------------------------------------------------------ language

void App::on_lang_change(const QString& name) {
    set_language(lang_name_to_code(name.toStdString()));
}

void App::set_language(const std::string& code_in) {
    std::string code = QString::fromStdString(code_in).toLower().toStdString();
    if (std::find(LANG_CODES.begin(), LANG_CODES.end(), code) == LANG_CODES.end()) {
        code = "en";
    }
    set_lang(code);
    load_qt_texts(code);
    lang_var.set(QString::fromStdString(code));
    settings_["lang"] = code;
    save_settings(settings_); // never fails; the language changes all the same
    refresh_help_texts();
    apply_i18n();
    refresh_dropdowns_i18n();
}

void App::load_qt_texts(const std::string& code) {
    if (qt_texts_) {
        QCoreApplication::removeTranslator(qt_texts_);
        delete qt_texts_;
        qt_texts_ = nullptr;
    }
    // Qt's own words (the standard buttons, the file dialogs) in the window's language; the
    // files come with Qt's translations, and English needs none.
    auto translator = std::make_unique<QTranslator>(this);
    if (translator->load(QLocale(QString::fromStdString(code)), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qt_texts_ = translator.release();
        QCoreApplication::installTranslator(qt_texts_);
    }
}

void App::refresh_help_texts() {
    fill_help();
    for (auto& [button, key] : info_buttons_) {
        if (button) {
            button->set_text(help_[key]);
        }
    }
}

void App::apply_i18n() {
    lbl_header->setText(app::tr("header_title"));
    lbl_sec_io->setText(app::tr("sec_io"));
    lbl_sec_det->setText(app::tr("sec_det"));
    for (auto& [widget, key] : i18n_widgets_) {
        if (auto* button = qobject_cast<RoundedButton*>(widget.data())) {
            button->set_text(app::tr(key));
        } else if (auto* label = qobject_cast<QLabel*>(widget.data())) {
            label->setText(app::tr(key));
        }
    }
    btn_adv->set_text(app::tr(advanced_visible_ ? "adv_hide" : "adv_show"));
    btn_start->set_text(app::tr("start_btn"));
    btn_cancel->set_text(app::tr("cancel_btn"));
    outcome->retranslate();
    if (run_state() == RunState::running) {
        lbl_progress->setText(runs_->progress_line());
    }
    cb_match->setText(app::tr("create_match_cuts"));
    cb_review->setText(app::tr("review_option"));
    cb_fast->setText(app::tr("fast_analysis"));
    cb_hwaccel->setText(app::tr("hwaccel_option"));
    review->retranslate();
    if (log_win_) {
        log_win_->retranslate();
    }
    // The status line follows the language while it shows the ready or running text.
    show_status(run_state());
}

void App::refresh_dropdowns_i18n() {
    dd_audio->refresh_label();
    // The goals choice keeps its meaning: the rule that hands it to the job also tells
    // which of the three it is, whatever language it was chosen in.
    const auto choice = derive_goal_settings();
    if (!choice.include_opponent_goals) {
        goal_mode.set(app::tr(choice.my_pos == "unten" ? "opt_bottom" : "opt_top"));
    } else {
        goal_mode.set(app::tr("opt_all"));
    }
    dd_goals->set_values({app::tr("opt_all"), app::tr("opt_top"), app::tr("opt_bottom")});
}

void App::toggle_advanced() {
    advanced_visible_ = !advanced_visible_;
    adv_frame->setVisible(advanced_visible_);
    btn_adv->set_text(app::tr(advanced_visible_ ? "adv_hide" : "adv_show"));
    btn_adv->redraw(false);
    if (advanced_visible_) {
        scroll_to_advanced();
    }
}

void App::scroll_to_advanced() {
    // Opened below the fold of a low window, the rows would seem not to appear. Their place is
    // known only once the panel and then the scrolled form are laid out again, which Qt would
    // do later: lay them out now, then scroll.
    det_layout_->activate();
    form_scroll->widget()->layout()->activate();
    QEvent relayout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(form_scroll, &relayout);
    form_scroll->ensureWidgetVisible(adv_frame, 0, 0);
}

// ------------------------------------------------------------------------------ pickers

namespace {
// What screen recorders and capture cards write (MPEG-TS also as .m2ts and .mts); any other
// file is one filter away.
QString picker_filter() {
    return app::tr("filetype_video") + " (*.mp4 *.mkv *.mov *.flv *.ts *.m2ts *.mts *.m4v);;" +
           app::tr("filetype_all") + " (*)";
}
} // namespace

void App::pick_input() {
    // Several files at once: a recording that the recorder split.
    const QStringList files =
        QFileDialog::getOpenFileNames(this, QString(), QString(), picker_filter());
    if (!files.isEmpty()) {
        take_recordings(files);
    }
}

void App::pick_output() {
    const QString dir = QFileDialog::getExistingDirectory(this);
    if (!dir.isEmpty()) {
        out_dir.set(QDir::toNativeSeparators(dir));
        out_dir_offered_.clear(); // browsed to, even where the window offered the same folder
        remember_output_folder();
    }
}

void App::pick_intro() {
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), picker_filter());
    if (!path.isEmpty()) {
        intro_path.set(QDir::toNativeSeparators(path));
    }
}

} // namespace velmora::app
