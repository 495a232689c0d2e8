/*
 * Shows one goal's span of a recording, as video where Qt can play it and otherwise as a strip of
 * still frames. show_goal picks the file that holds the goal, then seeks and plays, or fetches the
 * strip. Times in the interface are seconds of the whole session; offset_ turns them into the
 * loaded file's own. A seek or play that comes too early waits in the pending_ members until the
 * player's signals say it can be done. A null player_ means strip mode, and once use_strip has run
 * there is no way back to video.
 */
#include "app/goal_player.h"

#include "core/model/utf8_path.h"

#include "app/i18n.h"
#include "app/recording_time.h"
#include "app/rounded_button.h"
#include "app/theme.h"
#include "app/trim_bar.h"

#include "core/tools/ffmpeg_runner.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPixmap>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

constexpr int SCREEN_W = 480;
constexpr int SCREEN_H = 270;
// A third of the screen's width less a gap: 480 / 3 - 4 = 156.
constexpr int STRIP_W = SCREEN_W / 3 - 4;

// Whether Qt Multimedia has a back end to load: without one, Qt's own player and video
// widget cannot even be made (they assert), and Qt 6.4 has no public question to ask first
// (QMediaDevices and QMediaPlayer::isAvailable need the back end they would report on), so
// this looks for the plugin files as Qt's loader does, honouring QT_MEDIA_BACKEND.
bool playback_back_end_present() {
    const QString wanted = qEnvironmentVariable("QT_MEDIA_BACKEND");
    for (const QString& base : QCoreApplication::libraryPaths()) {
        const QStringList plugins =
            QDir(base + "/multimedia").entryList({"*mediaplugin*"}, QDir::Files);
        for (const QString& plugin : plugins) {
            // With QT_MEDIA_BACKEND set to "ffmpeg", only a file name containing
            // "ffmpegmediaplugin" counts.
            if (wanted.isEmpty() || plugin.contains(wanted + "mediaplugin")) {
                return true;
            }
        }
    }
    return false;
}

// Tenths, as the trim moves in them.
QString position_text(double t) {
    // Rounded once, before the split, so that the tenth carries over: 59.97 becomes 600 tenths and
    // shows as 60 s and ".0", not 59 s and ".10".
    const long long tenths = std::llround(std::max(0.0, t) * 10.0);
    return recording_time_text(static_cast<double>(tenths / 10)) + "." +
           QString::number(tenths % 10);
}

} // namespace

GoalPlayer::GoalPlayer(QWidget* parent, LogFn log, SpanFn on_span)
    : QWidget(parent), log_(std::move(log)), on_span_(std::move(on_span)) {
    set_background(this, QColor(GRASS_BG));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);

    auto* screen = new QWidget(this);
    screen->setMinimumSize(SCREEN_W / 2, SCREEN_H / 2);
    screen->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    screen_ = new QStackedLayout(screen);
    strip_box_ = new QWidget(screen);
    set_background(strip_box_, QColor(FIELD_BG));
    auto* grid = new QGridLayout(strip_box_);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(4);
    for (int i = 0; i < STRIP_FRAMES; ++i) {
        auto* frame = new QLabel(strip_box_);
        frame->setAlignment(Qt::AlignCenter);
        frame->setMinimumSize(STRIP_W / 2, STRIP_W * 9 / 32);
        // Three to a row: frame 4 goes to row 1, column 1.
        grid->addWidget(frame, i / 3, i % 3);
        strip_[static_cast<std::size_t>(i)] = frame;
    }
    screen_->addWidget(strip_box_);
    col->addWidget(screen, 1);

    trim_ = new TrimBar(
        this,
        [this](double start, double end) {
            // The bar already shows it: only the rest follows.
            start_ = start;
            end_ = end;
            if (on_span_) {
                on_span_(start, end);
            }
        },
        [this](double t) { seek(t); });
    col->addWidget(trim_);
    trim_->hide(); // no span before a goal is shown

    auto* controls = new QHBoxLayout();
    controls->setSpacing(6);
    back_ = new RoundedButton(
        this, "\u25C0\u25C0 2 s", [this] { step_by(-STEP_S); }, 70, 28, 10);
    play_ = new RoundedButton(
        this, "\u25B6", [this] { toggle_play(); }, 56, 28, 10);
    forward_ = new RoundedButton(
        this, "2 s \u25B6\u25B6", [this] { step_by(STEP_S); }, 70, 28, 10);
    frame_ = new RoundedButton(
        this, "\u25AE\u25B6", [this] { frame_step(); }, 56, 28, 10);
    for (auto* b : {back_, play_, forward_, frame_}) {
        b->setFocusPolicy(Qt::NoFocus); // the keys stay with the goal list
        controls->addWidget(b);
    }
    time_ = new QLabel(this);
    time_->setStyleSheet(text_colour_style());
    time_->setFont(ui_font(10));
    controls->addSpacing(8);
    controls->addWidget(time_, 1);
    col->addLayout(controls);

    // Without a back end a video widget cannot even be made: the player is asked first.
    if (playback_back_end_present()) {
        player_ = new QMediaPlayer(this);
    }
    if (player_ == nullptr || !player_->isAvailable()) {
        delete player_;
        player_ = nullptr;
        // log_ is called from inside the constructor here, so it must not rely on the finished
        // player. No file is set yet, so no frames are fetched.
        use_strip(QStringLiteral("no Qt Multimedia back end"));
    } else {
        video_ = new QVideoWidget(screen);
        video_->setAspectRatioMode(Qt::KeepAspectRatio);
        screen_->insertWidget(0, video_);
        screen_->setCurrentWidget(video_);
        audio_ = new QAudioOutput(this);
        player_->setAudioOutput(audio_);
        player_->setVideoOutput(video_);
        connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
            // The first position told after loading is the sign that a seek will now be obeyed.
            // The exchange empties pending_seek_ before the call, as seek may fill it again.
            if (pending_seek_ && ready_) {
                seek(*std::exchange(pending_seek_, std::nullopt));
                if (std::exchange(pending_pause_, false)) {
                    player_->pause();
                }
                // The reported position is from before the seek; showing it would make the trim
                // bar's marker jump back.
                return;
            }
            on_position(static_cast<double>(ms) / 1000.0);
        });
        connect(player_, &QMediaPlayer::playbackStateChanged, this,
                [this] { play_->set_text(playing() ? "\u275A\u275A" : "\u25B6"); });
        connect(player_, &QMediaPlayer::metaDataChanged, this, [this] {
            const double fps = player_->metaData().value(QMediaMetaData::VideoFrameRate).toDouble();
            // Without a usable frame rate the earlier step stays; 50 frames a second give steps of
            // 0.02 s.
            if (fps > 1.0) {
                frame_s_ = 1.0 / fps;
            }
        });
        // A file just loaded ignores a seek (and one made too early stalls it): it is played,
        // and sought once it tells a position after it has loaded.
        connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](auto status) {
            if (status == QMediaPlayer::LoadedMedia) {
                // Set before seek_if_due, which does nothing until the file is ready.
                ready_ = true;
                seek_if_due();
            }
            if (loaded() && std::exchange(pending_play_, false)) {
                player_->play();
            }
        });
        connect(player_, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString& why) { use_strip(why); });
    }
    retranslate();
}

GoalPlayer::~GoalPlayer() = default;

void GoalPlayer::use_strip(const QString& why) {
    if (player_ != nullptr) {
        // It may still report while it goes: nothing here hears it any more.
        player_->disconnect(this);
        player_->stop();
        // Not deleted at once: this may be running inside a signal of that same player.
        player_->deleteLater();
        player_ = nullptr;
    }
    screen_->setCurrentWidget(strip_box_);
    if (log_) {
        log_(app::tr("player_no_playback", {why}));
    }
    // With a goal already on show, its frames take the video's place.
    if (!file_.empty()) {
        fetch_strip();
    }
}

void GoalPlayer::set_recording(const fs::path& recording, std::vector<model::SessionPart> parts,
                               const fs::path& ffmpeg) {
    recording_ = recording;
    // A single part needs no lookup, so parts_ stays empty and load_file_for uses the recording
    // with offset 0.
    parts_ = parts.size() > 1 ? std::move(parts) : std::vector<model::SessionPart>{};
    ffmpeg_ = ffmpeg;
    // Forgetting the file makes the next show_goal load it anew, even when the path is the same.
    file_.clear();
}

// Chooses the file by the goal's time, not the span's start. A span that begins in the part before
// is therefore shown from the start of the goal's file.
void GoalPlayer::load_file_for(double t) {
    fs::path file = recording_;
    double offset = 0.0;
    if (!parts_.empty()) {
        const auto [k, at] = model::locate_in_session(parts_, t);
        file = from_utf8(parts_[k].path);
        // Where the file begins in the session: a goal at 3700 s that lies 100 s into its part
        // gives 3600.
        offset = t - at;
    }
    // Another goal in the same file keeps the player as it is, so nothing has to load again.
    if (file == file_) {
        return;
    }
    file_ = file;
    offset_ = offset;
    if (player_ != nullptr) {
        // Wishes meant for the old file must not reach the new one. ready_ stays false until
        // LoadedMedia arrives.
        pending_seek_.reset();
        pending_play_ = false;
        pending_pause_ = false;
        ready_ = false;
        player_->setSource(QUrl::fromLocalFile(QString::fromStdString(to_utf8(file_))));
    }
}

void GoalPlayer::show_goal(double goal_t, double start, double end) {
    goal_t_ = goal_t;
    start_ = start;
    end_ = end;
    trim_->show_span(goal_t, start, end);
    trim_->show();
    show_position(start);
    // Before seek and play: loading clears the pending members those two may set.
    load_file_for(goal_t);
    if (player_ != nullptr) {
        seek(start);
        // After the seek, which may have asked for a pause; play() takes that request back.
        play();
    } else {
        strip_position_ = start;
        trim_->set_position(start);
        fetch_strip();
    }
}

// Sets the span from outside. Unlike a drag on the trim bar it also redraws the bar, and it
// reports to on_span_ as well, so that callback must not call back into set_span.
void GoalPlayer::set_span(double start, double end) {
    start_ = start;
    end_ = end;
    trim_->show_span(goal_t_, start, end);
    if (player_ == nullptr) {
        fetch_strip();
    }
    if (on_span_) {
        on_span_(start, end);
    }
}

void GoalPlayer::seek_if_due() {
    // Paused, a loaded player tells no position: the seek waiting for one is made now.
    if (pending_seek_ && ready_ && player_->playbackState() == QMediaPlayer::PausedState) {
        seek(*std::exchange(pending_seek_, std::nullopt));
        pending_pause_ = false;
    }
}

// Uses player_ unchecked: callers must have one.
bool GoalPlayer::loaded() const {
    const auto status = player_->mediaStatus();
    return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
           status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::EndOfMedia;
}

void GoalPlayer::play() {
    pending_pause_ = false;
    if (loaded()) {
        player_->play();
    } else {
        pending_play_ = true; // once the file has loaded
    }
}

double GoalPlayer::position() const {
    if (player_ == nullptr) {
        return strip_position_;
    }
    if (pending_seek_) {
        // A seek still waiting counts as the position, so two quick steps add up instead of both
        // starting from the old place.
        return *pending_seek_;
    }
    return offset_ + static_cast<double>(player_->position()) / 1000.0;
}

// Takes session time. The bar and the time text move at once, also when the player can only follow
// later.
void GoalPlayer::seek(double t) {
    const double at = std::max(0.0, t);
    trim_->set_position(at);
    show_position(at);
    if (player_ == nullptr) {
        strip_position_ = at;
        return;
    }
    if (!ready_ || player_->playbackState() == QMediaPlayer::StoppedState) {
        pending_seek_ = at;
        if (loaded() && player_->playbackState() == QMediaPlayer::StoppedState) {
            player_->play(); // a stopped player tells no position
            // Playing only serves to get a position told, so it is paused again after the seek,
            // unless a play was waiting anyway.
            pending_pause_ = !pending_play_;
        }
        return;
    }
    pending_seek_.reset(); // this one is newer
    // In the file's own milliseconds: 3695 s with an offset of 3600 gives 95000. A time before the
    // file's start becomes 0.
    player_->setPosition(static_cast<qint64>(std::llround(std::max(0.0, at - offset_) * 1000.0)));
}

void GoalPlayer::toggle_play() {
    if (player_ == nullptr) {
        return;
    }
    if (playing()) {
        player_->pause();
        return;
    }
    // Played to the span's end: again from its start.
    if (position() >= end_ - frame_s_) {
        seek(start_);
    }
    play();
}

bool GoalPlayer::playing() const {
    return player_ != nullptr && player_->playbackState() == QMediaPlayer::PlayingState;
}

void GoalPlayer::step_by(double seconds) {
    // Keeps a step within the stretch the trim bar shows, and never before 0.
    seek(std::clamp(position() + seconds, std::max(0.0, trim_->view_start()), trim_->view_end()));
}

void GoalPlayer::frame_step() {
    if (player_ != nullptr) {
        // Paused first, or playback would run on from the new frame.
        player_->pause();
    }
    seek(position() + frame_s_);
}

void GoalPlayer::on_position(double file_seconds) {
    const double t = offset_ + file_seconds;
    trim_->set_position(t);
    show_position(t);
    // The span is what is reviewed: playing stops at its end.
    if (playing() && t >= end_) {
        player_->pause();
    }
}

void GoalPlayer::show_position(double t) {
    time_->setText(position_text(t));
}

void GoalPlayer::retranslate() {
    back_->setToolTip(app::tr("player_back"));
    play_->setToolTip(app::tr("player_play"));
    forward_->setToolTip(app::tr("player_forward"));
    frame_->setToolTip(app::tr("player_frame"));
}

void GoalPlayer::fetch_strip() {
    // Without ffmpeg or a file there is nothing to grab.
    if (ffmpeg_.empty() || file_.empty()) {
        return;
    }
    for (auto* frame : strip_) {
        frame->clear();
    }
    std::vector<double> times;
    for (int i = 0; i < STRIP_FRAMES; ++i) {
        // Evenly spaced with both ends included: for a span of 100 to 108 s the first frame is at
        // 100 and the last at 108. STRIP_FRAMES must be more than 1.
        times.push_back(start_ + (end_ - start_) * i / (STRIP_FRAMES - 1));
    }
    // A new span's frames take over: the earlier ones are no longer shown.
    grabs_.grab_frames(
        times.size(),
        [times, ffmpeg = ffmpeg_, file = file_, offset = offset_](std::size_t i) {
            // Runs on the worker thread and so uses only the captured copies, not the members,
            // which may change meanwhile.
            return tools::frame_png(ffmpeg, file, std::max(0.0, times[i] - offset), STRIP_W);
        },
        [player = this](std::size_t i, const QPixmap& pm) { player->strip_[i]->setPixmap(pm); });
}

} // namespace velmora::app
