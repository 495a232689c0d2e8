// The review's player on the real Qt Multimedia back end, or, where the test runs without one,
// its strip of frames: a goal's span is what is loaded, played and trimmed.
#include "app/goal_player.h"
#include "app/trim_bar.h"

#include "core/model/utf8_path.h"
#include "support/media.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;

// Generous: a loaded 2-core machine decodes and grabs slowly.
constexpr int WAIT_MS = 60000;

class Player : public ::testing::Test {
protected:
    // Two files of 20 s each (10 frames a second, with sound), as a session in two parts.
    static void SetUpTestSuite() {
        dir_ = new TempDir("velmora-player");
        for (const char* name : {"a.mp4", "b.mp4"}) {
            velmora::testing::make_test_video(
                dir_->path() / name,
                {.seconds = 20, .audio_titles = {""}, .key_frame_distance = 10});
        }
    }
    static void TearDownTestSuite() { delete dir_; }

    static fs::path file(const char* name) { return dir_->path() / name; }

    // Without a back end (the second run of this program) the player shows the strip.
    static bool expect_playback() { return std::getenv("VELMORA_EXPECT_NO_PLAYBACK") == nullptr; }

    std::vector<QString> log_;
    std::vector<std::pair<double, double>> spans_;
    GoalPlayer player_{nullptr, [this](const QString& line) { log_.push_back(line); },
                       [this](double s, double e) { spans_.emplace_back(s, e); }};

    static inline TempDir* dir_ = nullptr;
};

TEST_F(Player, SelectingAGoalLoadsItsSpanIntoThePlayerOrTheStrip) {
    player_.resize(520, 380);
    player_.show();
    player_.set_recording(file("a.mp4"), {}, velmora::testing::ffmpeg_path());
    ASSERT_EQ(player_.has_playback(), expect_playback());
    player_.show_goal(10.0, 6.0, 12.0);
    EXPECT_EQ(player_.file(), file("a.mp4"));
    EXPECT_DOUBLE_EQ(player_.trim_bar()->start(), 6.0);
    EXPECT_DOUBLE_EQ(player_.trim_bar()->end(), 12.0);
    if (player_.has_playback()) {
        // It plays from the span's start and stops at its end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return player_.position() > 6.2; }, WAIT_MS));
        EXPECT_LT(player_.position(), 8.0);
        EXPECT_TRUE(player_.playing());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !player_.playing(); }, WAIT_MS));
        EXPECT_NEAR(player_.position(), 12.0, 0.5);
        // Back, forward and a frame step move the player; Space's toggle plays again from
        // the span's start once it stood at the end.
        player_.step_by(-GoalPlayer::STEP_S);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player_.position() < 10.6; }, WAIT_MS));
        const double before = player_.position();
        player_.frame_step();
        ASSERT_TRUE(QTest::qWaitFor([&] { return player_.position() > before; }, WAIT_MS));
        EXPECT_TRUE(log_.empty());
    } else {
        // Six frames across the span, and the log says why.
        for (std::size_t i = 0; i < GoalPlayer::STRIP_FRAMES; ++i) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !player_.strip_frame(i)->pixmap().isNull(); },
                                        WAIT_MS))
                << i;
        }
        ASSERT_EQ(log_.size(), 1u);
        EXPECT_TRUE(log_[0].contains("six frames")) << log_[0].toStdString();
        player_.step_by(GoalPlayer::STEP_S);
        EXPECT_DOUBLE_EQ(player_.position(), 8.0);
    }
}

TEST_F(Player, AGoalInTheSecondPartPlaysFromThatFile) {
    const std::vector<model::SessionPart> parts{{to_utf8(file("a.mp4")), 0.0, 20.0},
                                                {to_utf8(file("b.mp4")), 20.0, 20.0}};
    player_.set_recording(file("a.mp4"), parts, velmora::testing::ffmpeg_path());
    player_.show_goal(31.0, 23.0, 33.0);
    EXPECT_EQ(player_.file(), file("b.mp4"));
    EXPECT_DOUBLE_EQ(player_.file_offset(), 20.0);
    if (player_.has_playback()) {
        // Played on from the span's start, not from the file's.
        ASSERT_TRUE(QTest::qWaitFor([&] { return player_.position() > 23.3; }, WAIT_MS));
        EXPECT_LT(player_.position(), 33.5);
    }
}

TEST_F(Player, DraggingTheSpansEndsTrimsInTenthsAndKeepsTheGoalInside) {
    player_.resize(520, 380);
    player_.show();
    player_.set_recording(file("a.mp4"), {}, velmora::testing::ffmpeg_path());
    player_.show_goal(10.0, 6.0, 12.0);
    TrimBar* bar = player_.trim_bar();
    const auto x_of = [bar](double t) {
        const double w = bar->width() - 16;
        return static_cast<int>(8 + (t - bar->view_start()) /
                                        (bar->view_end() - bar->view_start()) * w);
    };
    const int y = bar->height() / 2;
    // The start handle dragged later, past the goal: it stops at the goal.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x_of(6.0), y));
    QTest::mouseMove(bar, QPoint(x_of(8.03), y));
    ASSERT_FALSE(spans_.empty());
    EXPECT_NEAR(spans_.back().first, 8.0, 0.2);
    EXPECT_NEAR(spans_.back().first * 10.0, std::round(spans_.back().first * 10.0), 1e-9);
    QTest::mouseMove(bar, QPoint(x_of(11.0), y));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x_of(11.0), y));
    EXPECT_DOUBLE_EQ(spans_.back().first, 10.0);
    EXPECT_DOUBLE_EQ(player_.span_start(), 10.0);
    // The end, set from outside (the keyboard's "]"), moves the bar and is told.
    player_.set_span(10.0, 14.5);
    EXPECT_DOUBLE_EQ(bar->end(), 14.5);
    EXPECT_EQ(spans_.back(), std::make_pair(10.0, 14.5));
    // A click beside the span moves the player there.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x_of(16.0), y));
    if (!player_.has_playback()) {
        EXPECT_NEAR(player_.position(), 16.0, 0.2);
    } else {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return std::abs(player_.position() - 16.0) < 0.4; }, WAIT_MS));
    }
}

} // namespace
} // namespace velmora::app
