// The goals of an analysis, reviewed before anything is cut: the session picture as a map, the
// list (time, match, team, a still of the score display, a check box and the clip's span) and
// a player that plays the selected goal's span, where it is trimmed. "Add goal here" adds a
// goal the detector missed at the player's position; such a goal can be removed again. Export
// hands over every goal: the unticked ones still count in the scores. All of it works from the
// keyboard: Up/Down select, Space plays, Enter ticks, [ and ] set the span's ends, Delete
// removes a goal added by hand.
#pragma once

#include "app/recording_time.h"
#include "app/session_map.h"

#include "core/model/events.h"
#include "core/model/session_part.h"

#include "app/background_work.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QScrollArea;
class QLabel;
class QVBoxLayout;

namespace velmora::tools {
class CancelFlag;
}

namespace velmora::app {

class GoalPlayer;
class GuiPoster;
class RoundedButton;

class ReviewPanel : public QWidget {
    Q_OBJECT
public:
    using ExportFn = std::function<void(const std::vector<model::GoalEvent>&)>;
    using LogFn = std::function<void(const QString&)>;

    ReviewPanel(QWidget* parent, ExportFn on_export, LogFn log = {});
    ~ReviewPanel() override;

    // Lists `goals` (sorted by time) of `recording`; thumbnails come from `ffmpeg` on a
    // background thread (none without ffmpeg). A session in several files gives its `parts`:
    // each thumbnail then comes from the file its goal lies in.
    void show_goals(const std::filesystem::path& recording, const std::filesystem::path& ffmpeg,
                    std::vector<model::GoalEvent> goals,
                    std::vector<model::SessionPart> parts = {});
    // The session picture over the list: `goals` are all of the analysis's, both teams'.
    void show_map(const std::vector<model::Event>& events,
                  const std::vector<model::GoalEvent>& goals, double duration);
    // Whether the map shows above the list: it gives way to the form when that is open.
    void show_map_too(bool shown) { map_->setVisible(shown); }
    // The job's seconds before and after a goal, for goals without a span of their own.
    void set_default_span(double pre, double post);
    // Adds a goal the detector missed, checked, in time order, and selects it.
    void add_goal(double t, const std::string& team);
    // Removes goal `row` if it was added by hand.
    void remove_goal(std::size_t row);
    // Selects goal `row` and plays its span.
    void select(std::size_t row);
    std::optional<std::size_t> selected() const { return selected_; }
    // A click on the map: the goal nearest to `t` if the map shows it near, else the player
    // moves to `t`.
    void go_to(double t);
    // The checked goals, in time order.
    std::vector<model::GoalEvent> chosen() const;
    // Every goal in time order, as Export hands them over: `cut` set from its box.
    std::vector<model::GoalEvent> goals() const;
    // The clip of goal `row` from `pre` seconds before it to `post` after it; no value takes
    // the job's.
    void set_trim(std::size_t row, std::optional<double> pre, std::optional<double> post);
    void retranslate();

    QCheckBox* check_box(std::size_t row) const { return rows_.at(row).box; }
    // The row's time, match and team: a click on it picks the goal, never ticks it.
    QLabel* row_text(std::size_t row) const { return rows_.at(row).text; }
    QLabel* thumbnail(std::size_t row) const { return rows_.at(row).thumb; }
    std::size_t row_count() const { return rows_.size(); }
    RoundedButton* add_button() const { return add_; }
    RoundedButton* export_button() const { return export_; }
    RoundedButton* remove_button() const { return remove_; }
    QLabel* span_label(std::size_t row) const { return rows_.at(row).span; }
    GoalPlayer* player() const { return player_; }
    SessionMap* map() const { return map_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Row {
        model::GoalEvent goal;
        bool by_hand = false;
        QWidget* widget = nullptr;
        QCheckBox* box = nullptr;
        QLabel* text = nullptr;
        QLabel* thumb = nullptr;
        QLabel* span = nullptr;
    };
    void rebuild();
    // The map with the analysis's goals and those added by hand.
    void redraw_map();
    void ask_for_goal();
    void fetch_thumbnails();
    double pre_of(const model::GoalEvent& g) const;
    double post_of(const model::GoalEvent& g) const;
    void show_span_text(Row& r) const;
    void paint_selection();
    // `[` and `]`: the selected goal's span begins or ends at the player's position.
    void set_span_end_here(bool start);
    void span_moved(double start, double end);

    ExportFn on_export_;
    std::filesystem::path recording_;
    std::vector<model::SessionPart> parts_;
    std::filesystem::path ffmpeg_;
    std::vector<Row> rows_;
    std::optional<std::size_t> selected_;
    std::vector<model::Event> map_events_;
    std::vector<model::GoalEvent> map_goals_; // both teams', as the analysis found them
    double map_duration_ = 0.0;
    double default_pre_ = 8.0;
    double default_post_ = 2.0;
    QLabel* title_ = nullptr;
    QLabel* keys_ = nullptr;
    SessionMap* map_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    GoalPlayer* player_ = nullptr;
    RoundedButton* add_ = nullptr;
    RoundedButton* remove_ = nullptr;
    RoundedButton* export_ = nullptr;
    int generation_ = 0; // thumbnails of an older list are dropped
    // Stops the grabs of the latest fetch (and its ffmpeg) when a new one begins or the panel
    // goes.
    BackgroundWork grabs_{this}; // last: joined before anything they use goes
};

} // namespace velmora::app
