// The review on the real widgets: a selected goal's span in the player, and the whole review
// done from the keyboard. Runs with and without a playback back end, like the player's tests.
#include "app/goal_player.h"
#include "app/recording_time.h"
#include "app/review_panel.h"
#include "app/rounded_button.h"
#include "app/session_map.h"
#include "app/trim_bar.h"

#include "support/media.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;

constexpr int WAIT_MS = 60000;

class Review : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir("velmora-review");
        velmora::testing::make_test_video(
            dir_->path() / "session.mp4",
            {.seconds = 40, .audio_titles = {""}, .key_frame_distance = 10});
    }
    static void TearDownTestSuite() { delete dir_; }

    void SetUp() override {
        goals_.resize(3);
        goals_[0] = {10.0, "oben", "MY", 1, {-1, -1}, {-1, -1}};
        goals_[1] = {20.0, "unten", "OPP", 1, {-1, -1}, {-1, -1}};
        goals_[2] = {30.0, "oben", "MY", 1, {-1, -1}, {-1, -1}};
        panel_.resize(1000, 560);
        panel_.set_default_span(4.0, 2.0);
        std::vector<model::Event> events{
            {0.0, "HUD_ON", {}}, {1.0, "KICKOFF_1", {}}, {38.0, "FT", {}}};
        panel_.show_map(events, goals_, 40.0);
        panel_.show_goals(dir_->path() / "session.mp4", velmora::testing::ffmpeg_path(), goals_);
        panel_.activateWindow();
        panel_.setFocus();
    }

    // Waits until the player stands where a test asked it to be.
    bool player_near(double t) {
        return QTest::qWaitFor([&] { return std::abs(panel_.player()->position() - t) < 0.35; },
                               WAIT_MS);
    }
    void key(int k) { QTest::keyClick(&panel_, static_cast<Qt::Key>(k)); }

    std::vector<model::GoalEvent> goals_;
    std::vector<std::vector<model::GoalEvent>> exported_;
    ReviewPanel panel_{nullptr, [this](const auto& goals) { exported_.push_back(goals); }};

    static inline TempDir* dir_ = nullptr;
};

TEST_F(Review, SelectingAGoalLoadsItsSpanIntoThePlayer) {
    EXPECT_FALSE(panel_.selected()); // nothing plays before a goal is picked
    panel_.select(1);
    GoalPlayer* player = panel_.player();
    EXPECT_EQ(player->file(), dir_->path() / "session.mp4");
    EXPECT_DOUBLE_EQ(player->span_start(), 16.0);
    EXPECT_DOUBLE_EQ(player->span_end(), 22.0);
    EXPECT_DOUBLE_EQ(player->trim_bar()->start(), 16.0);
    EXPECT_TRUE(player_near(16.0) || player->position() > 16.0);
    if (!player->has_playback()) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !player->strip_frame(GoalPlayer::STRIP_FRAMES - 1)->pixmap().isNull(); },
            WAIT_MS));
    }
    // A click on the map near the third goal's mark selects it; far from any, it moves the
    // player there.
    SessionMap* map = panel_.map();
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(map->x_of(30.2), map->height() / 2));
    EXPECT_EQ(panel_.selected(), 2u);
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(map->x_of(5.0), map->height() / 2));
    EXPECT_EQ(panel_.selected(), 2u);
    EXPECT_TRUE(player_near(5.0));
}

TEST_F(Review, AClickOnARowPicksItsGoalAndOnlyTheBoxTicksIt) {
    panel_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel_));
    const auto centre = [](QWidget* w) { return w->rect().center(); };
    // Every part of the row but the box: the goal is picked and stays in the highlights.
    const struct {
        const char* part;
        std::function<QWidget*(std::size_t)> widget;
    } parts[] = {
        {"text", [&](std::size_t r) { return panel_.row_text(r); }},
        {"thumbnail", [&](std::size_t r) { return panel_.thumbnail(r); }},
        {"span", [&](std::size_t r) { return panel_.span_label(r); }},
    };
    std::size_t row = 0;
    for (const auto& p : parts) {
        SCOPED_TRACE(p.part);
        row = (row + 1) % panel_.row_count();
        QTest::mouseClick(p.widget(row), Qt::LeftButton, {}, centre(p.widget(row)));
        EXPECT_EQ(panel_.selected(), row);
        EXPECT_TRUE(panel_.check_box(row)->isChecked());
    }
    EXPECT_TRUE(panel_.row_text(0)->text().endsWith("Match 1  \u00b7  My team"));
    // The box itself ticks and picks, and the keys stay with the list: Enter ticks again.
    QCheckBox* box = panel_.check_box(2);
    panel_.clearFocus();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(panel_.selected(), 2u);
    EXPECT_TRUE(panel_.hasFocus());
    key(Qt::Key_Return);
    EXPECT_TRUE(box->isChecked());
    ASSERT_EQ(panel_.goals().size(), 3u);
    for (const auto& g : panel_.goals()) {
        EXPECT_TRUE(g.cut);
    }
}

TEST_F(Review, TheMapPicksAGoalWithinTwelvePixelsAndShowsAGoalAddedByHand) {
    panel_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel_));
    SessionMap* map = panel_.map();
    const int y = map->height() / 2;
    // A touchpad's click beside the third goal's mark.
    for (const int dx : {-11, 11}) {
        SCOPED_TRACE(dx);
        panel_.select(0);
        QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(map->x_of(30.0) + dx, y));
        EXPECT_EQ(panel_.selected(), 2u);
    }
    panel_.select(0);
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(map->x_of(30.0) + 18, y));
    EXPECT_EQ(panel_.selected(), 0u); // too far: the player goes there instead
    EXPECT_TRUE(player_near(map->time_at(map->x_of(30.0) + 18)));

    // A goal added by hand is on the map at once, and leaves it with its row.
    const auto column = [map](double t) {
        const QImage image = map->pixmap().toImage();
        QList<QRgb> pixels;
        for (int x = map->x_of(t) - 2; x <= map->x_of(t) + 2; ++x) {
            for (int yy = 0; yy < image.height(); ++yy) {
                pixels << image.pixel(x, yy);
            }
        }
        return pixels;
    };
    const auto before = column(25.0);
    panel_.add_goal(25.0, "MY");
    ASSERT_EQ(panel_.row_count(), 4u);
    EXPECT_NE(column(25.0), before);
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(map->x_of(25.0), y));
    EXPECT_EQ(panel_.selected(), 2u);
    panel_.remove_goal(2);
    EXPECT_EQ(column(25.0), before);
}

TEST_F(Review, TheTimeBesideThePlayerIsWhereThePlayerStands) {
    GoalPlayer* player = panel_.player();
    const auto shown = [player] {
        return parse_recording_time(player->time_label()->text()).value_or(-1.0);
    };
    panel_.select(1); // the goal at 0:20, its clip from 0:16
    if (player->has_playback()) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return player->position() > 16.3; }, WAIT_MS));
        if (player->playing()) {
            key(Qt::Key_Space);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !player->playing(); }, WAIT_MS));
    }
    for (const double t : {17.4, 21.0, 12.5}) {
        SCOPED_TRACE(t);
        player->seek(t);
        ASSERT_TRUE(player_near(t));
        EXPECT_NEAR(shown(), player->position(), 0.11);
    }
    EXPECT_TRUE(player->time_label()->text().startsWith("0:12."))
        << player->time_label()->text().toStdString();
}

TEST_F(Review, TheWholeReviewWorksWithoutTheMouse) {
    GoalPlayer* player = panel_.player();
    key(Qt::Key_Down);
    ASSERT_EQ(panel_.selected(), 0u);
    key(Qt::Key_Down);
    ASSERT_EQ(panel_.selected(), 1u);
    if (player->has_playback()) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return player->playing(); }, WAIT_MS));
        key(Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !player->playing(); }, WAIT_MS));
    }
    // Enter unticks the goal; it is still handed over, marked to get no clip.
    key(Qt::Key_Return);
    EXPECT_FALSE(panel_.check_box(1)->isChecked());

    // [ at the player's moment: the clip begins there.
    player->seek(17.5);
    ASSERT_TRUE(player_near(17.5));
    key(Qt::Key_BracketLeft);
    // ] two seconds after the goal, reached with the arrow key.
    player->seek(20.0);
    ASSERT_TRUE(player_near(20.0));
    key(Qt::Key_Right);
    ASSERT_TRUE(player_near(22.0));
    const double end_here = player->position();
    key(Qt::Key_BracketRight);
    EXPECT_NEAR(player->trim_bar()->end(), end_here, 0.051);
    EXPECT_TRUE(panel_.span_label(1)->text().startsWith("\u2212"
                                                        "2.5 s"))
        << panel_.span_label(1)->text().toStdString();

    // Down and Up move through the list without leaving it.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(panel_.selected(), 2u);
    key(Qt::Key_Up);
    EXPECT_EQ(panel_.selected(), 1u);
    EXPECT_DOUBLE_EQ(player->span_start(), 17.5); // the trim is kept

    // Delete leaves a goal of the analysis alone.
    key(Qt::Key_Delete);
    EXPECT_EQ(panel_.row_count(), 3u);

    panel_.export_button()->on_click();
    ASSERT_EQ(exported_.size(), 1u);
    const auto& out = exported_[0];
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(out[0].cut);
    EXPECT_FALSE(out[1].cut);
    EXPECT_FALSE(out[0].pre.has_value()); // untouched: the job's span
    ASSERT_TRUE(out[1].pre && out[1].post);
    EXPECT_DOUBLE_EQ(*out[1].pre, 2.5);
    EXPECT_NEAR(*out[1].post, end_here - 20.0, 0.051);
}

} // namespace
} // namespace velmora::app
