#include "app/app.h"

#include "app/field_help.h"
#include "app/form_rows.h"
#include "app/gui_post.h"
#include "app/header_bar.h"
#include "app/i18n.h"
#include "app/job_form.h"
#include "app/log_window.h"
#include "app/outcome_panel.h"
#include "app/review_panel.h"
#include "app/rounded_button.h"
#include "app/rounded_entry.h"
#include "app/theme.h"
#include "app/win_shell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTranslator>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora::app {

namespace fs = std::filesystem;

App::App(fs::path app_dir, QWidget* parent)
    : QWidget(parent), app_dir_(std::move(app_dir)), runs_(new RunControl(this)),
      poster_(std::make_shared<GuiPoster>(this)) {
    set_background(this, QColor(GRASS_BG));
    setWindowTitle(APP_NAME);
    resize(980, 680);
    open_url_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    load_icons();
    build();
    runs_->log("Ready.");
    runs_->log("Video Analyse.");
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
            // An .ico that exists keeps this window from taking the second icon, even if the .ico
            // gave no usable image.
            if (!has_ico) {
                setWindowIcon(icon);
            }
        }
    }
}

// ------------------------------------------------------------------------------ building

void App::fold_form(bool folded) {
    if (folded) {
        form_summary->setText(form_->form_summary_text());
        form_summary->setToolTip(app::tr("summary_tip"));
    }
    form_summary->setVisible(folded);
    form_->setVisible(!folded);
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
    build_header();
    root->addWidget(header_);
    root->addSpacing(10);

    form_ = new JobForm(this, app_dir_, settings_, *field_help_);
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
    root->addWidget(form_, 1);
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
    connect_run_control();
    load_qt_texts(lang_var.get().toStdString());
    // The window opens in the recording's field, the first to fill, not in the header's
    // language box that comes first in the Tab order.
    form_->recording()->entry()->entry()->setFocus(Qt::OtherFocusReason);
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

void App::build_header() {
    header_ = new HeaderBar(this, app_dir_ / "app_icon.png");
    connect(header_, &HeaderBar::logo_clicked, this,
            [this] { open_url_(QUrl(settings_.maker_url())); });
    connect(header_, &HeaderBar::title_clicked, this,
            [this] { open_url_(QUrl(settings_.publisher_url())); });
    connect(header_, &HeaderBar::language_chosen, this,
            [this](const std::string& code) { set_language(code); });
    std::string code = current_lang();
    if (code.empty()) {
        code = "en";
    }
    lang_var.set(QString::fromStdString(code));
    header_->show_language(code);
}

// ------------------------------------------------------------------------------ language

void App::set_language(const std::string& code_in) {
    std::string code = QString::fromStdString(code_in).toLower().toStdString();
    if (std::find(LANG_CODES.begin(), LANG_CODES.end(), code) == LANG_CODES.end()) {
        code = "en";
    }
    set_lang(code);
    load_qt_texts(code);
    lang_var.set(QString::fromStdString(code));
    settings_.set_lang(code);
    // Sent, not posted: the window shows the new language as soon as the switch returns.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(this, &change);
}

void App::changeEvent(QEvent* event) {
    // Also posted by Qt when its own texts' translator changes: retranslating twice is harmless.
    if (event->type() == QEvent::LanguageChange && header_ != nullptr) {
        apply_i18n();
    }
    QWidget::changeEvent(event);
}

void App::load_qt_texts(const std::string& code) {
    if (qt_texts_) {
        // Removed from the application before it is deleted, so that no lookup can reach a
        // translator that is gone.
        QCoreApplication::removeTranslator(qt_texts_);
        delete qt_texts_;
        qt_texts_ = nullptr;
    }
    // Qt's own words (the standard buttons, the file dialogs) in the window's language; the
    // files come with Qt's translations, and English needs none.
    auto translator = std::make_unique<QTranslator>(this);
    // Looks for a file named from the parts, such as qtbase_de for the code "de", in Qt's
    // translations folder. If none loads, the smart pointer deletes the translator and Qt's
    // built-in English texts stay in use.
    if (translator->load(QLocale(QString::fromStdString(code)), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Ownership passes to this window, the translator's parent, once loading has worked. The
        // member keeps it within reach for the next language change.
        qt_texts_ = translator.release();
        QCoreApplication::installTranslator(qt_texts_);
    }
}

void App::apply_i18n() {
    btn_start->set_text(app::tr("start_btn"));
    btn_cancel->set_text(app::tr("cancel_btn"));
    outcome->retranslate();
    if (run_state() == RunState::running) {
        lbl_progress->setText(runs_->progress_line());
    }
    review->retranslate();
    if (log_win_) {
        log_win_->retranslate();
    }
    // The status line follows the language while it shows the ready or running text.
    show_status(run_state());
}

// ------------------------------------------------------------------------------ pickers

void App::pick_input() {
    form_->recording()->pick();
}

void App::pick_output() {
    form_->pick_output();
}

void App::pick_intro() {
    form_->pick_intro();
}

} // namespace velmora::app
