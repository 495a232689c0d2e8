// The goals of an analysis, listed for the user before anything is cut: time in the recording,
// match, team and a thumbnail of the score display at that moment, each with a check box
// (checked) and its own clip span if trimmed, plus "Add goal at…" for a goal the detector
// missed and Export, which hands over every goal: the unticked ones still count in the scores.
#pragma once

#include "app/recording_time.h"

#include "core/model/events.h"
#include "core/model/session_part.h"

#include "app/worker_threads.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace velmora::tools {
class CancelFlag;
}

namespace velmora::app {

class GuiPoster;
class RoundedButton;

class ReviewPanel : public QWidget {
    Q_OBJECT
public:
    using ExportFn = std::function<void(const std::vector<model::GoalEvent>&)>;

    ReviewPanel(QWidget* parent, ExportFn on_export);
    ~ReviewPanel() override;

    // Lists `goals` (sorted by time) of `recording`; thumbnails come from `ffmpeg` on a
    // background thread (none without ffmpeg). A session in several files gives its `parts`:
    // each thumbnail then comes from the file its goal lies in.
    void show_goals(const std::filesystem::path& recording, const std::filesystem::path& ffmpeg,
                    std::vector<model::GoalEvent> goals,
                    std::vector<model::SessionPart> parts = {});
    // Adds a goal the detector missed, checked, in time order.
    void add_goal(double t, const std::string& team);
    // The checked goals, in time order.
    std::vector<model::GoalEvent> chosen() const;
    // Every goal in time order, as Export hands them over: `cut` set from its box.
    std::vector<model::GoalEvent> goals() const;
    // The clip of goal `row` from `pre` seconds before it to `post` after it; no value takes
    // the job's.
    void set_trim(std::size_t row, std::optional<double> pre, std::optional<double> post);
    void retranslate();

    QCheckBox* check_box(std::size_t row) const { return rows_.at(row).box; }
    QLabel* thumbnail(std::size_t row) const { return rows_.at(row).thumb; }
    std::size_t row_count() const { return rows_.size(); }
    RoundedButton* add_button() const { return add_; }
    RoundedButton* export_button() const { return export_; }

private:
    struct Row {
        model::GoalEvent goal;
        QWidget* widget = nullptr;
        QCheckBox* box = nullptr;
        QLabel* thumb = nullptr;
    };
    void rebuild();
    void ask_for_goal();
    void fetch_thumbnails();

    ExportFn on_export_;
    std::filesystem::path recording_;
    std::vector<model::SessionPart> parts_;
    std::filesystem::path ffmpeg_;
    std::vector<Row> rows_;
    QLabel* title_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    RoundedButton* add_ = nullptr;
    RoundedButton* export_ = nullptr;
    std::shared_ptr<GuiPoster> poster_;
    int generation_ = 0; // thumbnails of an older list are dropped
    // Stops the grabs of the latest fetch (and its ffmpeg) when a new one begins or the panel
    // goes.
    std::shared_ptr<tools::CancelFlag> fetch_cancel_;
    WorkerThreads grabs_; // last: joined before anything they use goes
};

} // namespace velmora::app
