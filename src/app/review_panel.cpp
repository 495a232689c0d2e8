/*
 * Keeps a list of goals in time order beside a clip player and under a session map, and hands the
 * goals to the export callback. The shared state is rows_: show_goals fills it, add_goal and
 * remove_goal change it, rebuild makes its widgets anew and fetch_thumbnails asks for the pictures
 * still missing. Rows are known by index, so a changed list is rebuilt before a row is selected,
 * and generation_ together with the row count exposes pictures asked for an older list. Map clicks
 * near a goal, row clicks and the arrow keys end in select, which gives the goal's clip to the
 * player; spans moved there come back through span_moved.
 */
#include "app/review_panel.h"

#include "core/model/utf8_path.h"

#include "app/goal_player.h"
#include "app/i18n.h"
#include "app/rounded_button.h"
#include "app/session_map.h"
#include "app/theme.h"
#include "app/trim_bar.h"

#include "core/tools/ffmpeg_runner.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

constexpr int THUMB_W = 126;
constexpr int THUMB_H = 48;
constexpr int ROW_SPACING = 4;

// Any team other than TEAM_MY is named as the opponent, an empty one included.
QString team_text(const std::string& team) {
    return app::tr(team == model::TEAM_MY ? "team_my" : "team_opp");
}

} // namespace

ReviewPanel::ReviewPanel(QWidget* parent, ExportFn on_export, LogFn log)
    : QWidget(parent), on_export_(std::move(on_export)) {
    // The keys of the review come here: nothing inside takes the focus from the panel.
    setFocusPolicy(Qt::StrongFocus);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* heading = new QHBoxLayout();
    title_ = new QLabel(this);
    title_->setFont(ui_font(10, true));
    title_->setStyleSheet(text_colour_style());
    keys_ = new QLabel(this);
    keys_->setFont(ui_font(9));
    keys_->setStyleSheet(text_colour_style());
    heading->addWidget(title_);
    heading->addStretch();
    heading->addWidget(keys_);
    col->addLayout(heading);

    // The panel takes the focus first, so that the review keys work right after a click on the
    // map.
    map_ = new SessionMap(this, [this](double t) {
        setFocus(Qt::MouseFocusReason);
        go_to(t);
    });
    col->addWidget(map_);

    auto* body = new QHBoxLayout();
    body->setSpacing(10);
    // A long session finds many goals: the list scrolls beside the player.
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setMinimumHeight(2 * (THUMB_H + ROW_SPACING));
    scroll_->setMinimumWidth(THUMB_W + 300);
    scroll_->verticalScrollBar()->setStyleSheet(scroll_bar_style());
    set_background(scroll_->viewport(), QColor(GRASS_BG));
    auto* inner = new QWidget;
    set_background(inner, QColor(GRASS_BG));
    list_ = new QVBoxLayout(inner);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(ROW_SPACING);
    // This stretch has to stay the last item: it pushes the rows to the top, and rebuild inserts
    // each row just before it.
    list_->addStretch();
    scroll_->setWidget(inner);
    body->addWidget(scroll_, 4);
    player_ = new GoalPlayer(this, std::move(log),
                             [this](double start, double end) { span_moved(start, end); });
    body->addWidget(player_, 5);
    col->addLayout(body, 1);

    auto* buttons = new QHBoxLayout();
    add_ = new RoundedButton(
        this, {}, [this] { ask_for_goal(); }, 170, 30, 12);
    remove_ = new RoundedButton(
        this, {},
        [this] {
            if (selected_) {
                remove_goal(*selected_);
            }
        },
        150, 30, 12);
    // Export gets goals(), not chosen(): unticked goals go along too, with their cut flag false.
    export_ = new RoundedButton(
        this, {}, [this] { on_export_(goals()); }, 140, 30, 12);
    // A button that took the focus on a click would draw Space and Enter away from keyPressEvent.
    for (auto* b : {add_, remove_, export_}) {
        b->setFocusPolicy(Qt::NoFocus);
    }
    buttons->addWidget(add_);
    buttons->addSpacing(10);
    buttons->addWidget(remove_);
    buttons->addStretch();
    buttons->addWidget(export_);
    col->addLayout(buttons);
    remove_->configure_state(ButtonState::disabled);
    // The labels and buttons were made without words; this call gives them their first text, so it
    // has to come after all of them and the player exist.
    retranslate();
    hide();
}

ReviewPanel::~ReviewPanel() = default;

void ReviewPanel::show_goals(const fs::path& recording, const fs::path& ffmpeg,
                             std::vector<model::GoalEvent> goals,
                             std::vector<model::SessionPart> parts) {
    recording_ = recording;
    // A single part counts as no parts: parts_ is either empty or holds at least two, and
    // fetch_thumbnails then reads straight from recording_.
    parts_ = parts.size() > 1 ? std::move(parts) : std::vector<model::SessionPart>{};
    ffmpeg_ = ffmpeg;
    // add_goal relies on this order to find its place and the goal before it. Goals with equal
    // times keep the order they came in.
    std::stable_sort(goals.begin(), goals.end(),
                     [](const auto& a, const auto& b) { return a.t < b.t; });
    // Rows hold plain pointers, so clearing the vector alone would leave the old widgets standing
    // in the list.
    for (auto& r : rows_) {
        delete r.widget;
    }
    rows_.clear();
    for (auto& g : goals) {
        rows_.push_back({std::move(g)});
    }
    selected_.reset();
    // The new list may have as many rows as the old one, so the row count alone would not stop
    // late pictures of the old recording.
    ++generation_;
    player_->set_recording(recording_, parts_, ffmpeg_);
    rebuild();
    fetch_thumbnails();
    show();
    // Nothing plays before the user picks a goal (Down picks the first).
    remove_->configure_state(ButtonState::disabled);
    setFocus(Qt::OtherFocusReason);
}

// The events and goals are kept as given, so that redraw_map can later draw them again together
// with the goals added by hand.
void ReviewPanel::show_map(const std::vector<model::Event>& events,
                           const std::vector<model::GoalEvent>& goals, double duration) {
    map_events_ = events;
    map_goals_ = goals;
    map_duration_ = duration;
    map_->show_session(map_events_, map_goals_, map_duration_);
}

// Starts from the goals given to show_map each time and adds the rows made by hand, so a removed
// goal disappears simply by no longer being in rows_. Ticks and trims play no part here.
void ReviewPanel::redraw_map() {
    if (map_duration_ <= 0.0) {
        return; // no map was shown
    }
    std::vector<model::GoalEvent> goals = map_goals_;
    for (const auto& r : rows_) {
        if (r.by_hand) {
            goals.push_back(r.goal);
        }
    }
    std::stable_sort(goals.begin(), goals.end(),
                     [](const auto& a, const auto& b) { return a.t < b.t; });
    map_->show_session(map_events_, goals, map_duration_);
}

// Changes what rows without a span of their own show; a goal with its own pre or post keeps that
// value, each side by itself.
void ReviewPanel::set_default_span(double pre, double post) {
    default_pre_ = pre;
    default_post_ = post;
    for (auto& r : rows_) {
        show_span_text(r);
    }
}

// With a default of 8 s, a goal without pre gives 8, and one trimmed to 3 gives 3. An explicit 0
// is a value too and does not fall back to the default.
double ReviewPanel::pre_of(const model::GoalEvent& g) const {
    return g.pre.value_or(default_pre_);
}

double ReviewPanel::post_of(const model::GoalEvent& g) const {
    return g.post.value_or(default_post_);
}

void ReviewPanel::show_span_text(Row& r) const {
    // A row has no span label between being put into rows_ and the next rebuild.
    if (r.span != nullptr) {
        r.span->setText("\u2212" + QString::number(pre_of(r.goal), 'f', 1) + " s / +" +
                        QString::number(post_of(r.goal), 'f', 1) + " s");
    }
}

// Needs the row's widgets, so rebuild has to run first after a change of the list. An index past
// the end is ignored and leaves the selection as it was.
void ReviewPanel::select(std::size_t row) {
    if (row >= rows_.size()) {
        return;
    }
    selected_ = row;
    paint_selection();
    const auto& g = rows_[row].goal;
    // The clip cannot begin before the recording: a goal at 5 s with 8 s before it starts at 0,
    // not at -3. The end is not limited here.
    player_->show_goal(g.t, std::max(0.0, g.t - pre_of(g)), g.t + post_of(g));
    scroll_->ensureWidgetVisible(rows_[row].widget, 0, 0);
    // Only goals added by hand can be removed; remove_goal checks the same again for the Delete
    // key.
    remove_->configure_state(rows_[row].by_hand ? ButtonState::normal : ButtonState::disabled);
}

void ReviewPanel::paint_selection() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // An empty selected_ equals no index, so without a selection every row gets the plain
        // background.
        const QColor bg(selected_ == i ? HEADER_BG : GRASS_BG);
        set_background(rows_[i].widget, bg);
        style_check_box(rows_[i].box, bg);
        rows_[i].box->setFocusPolicy(Qt::NoFocus); // the keys stay with the list
    }
}

void ReviewPanel::span_moved(double start, double end) {
    if (!selected_) {
        return;
    }
    Row& r = rows_[*selected_];
    // Storing both sides makes the span the goal's own, so later defaults no longer reach it. For
    // a goal at 100 s, a span from 92 to 104 gives 8 before and 4 after, ahead of the snapping.
    r.goal.pre = snap_to_step(std::max(0.0, r.goal.t - start));
    r.goal.post = snap_to_step(std::max(0.0, end - r.goal.t));
    show_span_text(r);
}

// Moves one end of the clip to the player's moment and keeps the other. The row is only read here;
// the new span goes to the player.
void ReviewPanel::set_span_end_here(bool start) {
    if (!selected_) {
        return;
    }
    const Row& r = rows_[*selected_];
    const double here = snap_to_step(player_->position());
    double from = std::max(0.0, r.goal.t - pre_of(r.goal));
    double to = r.goal.t + post_of(r.goal);
    // The goal stays inside its clip.
    if (start) {
        // With the goal at 100 s and the player at 103, the start becomes 100. Likewise an end set
        // at 97 becomes 100, so neither end crosses the goal.
        from = std::clamp(here, 0.0, r.goal.t);
    } else {
        to = std::max(here, r.goal.t);
    }
    player_->set_span(from, to);
}

void ReviewPanel::go_to(double t) {
    // Near enough on the map to mean the goal: a touchpad's click lands this far beside a mark.
    constexpr int NEAR_PX = 12;
    // The nearest goal is found by time, then its distance is judged in map pixels, so the same
    // click tolerance covers more seconds in a long session than in a short one. Of two goals
    // equally near, the earlier row wins.
    std::optional<std::size_t> nearest;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!nearest || std::abs(rows_[i].goal.t - t) < std::abs(rows_[*nearest].goal.t - t)) {
            nearest = i;
        }
    }
    if (nearest && std::abs(map_->x_of(rows_[*nearest].goal.t) - map_->x_of(t)) <= NEAR_PX) {
        select(*nearest);
        return;
    }
    // Away from any mark only the player moves; the selected row stays selected.
    player_->seek(t);
}

void ReviewPanel::keyPressEvent(QKeyEvent* e) {
    const auto n = rows_.size();
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (n > 0) {
            const bool up = e->key() == Qt::Key_Up;
            // Without a selection, Up starts one past the end and Down at the largest size_t,
            // whose + 1 wraps to 0. With 3 rows, Up thus picks row 2 and Down row 0; later presses
            // stop at the first and last row.
            std::size_t row = selected_.value_or(up ? n : static_cast<std::size_t>(-1));
            row = up ? (row == 0 ? 0 : row - 1) : std::min(n - 1, row + 1);
            select(row);
        }
        return;
    case Qt::Key_Space:
        player_->toggle_play();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (selected_) {
            QCheckBox* box = rows_[*selected_].box;
            // setChecked does not emit clicked, so the handler connected in rebuild does not run
            // for this key.
            box->setChecked(!box->isChecked());
        }
        return;
    case Qt::Key_BracketLeft:
        set_span_end_here(true);
        return;
    case Qt::Key_BracketRight:
        set_span_end_here(false);
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (selected_) {
            remove_goal(*selected_);
        }
        return;
    case Qt::Key_Left:
        player_->step_by(-GoalPlayer::STEP_S);
        return;
    case Qt::Key_Right:
        player_->step_by(GoalPlayer::STEP_S);
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

bool ReviewPanel::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress) {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (watched == rows_[i].widget || watched == rows_[i].thumb ||
                watched == rows_[i].text || watched == rows_[i].span) {
                setFocus(Qt::MouseFocusReason);
                select(i);
                // The press is only observed, not consumed: returning false lets the widget handle
                // it as usual.
                return false;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

void ReviewPanel::add_goal(double t, const std::string& team) {
    model::GoalEvent g;
    g.t = t;
    g.team = team;
    // The match of the goal before it (the job puts it into its match's span anyway).
    for (const auto& r : rows_) {
        // There is no break, so the last row at or before t decides. With goals at 10, 50 and 90 s
        // and t = 60, the match is that of the goal at 50; with t = 5 no row fits and match keeps
        // its initial value.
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
    // The index is taken before the insert, which invalidates the iterator. A goal at the same
    // time as an existing one goes after it: t = 50 among 10, 50 and 90 gives row 2.
    const auto row = static_cast<std::size_t>(at - rows_.begin());
    // The true marks the row as made by hand, which lets it be removed and puts it on the map in
    // redraw_map.
    rows_.insert(at, Row{g, true});
    rebuild();
    redraw_map();
    fetch_thumbnails();
    select(row);
}

void ReviewPanel::remove_goal(std::size_t row) {
    if (row >= rows_.size() || !rows_[row].by_hand) {
        return;
    }
    // The widget goes before the erase, since rebuild deletes only the widgets of rows still in
    // the list.
    delete rows_[row].widget;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    ++generation_; // the rows moved: pictures still on their way go elsewhere
    // The old index may now point at another row or past the end, and rebuild paints the
    // selection.
    selected_.reset();
    rebuild();
    redraw_map();
    fetch_thumbnails();
    if (!rows_.empty()) {
        // The selection moves to the goal that took the removed one's place, or to the new last
        // row: removing row 2 of 3 selects row 1.
        select(std::min(row, rows_.size() - 1));
    } else {
        remove_->configure_state(ButtonState::disabled);
    }
}

// The ticked goals alone, in time order; a row without a box yet is left out.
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
        // The tick is read from the box at this moment; r.goal.cut itself is not updated and
        // serves only for a row without a box.
        out.back().cut = r.box != nullptr ? r.box->isChecked() : r.goal.cut;
    }
    return out;
}

// An empty value gives that side back to the default span. A row out of range throws
// std::out_of_range through at().
void ReviewPanel::set_trim(std::size_t row, std::optional<double> pre, std::optional<double> post) {
    model::GoalEvent& g = rows_.at(row).goal;
    g.pre = pre;
    g.post = post;
}

void ReviewPanel::retranslate() {
    title_->setText(app::tr("review_title"));
    keys_->setText(app::tr("review_keys"));
    add_->set_text(app::tr("add_goal_here"));
    remove_->set_text(app::tr("remove_goal"));
    export_->set_text(app::tr("export_btn"));
    player_->retranslate();
    // Also the place where new rows get their words: rebuild creates the text labels empty and
    // calls this at the end.
    for (auto& r : rows_) {
        if (r.text != nullptr) {
            r.text->setText(recording_time_text(r.goal.t) + "  \u00b7  " +
                            app::tr("match_n", {QString::number(r.goal.match)}) + "  \u00b7  " +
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
        // Deleting the row's widget deletes its child labels and box as well, so their pointers
        // are cleared along with it. The tick and picture must have been saved before this.
        delete r.widget;
        r.widget = nullptr;
        r.box = nullptr;
        r.text = nullptr;
        r.thumb = nullptr;
        r.span = nullptr;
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
        // A null picture is left unset, which is how fetch_thumbnails recognises a row that still
        // needs one.
        if (!kept[i].second.isNull()) {
            r.thumb->setPixmap(kept[i].second);
        }
        // The box has no text of its own: a click on the words picks the goal, and only the
        // box itself ticks it.
        r.box = new QCheckBox(r.widget);
        style_check_box(r.box, QColor(GRASS_BG));
        r.box->setChecked(kept[i].first);
        r.box->setFocusPolicy(Qt::NoFocus);
        r.text = new QLabel(r.widget);
        r.text->setFont(ui_font(10));
        r.text->setStyleSheet(text_colour_style());
        r.span = new QLabel(r.widget);
        r.span->setFont(ui_font(9));
        r.span->setStyleSheet(text_colour_style());
        show_span_text(r);
        h->addWidget(r.thumb);
        h->addSpacing(10);
        h->addWidget(r.box);
        h->addSpacing(4);
        h->addWidget(r.text);
        h->addStretch();
        h->addWidget(r.span);
        h->addSpacing(6);
        // The check box is left out of the filter: its clicks come through the handler below.
        for (QObject* part : {static_cast<QObject*>(r.widget), static_cast<QObject*>(r.thumb),
                              static_cast<QObject*>(r.text), static_cast<QObject*>(r.span)}) {
            part->installEventFilter(this);
        }
        // Ticking a goal with the mouse selects it too, and the keys stay with the list.
        connect(r.box, &QCheckBox::clicked, this, [this, w = r.widget] {
            setFocus(Qt::MouseFocusReason);
            // The row is looked up by its widget at the time of the click. One already selected is
            // not selected again, which would hand its clip to the player anew.
            for (std::size_t k = 0; k < rows_.size(); ++k) {
                if (rows_[k].widget == w && selected_ != k) {
                    select(k);
                }
            }
        });
        list_->insertWidget(list_->count() - 1, r.widget); // above the closing stretch
    }
    paint_selection();
    retranslate();
}

void ReviewPanel::fetch_thumbnails() {
    // Without an ffmpeg path the rows keep their empty frames; the rest of the review does not
    // depend on the pictures.
    if (ffmpeg_.empty()) {
        return;
    }
    std::vector<std::pair<std::size_t, double>> wanted;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].thumb != nullptr && rows_[i].thumb->pixmap().isNull()) {
            wanted.emplace_back(i, rows_[i].goal.t);
        }
    }
    // A new fetch takes over every row still without a picture: one frame per goal.
    grabs_.grab_frames(
        wanted.size(),
        [wanted, ffmpeg = ffmpeg_, recording = recording_, parts = parts_](std::size_t i) {
            // Here i counts the wanted pictures, not the rows: if only row 2 lacks one, i is 0 and
            // wanted[0].first is 2. The lambda works on its own copies and touches no widget.
            const double t = wanted[i].second;
            if (parts.empty()) {
                return tools::hud_snapshot_png(ffmpeg, recording, t, THUMB_W);
            }
            // Goal times run over the whole session, so t is turned into the part that holds it
            // and the time within that part.
            const auto [k, at] = model::locate_in_session(parts, t);
            return tools::hud_snapshot_png(ffmpeg, from_utf8(parts[k].path), at, THUMB_W);
        },
        [panel = this, generation = generation_, rows = rows_.size(), wanted](std::size_t i,
                                                                              const QPixmap& pm) {
            // Both tests are needed: add_goal changes the row count but not generation_, while
            // remove_goal and show_goals raise generation_ even where the count ends up the same.
            if (generation != panel->generation_ || rows != panel->rows_.size()) {
                return; // the list changed meanwhile
            }
            panel->rows_[wanted[i].first].thumb->setPixmap(
                pm.scaled(THUMB_W, THUMB_H, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        });
}

void ReviewPanel::ask_for_goal() {
    // At the player's moment: the user has found it by watching, not by typing a time.
    const double t = player_->position();
    bool ok = false;
    const QStringList teams{app::tr("team_my"), app::tr("team_opp")};
    const QString team = QInputDialog::getItem(
        this, app::tr("add_goal_here"),
        recording_time_text(t) + "  \u00b7  " + app::tr("add_goal_team"), teams, 0, false, &ok);
    if (!ok) {
        return;
    }
    // The dialog returns the translated name, so it is compared with the same list it was offered
    // from; the goal stores the language-independent team constant.
    add_goal(t, std::string(team == teams[0] ? model::TEAM_MY : model::TEAM_OPP));
    setFocus(Qt::OtherFocusReason);
}

} // namespace velmora::app
