// The review's player: plays a goal's clip span from the recording, with sound, with its
// controls (play/pause, 2 s back and forward, a frame step) and the trim bar under it. Where
// no playback back end is present it shows six frames across the span instead.
#pragma once

#include "core/model/session_part.h"

#include "app/background_work.h"

#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QStackedLayout;
class QVideoWidget;

namespace velmora::tools {
class CancelFlag;
}

namespace velmora::app {

class GuiPoster;
class RoundedButton;
class TrimBar;

class GoalPlayer : public QWidget {
    Q_OBJECT
public:
    using LogFn = std::function<void(const QString&)>;
    // The span of the goal shown, moved by the user: start and end in seconds of the session.
    using SpanFn = std::function<void(double start, double end)>;

    static constexpr int STRIP_FRAMES = 6;
    static constexpr double STEP_S = 2.0;

    GoalPlayer(QWidget* parent, LogFn log, SpanFn on_span);
    ~GoalPlayer() override;

    // The recording the goals are in (its parts, when a session is in several files) and the
    // ffmpeg that grabs the frames where nothing can play.
    void set_recording(const std::filesystem::path& recording,
                       std::vector<model::SessionPart> parts, const std::filesystem::path& ffmpeg);
    // Shows the goal at `goal_t` with its clip span [start, end] and plays the span.
    void show_goal(double goal_t, double start, double end);
    // Moves the span's ends (the trim bar follows) and tells the owner.
    void set_span(double start, double end);
    // Where the player is, in seconds of the session.
    double position() const;
    void seek(double t);
    void toggle_play();
    void step_by(double seconds);
    void frame_step();
    void retranslate();

    bool has_playback() const { return player_ != nullptr; }
    bool playing() const;
    double span_start() const { return start_; }
    double span_end() const { return end_; }
    // What the player plays, for tests: the file and the second of the session it starts at.
    const std::filesystem::path& file() const { return file_; }
    double file_offset() const { return offset_; }
    TrimBar* trim_bar() const { return trim_; }
    // Where the player stands, as "1:07.4".
    QLabel* time_label() const { return time_; }
    QLabel* strip_frame(std::size_t i) const { return strip_.at(i); }

private:
    void load_file_for(double t);
    void fetch_strip();
    void on_position(double file_seconds);
    void show_position(double t);
    void use_strip(const QString& why);
    void play();
    bool loaded() const;
    void seek_if_due();

    LogFn log_;
    SpanFn on_span_;
    std::filesystem::path recording_;
    std::vector<model::SessionPart> parts_;
    std::filesystem::path ffmpeg_;
    std::filesystem::path file_;
    double offset_ = 0.0; // session seconds at the start of `file_`
    double goal_t_ = 0.0;
    double start_ = 0.0;
    double end_ = 0.0;
    double frame_s_ = 1.0 / 30.0;
    double strip_position_ = 0.0; // where a player without playback stands
    // A seek asked for before the file has loaded, and whether to play then.
    std::optional<double> pending_seek_;
    bool pending_play_ = false;
    bool pending_pause_ = false;     // played only to be sought: paused once it has been
    bool ready_ = false;             // the file has loaded: a seek now takes
    QMediaPlayer* player_ = nullptr; // none: no back end, the strip instead
    QAudioOutput* audio_ = nullptr;
    QVideoWidget* video_ = nullptr;
    QWidget* strip_box_ = nullptr;
    std::array<QLabel*, STRIP_FRAMES> strip_{};
    QStackedLayout* screen_ = nullptr;
    RoundedButton* play_ = nullptr;
    RoundedButton* back_ = nullptr;
    RoundedButton* forward_ = nullptr;
    RoundedButton* frame_ = nullptr;
    QLabel* time_ = nullptr;
    TrimBar* trim_ = nullptr;
    BackgroundWork grabs_{this}; // last: joined before anything they use goes
};

} // namespace velmora::app
