#include "app/review_panel.h"

#include "core/model/utf8_path.h"

#include "app/gui_post.h"
#include "app/i18n.h"
#include "app/rounded_button.h"
#include "app/theme.h"

#include "core/tools/cancel.h"
#include "core/tools/ffmpeg_runner.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <thread>

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

constexpr int THUMB_W = 168;
constexpr int THUMB_H = 64;

QString team_text(const std::string& team) {
    return app::tr(team == model::TEAM_MY ? "team_my" : "team_opp");
}

} // namespace

ReviewPanel::ReviewPanel(QWidget* parent, ExportFn on_export)
    : QWidget(parent), on_export_(std::move(on_export)),
      poster_(std::make_shared<GuiPoster>(this)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    title_ = new QLabel(this);
    title_->setFont(ui_font(10, true));
    title_->setStyleSheet(text_colour_style());
    col->addWidget(title_);

    // A long session finds many goals: the list scrolls, the buttons stay below it.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(3 * (THUMB_H + 8) + 4);
    scroll->setMinimumHeight(2 * (THUMB_H + 8)); // the form above gives way, not the list
    scroll->verticalScrollBar()->setStyleSheet(scroll_bar_style());
    set_background(scroll->viewport(), QColor(GRASS_BG));
    auto* inner = new QWidget;
    set_background(inner, QColor(GRASS_BG));
    list_ = new QVBoxLayout(inner);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(4);
    scroll->setWidget(inner);
    col->addWidget(scroll);

    auto* buttons = new QHBoxLayout();
    add_ = new RoundedButton(
        this, {}, [this] { ask_for_goal(); }, 170, 30, 12);
    export_ = new RoundedButton(
        this, {}, [this] { on_export_(goals()); }, 140, 30, 12);
    buttons->addWidget(add_);
    buttons->addSpacing(10);
    buttons->addWidget(export_);
    buttons->addStretch();
    col->addLayout(buttons);
    retranslate();
    hide();
}

ReviewPanel::~ReviewPanel() {
    if (fetch_cancel_) {
        fetch_cancel_->cancel();
    }
    poster_->detach();
}

void ReviewPanel::show_goals(const fs::path& recording, const fs::path& ffmpeg,
                             std::vector<model::GoalEvent> goals,
                             std::vector<model::SessionPart> parts) {
    recording_ = recording;
    parts_ = parts.size() > 1 ? std::move(parts) : std::vector<model::SessionPart>{};
    ffmpeg_ = ffmpeg;
    std::stable_sort(goals.begin(), goals.end(),
                     [](const auto& a, const auto& b) { return a.t < b.t; });
    for (auto& r : rows_) {
        delete r.widget;
    }
    rows_.clear();
    for (auto& g : goals) {
        rows_.push_back({std::move(g)});
    }
    ++generation_;
    rebuild();
    fetch_thumbnails();
    show();
}

void ReviewPanel::add_goal(double t, const std::string& team) {
    model::GoalEvent g;
    g.t = t;
    g.team = team;
    // The match of the goal before it (the job puts it into its match's span anyway).
    for (const auto& r : rows_) {
        if (r.goal.t <= t) {
            g.match = r.goal.match;
            g.side =
                team == model::TEAM_MY ? r.goal.side : std::string(model::other_side(r.goal.side));
        }
    }
    if (g.side.empty()) {
        g.side = std::string(team == model::TEAM_MY ? model::SIDE_TOP : model::SIDE_BOTTOM);
    }
    const auto at =
        std::find_if(rows_.begin(), rows_.end(), [t](const Row& r) { return r.goal.t > t; });
    rows_.insert(at, Row{g});
    rebuild();
    fetch_thumbnails();
}

std::vector<model::GoalEvent> ReviewPanel::chosen() const {
    std::vector<model::GoalEvent> out;
    for (const auto& r : rows_) {
        if (r.box != nullptr && r.box->isChecked()) {
            out.push_back(r.goal);
        }
    }
    return out;
}

std::vector<model::GoalEvent> ReviewPanel::goals() const {
    std::vector<model::GoalEvent> out;
    for (const auto& r : rows_) {
        out.push_back(r.goal);
        out.back().cut = r.box != nullptr ? r.box->isChecked() : r.goal.cut;
    }
    return out;
}

void ReviewPanel::set_trim(std::size_t row, std::optional<double> pre, std::optional<double> post) {
    model::GoalEvent& g = rows_.at(row).goal;
    g.pre = pre;
    g.post = post;
}

void ReviewPanel::retranslate() {
    title_->setText(app::tr("review_title"));
    add_->set_text(app::tr("add_goal"));
    export_->set_text(app::tr("export_btn"));
    for (auto& r : rows_) {
        if (r.box != nullptr) {
            r.box->setText(recording_time_text(r.goal.t) + "  \u00b7  " +
                           app::tr("match_n").arg(r.goal.match) + "  \u00b7  " +
                           team_text(r.goal.team));
        }
    }
}

void ReviewPanel::rebuild() {
    // Rows keep their check and their thumbnail across a rebuild.
    std::vector<std::pair<bool, QPixmap>> kept;
    for (auto& r : rows_) {
        // A new row starts as its goal was last exported: ticked unless left out.
        kept.emplace_back(r.box == nullptr ? r.goal.cut : r.box->isChecked(),
                          r.thumb != nullptr ? r.thumb->pixmap() : QPixmap());
        delete r.widget;
        r.widget = nullptr;
        r.box = nullptr;
        r.thumb = nullptr;
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& r = rows_[i];
        r.widget = new QWidget;
        set_background(r.widget, QColor(GRASS_BG));
        auto* h = new QHBoxLayout(r.widget);
        h->setContentsMargins(0, 0, 0, 0);
        r.thumb = new QLabel(r.widget);
        r.thumb->setFixedSize(THUMB_W, THUMB_H);
        r.thumb->setStyleSheet(
            QString("background: %1; border: 1px solid %2;").arg(FIELD_BG, BORDER));
        if (!kept[i].second.isNull()) {
            r.thumb->setPixmap(kept[i].second);
        }
        r.box = new QCheckBox(r.widget);
        style_check_box(r.box, QColor(GRASS_BG));
        r.box->setChecked(kept[i].first);
        h->addWidget(r.thumb);
        h->addSpacing(10);
        h->addWidget(r.box);
        h->addStretch();
        list_->addWidget(r.widget);
    }
    retranslate();
}

void ReviewPanel::fetch_thumbnails() {
    if (ffmpeg_.empty()) {
        return;
    }
    std::vector<std::pair<std::size_t, double>> wanted;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].thumb != nullptr && rows_[i].thumb->pixmap().isNull()) {
            wanted.emplace_back(i, rows_[i].goal.t);
        }
    }
    // A new fetch takes over every row still without a picture.
    if (fetch_cancel_) {
        fetch_cancel_->cancel();
    }
    fetch_cancel_ = std::make_shared<tools::CancelFlag>();
    // One frame per goal, grabbed off the window's thread.
    grabs_.start([poster = poster_, panel = this, generation = generation_, rows = rows_.size(),
                  wanted, ffmpeg = ffmpeg_, recording = recording_, parts = parts_,
                  cancel = fetch_cancel_] {
        const tools::CancelScope scope(cancel.get());
        for (const auto& [row, t] : wanted) {
            std::optional<std::string> png;
            try {
                if (parts.empty()) {
                    png = tools::hud_snapshot_png(ffmpeg, recording, t, THUMB_W);
                } else {
                    const auto [k, at] = model::locate_in_session(parts, t);
                    png = tools::hud_snapshot_png(ffmpeg, from_utf8(parts[k].path), at, THUMB_W);
                }
            } catch (const tools::Cancelled&) {
                return;
            }
            if (cancel->cancelled()) {
                return;
            }
            if (!png) {
                continue;
            }
            poster->post([panel, generation, rows, row = row, png = std::move(*png)] {
                if (generation != panel->generation_ || rows != panel->rows_.size()) {
                    return; // the list changed meanwhile
                }
                QPixmap pm;
                pm.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                                static_cast<uint>(png.size()), "PNG");
                panel->rows_[row].thumb->setPixmap(
                    pm.scaled(THUMB_W, THUMB_H, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            });
        }
    });
}

void ReviewPanel::ask_for_goal() {
    bool ok = false;
    const QString text = QInputDialog::getText(
        this, app::tr("add_goal"), app::tr("add_goal_prompt"), QLineEdit::Normal, QString(), &ok);
    if (!ok) {
        return;
    }
    const auto t = parse_recording_time(text);
    if (!t) {
        QMessageBox::critical(this, app::tr("msg_err_title"), app::tr("bad_time").arg(text));
        return;
    }
    const QStringList teams{app::tr("team_my"), app::tr("team_opp")};
    const QString team = QInputDialog::getItem(this, app::tr("add_goal"), app::tr("add_goal_team"),
                                               teams, 0, false, &ok);
    if (!ok) {
        return;
    }
    add_goal(*t, std::string(team == teams[0] ? model::TEAM_MY : model::TEAM_OPP));
}

} // namespace velmora::app
