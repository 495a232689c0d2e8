// The form as a keyboard user, a file dropper and a laptop owner meet it: Tab reaches every
// control but no help button, F1 shows a field's help, every control wears the same focus ring,
// Enter starts, a dropped video fills the recording field, the recording is checked when it is
// chosen, the window fits a 1366x768 screen, and the advanced block opens into view.
#include "window_fixture.h"

#include "app/goal_player.h"
#include "app/info_button.h"
#include "app/outcome_panel.h"
#include "app/review_panel.h"
#include "app/rounded_button.h"
#include "app/rounded_dropdown.h"
#include "app/rounded_entry.h"
#include "app/rounded_spinbox.h"
#include "app/session_map.h"
#include "app/theme.h"
#include "app/tooltip.h"

#include "core/model/messages.h"
#include "core/pipeline/session_picture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <fstream>
#include <map>
#include <set>

#include <sys/stat.h>

namespace velmora::app {
namespace {

using namespace testing_support;
using velmora::testing::child_pids;
using velmora::testing::make_test_video;
using velmora::testing::TestVideo;

using Form = WindowTest;

TestVideo video_of(double seconds, int width, int height, std::vector<std::string> audio) {
    TestVideo v;
    v.seconds = seconds;
    v.width = width;
    v.height = height;
    v.fps = 2;
    v.audio_titles = std::move(audio);
    return v;
}

QString native(const fs::path& p) {
    return QDir::toNativeSeparators(QString::fromStdString(p.string()));
}

// Drags `files` over the window and drops them; returns whether the window took the drag.
bool drop_on(App& app, const std::vector<fs::path>& files);
bool drop_on(App& app, const fs::path& file) {
    return drop_on(app, std::vector<fs::path>{file});
}
bool drop_on(App& app, const std::vector<fs::path>& files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& file : files) {
        urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
    }
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&app, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&app, &drop);
    return drop.isAccepted();
}

TEST_F(Form, TabReachesEveryControlAndEnterOrSpaceStarts) {
    App& app = make_app();
    app.activateWindow();
    QApplication::setActiveWindow(&app);
    AppProbe::lang_combo(app)->setFocus(Qt::TabFocusReason);
    std::set<QWidget*> reached;
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    const auto entries = app.findChildren<RoundedEntry*>();
    for (QWidget* w : std::initializer_list<QWidget*>{
             AppProbe::btn_start(app), AppProbe::btn_log(app), AppProbe::btn_adv(app),
             AppProbe::dd_goals(app)->btn(), AppProbe::dd_audio(app)->btn(),
             AppProbe::cb_match(app), AppProbe::lang_combo(app), entries[0]->entry()}) {
        EXPECT_TRUE(reached.count(w)) << w->metaObject()->className();
    }
    const auto browse = app.findChildren<RoundedButton*>();
    EXPECT_TRUE(std::any_of(browse.begin(), browse.end(), [&](RoundedButton* b) {
        return b->text() == app::tr("browse") && reached.count(b);
    }));

    // With no recording chosen, starting says so: Enter from a field, Space on Start.
    QStringList boxes;
    const auto catch_box = [&] {
        return std::make_unique<ModalCatcher<QMessageBox>>([&](QMessageBox* box) {
            boxes << box->text();
            box->accept();
        });
    };
    auto first = catch_box();
    entries[1]->entry()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(entries[1]->entry(), Qt::Key_Return);
    auto second = catch_box();
    AppProbe::btn_start(app)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(AppProbe::btn_start(app), Qt::Key_Space);
    EXPECT_EQ(boxes, QStringList({app::tr("err_select_video"), app::tr("err_select_video")}));
}

TEST_F(Form, TabSkipsTheHelpButtonsAndF1ShowsTheFocusedFieldsHelp) {
    App& app = make_app();
    AppProbe::btn_adv(app)->on_click(); // the advanced rows and their help too
    app.activateWindow();
    QApplication::setActiveWindow(&app);
    AppProbe::lang_combo(app)->setFocus(Qt::TabFocusReason);
    std::set<QWidget*> reached;
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    for (QWidget* w : reached) {
        EXPECT_TRUE(qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                    qobject_cast<RoundedButton*>(w) || qobject_cast<QCheckBox*>(w) ||
                    qobject_cast<QComboBox*>(w))
            << w->metaObject()->className();
    }
    ASSERT_EQ(AppProbe::info_buttons(app).size(), 14u);
    for (const auto& [info, key] : AppProbe::info_buttons(app)) {
        EXPECT_EQ(info->focusPolicy(), Qt::NoFocus) << key;
    }

    // Each field's F1 opens the popover of its own "i" button, with that button's text.
    const auto entries = app.findChildren<RoundedEntry*>();
    const auto spins = app.findChildren<RoundedSpinbox*>();
    ASSERT_EQ(spins.size(), 6);
    const auto open_help = [&]() -> std::string {
        std::string open;
        for (const auto& [info, key] : AppProbe::info_buttons(app)) {
            if (info->tooltip().tip() != nullptr) {
                EXPECT_EQ(info->tooltip().tip_label()->text(), AppProbe::help(app).at(key));
                open += (open.empty() ? "" : "+") + key;
            }
        }
        return open;
    };
    const std::pair<QWidget*, std::string> fields[] = {
        {entries[0]->entry(), "video"},
        {entries[2]->entry(), "intro"},
        {AppProbe::dd_goals(app)->btn(), "opp"},
        {spins[0]->spin(), "pre"},
        {spins[2]->spin(), "fade"},
        {spins[5]->spin(), "confirm"},
        {AppProbe::cb_match(app), "matchcut"},
        {AppProbe::dd_audio(app)->btn(), "audio"},
        {AppProbe::cb_fast(app), "fast"},
        {AppProbe::cb_hwaccel(app), "hwaccel"},
    };
    for (const auto& [field, key] : fields) {
        SCOPED_TRACE(key);
        field->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(reached.count(QApplication::focusWidget()));
        EXPECT_EQ(open_help(), ""); // the previous field's help went with the focus
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        EXPECT_EQ(open_help(), key);
    }
    // F1 again closes it; a field without help opens none.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_EQ(open_help(), "");
    AppProbe::cb_review(app)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(AppProbe::cb_review(app), Qt::Key_F1);
    EXPECT_EQ(open_help(), "");
    // A click on an "i" button still opens its help, and moving the focus leaves that one open.
    auto* video_info = AppProbe::info_buttons(app)[0].first.data();
    QTest::mouseClick(video_info, Qt::LeftButton);
    EXPECT_EQ(open_help(), "video");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(open_help(), "video");
}

TEST_F(Form, TheLanguageBoxWearsTheFocusRingOfTheFields) {
    App& app = make_app();
    app.activateWindow();
    QApplication::setActiveWindow(&app);
    // The window opens in the recording's field, not in the box first in the Tab order.
    EXPECT_EQ(QApplication::focusWidget(), AppProbe::ent_video(app)->entry());
    QComboBox* box = AppProbe::lang_combo(app);
    const QColor ring(FOCUS_RING);
    const auto ring_pixels = [&](QWidget* w) {
        const QImage img = w->grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                n += img.pixelColor(x, y) == ring;
            }
        }
        return n;
    };
    auto* field = AppProbe::ent_video(app);
    QApplication::processEvents();
    EXPECT_EQ(ring_pixels(box), 0);
    EXPECT_EQ(field->grab().toImage().pixelColor(field->width() / 2, 2), ring);

    QTest::keyClick(field->entry(), Qt::Key_Backtab); // back to the box, as a keyboard user
    ASSERT_EQ(QApplication::focusWidget(), box);
    QApplication::processEvents();
    // The same ring in the same place as on the fields: along the top edge and around.
    EXPECT_EQ(box->grab().toImage().pixelColor(box->width() / 2, 2), ring);
    EXPECT_EQ(box->grab().toImage().pixelColor(box->width() / 2, box->height() - 3), ring);
    EXPECT_GT(ring_pixels(box), box->width());
    EXPECT_EQ(ring_pixels(field), 0);
}

TEST_F(Form, ADroppedVideoFillsTheRecordingAndOnlyAnEmptyOutputFolder) {
    const fs::path folder = dir_.path() / "obs";
    fs::create_directories(folder);
    const fs::path video =
        make_test_video(folder / "session.mp4", video_of(1.0, 640, 360, {"Game"}));
    App& app = make_app();
    app.form().out_dir.set("");
    ASSERT_TRUE(drop_on(app, video));
    EXPECT_EQ(app.form().in_path.get(), native(video));
    ASSERT_TRUE(wait_until([&] { return AppProbe::input_checked(app); }));
    EXPECT_EQ(app.form().out_dir.get(), native(folder));
    EXPECT_EQ(AppProbe::dd_audio(app)->values(), QStringList({"1 - Game"}));

    app.form().out_dir.set("D:/Highlights");
    const fs::path other = make_test_video(folder / "other.mp4", video_of(1.0, 640, 360, {}));
    ASSERT_TRUE(drop_on(app, other));
    EXPECT_EQ(app.form().in_path.get(), native(other));
    ASSERT_TRUE(wait_until([&] { return AppProbe::input_checked(app); }));
    EXPECT_EQ(app.form().out_dir.get(), "D:/Highlights");

    EXPECT_FALSE(drop_on(app, folder)); // a folder is no recording
    EXPECT_EQ(app.form().in_path.get(), native(other));
}

TEST_F(Form, FilesDroppedTogetherAreOneSessionInTheOrderOfTheirNames) {
    const fs::path folder = dir_.path() / "obs";
    fs::create_directories(folder);
    std::map<std::string, fs::path> part;
    // Lengths differ so that no part is a copy of another (a copy is refused).
    for (const auto& [name, seconds] :
         {std::pair{"evening 10.mp4", 1.8}, {"evening 2.mp4", 1.9}, {"evening 1.mp4", 2.0}}) {
        part[name] = make_test_video(folder / name, video_of(seconds, 640, 360, {"Game"}));
    }
    App& app = make_app();
    ASSERT_TRUE(
        drop_on(app, {part["evening 10.mp4"], part["evening 1.mp4"], part["evening 2.mp4"]}));
    EXPECT_EQ(app.form().in_path.get(), native(part["evening 1.mp4"]));
    EXPECT_EQ(app.session_next_parts(),
              (std::vector<std::string>{part["evening 2.mp4"].string(),
                                        part["evening 10.mp4"].string()}));
    EXPECT_TRUE(wait_until([&] { return AppProbe::lbl_session(app)->isVisible(); },
                           std::chrono::seconds(20)));
    EXPECT_EQ(AppProbe::lbl_session(app)->text(), app::tr("session_files", {"3", "0:06"}));
    EXPECT_TRUE(AppProbe::lbl_input_flag(app)->isHidden());

    // A part that does not fit is named at once.
    const fs::path other =
        make_test_video(folder / "evening 3.mp4", video_of(2.0, 1280, 720, {"Game"}));
    ASSERT_TRUE(drop_on(app, {part["evening 1.mp4"], other}));
    EXPECT_TRUE(wait_until([&] { return AppProbe::lbl_input_flag(app)->isVisible(); },
                           std::chrono::seconds(20)));
    EXPECT_TRUE(AppProbe::lbl_input_flag(app)->text().contains("1280x720"))
        << AppProbe::lbl_input_flag(app)->text().toStdString();
    EXPECT_TRUE(AppProbe::lbl_session(app)->isHidden());

    // A path typed over the chosen files is a recording of its own.
    app.form().in_path.set(native(part["evening 2.mp4"]));
    EXPECT_TRUE(app.session_next_parts().empty());
    EXPECT_TRUE(wait_until([&] { return AppProbe::lbl_input_flag(app)->isHidden(); },
                           std::chrono::seconds(20)));
    EXPECT_TRUE(AppProbe::lbl_session(app)->isHidden());
}

TEST(RecordingsInOrder, ByNameWithNumbersByTheirValue) {
    EXPECT_EQ(
        recordings_in_order(
            {"/r/b.mkv", "/r/Session 10.mkv", "/q/session 9.mkv", "/r/Session 1.mkv"}),
        QStringList({"/r/b.mkv", "/r/Session 1.mkv", "/q/session 9.mkv", "/r/Session 10.mkv"}));
    EXPECT_EQ(recordings_in_order({"/r/rec_010.mkv", "/r/rec_9.mkv", "/r/rec_0011.mkv"}),
              QStringList({"/r/rec_9.mkv", "/r/rec_010.mkv", "/r/rec_0011.mkv"}));
}

TEST_F(Form, TheRecordingIsCheckedWhenChosenAndTheAnswerShowsBesideIt) {
    const fs::path notes = dir_.path() / "notes.txt";
    std::ofstream(notes) << "not a video";
    const fs::path silent = make_test_video(dir_.path() / "silent.mp4", video_of(1, 640, 360, {}));
    const fs::path small =
        make_test_video(dir_.path() / "small.mp4", video_of(1, 320, 180, {"Game"}));
    const fs::path full =
        make_test_video(dir_.path() / "full.mp4", video_of(1, 1920, 1080, {"Game"}));
    using model::Msg;
    struct Case {
        fs::path path;
        QString flag; // empty: nothing to say
    };
    const Case cases[] = {
        {dir_.path() / "gone.mp4", app::tr("flag_missing")},
        {full, ""},
        {dir_.path(), app::tr("flag_folder")},
        {notes, QString::fromStdString(model::message(Msg::not_a_video, {"notes.txt"}))},
        {silent, ""}, // without sound: the highlights get a silent track
        {full, ""},
        {small, QString::fromStdString(
                    model::message(Msg::recording_too_small, {"small.mp4", "320", "180"}))},
    };
    App& app = make_app();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        app.form().in_path.set(native(c.path)); // as typed: checked a moment later
        EXPECT_TRUE(wait_until(
            [&] {
                return c.flag.isEmpty() ? AppProbe::lbl_input_flag(app)->isHidden()
                                        : AppProbe::lbl_input_flag(app)->isVisible() &&
                                              AppProbe::lbl_input_flag(app)->text() == c.flag;
            },
            std::chrono::seconds(20)))
            << AppProbe::lbl_input_flag(app)->text().toStdString();
    }

    // A typed path fills the audio list from the same check, as Browse would.
    const fs::path two =
        make_test_video(dir_.path() / "two.mp4", video_of(1, 640, 360, {"Game", "Mic"}));
    app.form().in_path.set(native(two));
    EXPECT_TRUE(wait_until(
        [&] {
            const QStringList values = AppProbe::dd_audio(app)->values();
            return values.size() >= 2 && !values.filter("Mic").isEmpty();
        },
        std::chrono::seconds(20)))
        << AppProbe::dd_audio(app)->values().join(", ").toStdString();

    // Start refuses a folder at once instead of failing after the analysis.
    app.form().in_path.set(native(dir_.path()));
    QString box_text;
    ModalCatcher<QMessageBox> box([&](QMessageBox* b) {
        box_text = b->text();
        b->accept();
    });
    app.start();
    EXPECT_EQ(box_text, app::tr("flag_folder"));
    EXPECT_FALSE(app.run_active());
}

TEST_F(Form, FitsALaptopScreenWithTheAdvancedBlockOpen) {
    App& app = make_app();
    AppProbe::btn_adv(app)->on_click();
    QApplication::processEvents();
    // 1366x768 less a title bar and a task bar.
    const QSize screen(1366, 700);
    const QSize needed = app.minimumSizeHint();
    EXPECT_LE(needed.width(), screen.width());
    EXPECT_LE(needed.height(), screen.height());
    app.resize(screen);
    process_events_for(std::chrono::milliseconds(50));
    const QPoint start =
        AppProbe::btn_start(app)->mapTo(&app, QPoint(0, AppProbe::btn_start(app)->height()));
    EXPECT_LE(start.y(), screen.height()); // Start stays in view; the form scrolls
    // The path fields grow with the window up to their Browse buttons.
    auto* video = app.findChildren<RoundedEntry*>()[0];
    EXPECT_GT(video->width(), 800);
    EXPECT_EQ(video->entry()->width(), video->width() - 24);
}

// Nothing moves under the pointer when a note comes or goes, and the form opened again after
// a job gets the room it needs, with the outcome below it.
TEST_F(Form, NotesTakeTheirRoomAheadAndTheReopenedFormGetsItsRoom) {
    App& app = make_app();
    app.resize(1366, 700);
    const auto top_of = [&](QWidget* w) {
        process_events_for(std::chrono::milliseconds(30));
        return w->mapTo(&app, QPoint()).y();
    };
    QWidget* out_row = AppProbe::ent_out(app);
    const int out_y = top_of(out_row);
    app.form().in_path.set(native(dir_.path() / "missing.mp4"));
    app.check_input();
    EXPECT_TRUE(AppProbe::lbl_input_flag(app)->isVisible());
    EXPECT_EQ(top_of(out_row), out_y);
    app.form().in_path.set("");
    app.check_input();
    AppProbe::show_session_summary(app, app::tr("session_files", {"3", "1:12:40"}));
    EXPECT_TRUE(AppProbe::lbl_session(app)->isVisible());
    EXPECT_EQ(top_of(out_row), out_y);

    const fs::path out = dir_.path() / "out";
    fs::create_directories(out);
    pipeline::JobResult result;
    result.goals_found = result.goals_cut = 1;
    result.goals.push_back({30.0, "oben", "MY", 1, {1, 0}, {1, 0}});
    pipeline::write_session_picture(out / "session.png", {{0.0, "HUD_ON", {}}}, result.goals, 60.0);
    result.delivered = {out / "highlights.mp4", out / "session.png"};
    // Reopened over the outcome or over a review, the form gets at least half the window:
    // the session's picture gives way, as does the review's map.
    QScrollArea* form = AppProbe::form_scroll(app);
    const auto reopen = [&] {
        EXPECT_TRUE(AppProbe::form_summary(app)->isVisible());
        AppProbe::form_summary(app)->click();
        process_events_for(std::chrono::milliseconds(50));
        EXPECT_LE(app.height(), 700); // the window still fits the screen
        return form->height();
    };
    AppProbe::job_succeeded(app, result);
    EXPECT_TRUE(AppProbe::outcome(app)->picture()->isVisible());
    EXPECT_GE(reopen(), 350);
    EXPECT_FALSE(AppProbe::outcome(app)->picture()->isVisible());
    EXPECT_TRUE(AppProbe::outcome(app)->open_button()->isVisible());

    result.parts = {{"session.mp4", 0.0, 60.0}};
    AppProbe::outcome(app)->clear(); // as the start of the job does
    AppProbe::job_analysed(app, result);
    EXPECT_TRUE(AppProbe::review(app)->map()->isVisible());
    EXPECT_GE(reopen(), 300);
    EXPECT_FALSE(AppProbe::review(app)->map()->isVisible());
    EXPECT_TRUE(AppProbe::review(app)->player()->isVisible());

    // The review's goals cut: the review stays with its map, the outcome below it without the
    // same picture again, and both fit the screen.
    AppProbe::job_succeeded(app, result);
    process_events_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(AppProbe::review(app)->map()->isVisible());
    EXPECT_TRUE(AppProbe::outcome(app)->isVisible());
    EXPECT_FALSE(AppProbe::outcome(app)->picture()->isVisible());
    EXPECT_LE(app.minimumSizeHint().height(), 700);
    EXPECT_LE(app.height(), 700);
}

TEST_F(Form, OpeningTheAdvancedBlockScrollsItsRowsIntoView) {
    App& app = make_app();
    QScrollArea* scroll = AppProbe::form_scroll(app);
    QWidget* adv = AppProbe::adv_frame(app);
    const auto in_view = [&](QWidget* w) {
        const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        return scroll->viewport()->rect().contains(r);
    };
    struct Case {
        QSize window;
        bool below_the_fold;
    };
    for (const Case c :
         {Case{{1280, 640}, true}, Case{{1000, 560}, true}, Case{{1280, 1200}, false}}) {
        SCOPED_TRACE(::testing::Message() << c.window.width() << "x" << c.window.height());
        app.resize(c.window);
        process_events_for(std::chrono::milliseconds(50));
        scroll->verticalScrollBar()->setValue(0);
        AppProbe::btn_adv(app)->on_click();
        // At once, as the user sees the block appear.
        ASSERT_TRUE(adv->isVisible());
        EXPECT_TRUE(in_view(adv));
        for (QWidget* row :
             std::initializer_list<QWidget*>{adv->findChildren<RoundedSpinbox*>().first(),
                                             adv->findChildren<RoundedSpinbox*>().last(),
                                             AppProbe::cb_fast(app), AppProbe::cb_hwaccel(app)}) {
            EXPECT_TRUE(in_view(row));
        }
        EXPECT_EQ(scroll->verticalScrollBar()->value() > 0, c.below_the_fold);
        process_events_for(std::chrono::milliseconds(50)); // and still once Qt has laid out
        EXPECT_TRUE(in_view(adv));
        AppProbe::btn_adv(app)->on_click(); // closed again for the next size
        ASSERT_FALSE(adv->isVisible());
    }
}

TEST(RecordingTime, TextsAndBack) {
    for (const auto& [text, seconds] : std::vector<std::pair<QString, std::optional<double>>>{
             {"1:05", 65.0},
             {"01:02:03", 3723.0},
             {" 90 ", 90.0},
             {"12,5", 12.5},
             {"1:75", std::nullopt},
             {"abc", std::nullopt},
             {"", std::nullopt},
             {"-3", std::nullopt},
             {QString(400, '9'), std::nullopt},
             {QString(400, '9') + ":00:00", std::nullopt}}) {
        EXPECT_EQ(parse_recording_time(text), seconds) << text.toStdString();
    }
    EXPECT_EQ(recording_time_text(65.4), "1:05");
    EXPECT_EQ(recording_time_text(3723), "1:02:03");
}

TEST_F(Form, AGoalTheDetectorMissedIsAddedAtThePlayersMomentAndCanBeRemoved) {
    ReviewPanel panel(nullptr, {});
    std::vector<model::GoalEvent> goals(2);
    goals[0] = {30.0, "oben", "MY", 1, {-1, -1}, {-1, -1}};
    goals[1] = {200.0, "oben", "MY", 2, {-1, -1}, {-1, -1}};
    panel.show_goals("session.mp4", {}, goals);
    panel.player()->seek(65.0);

    // Only the team is asked: the time is where the player stands.
    std::size_t asked = 0;
    ModalCatcher<QInputDialog> team([&](QInputDialog* d) {
        ++asked;
        d->setTextValue(app::tr("team_opp"));
        d->accept();
    });
    panel.add_button()->on_click();
    ASSERT_EQ(asked, 1u);
    ASSERT_EQ(panel.row_count(), 3u);
    const auto chosen = panel.chosen();
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_NEAR(chosen[1].t, 65.0, 0.05);
    EXPECT_EQ(chosen[1].team, "OPP");
    EXPECT_EQ(chosen[1].side, "unten");
    EXPECT_EQ(chosen[1].match, 1); // the match of the goal before it
    EXPECT_EQ(panel.selected(), 1u);

    // A goal of the analysis stays; the one added by hand goes again.
    panel.remove_goal(0);
    EXPECT_EQ(panel.row_count(), 3u);
    EXPECT_EQ(panel.remove_button()->state(), ButtonState::normal);
    panel.remove_button()->on_click();
    ASSERT_EQ(panel.row_count(), 2u);
    EXPECT_EQ(panel.goals()[1].t, 200.0);
}

TEST_F(Form, ThumbnailGrabsEndWithTheReview) {
    // A FIFO without a writer: the grab's ffmpeg blocks opening it until it is killed.
    const fs::path fifo = dir_.path() / "stuck.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<model::GoalEvent> goals(1);
    goals[0] = {30.0, "oben", "MY", 1, {-1, -1}, {-1, -1}};
    const auto threads = [] {
        return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator{});
    };
    const auto threads_before = threads();
    {
        ReviewPanel panel(nullptr, {});
        panel.show_goals(fifo, velmora::testing::ffmpeg_path(), goals);
        ASSERT_TRUE(wait_until([] { return !child_pids().empty(); }, std::chrono::seconds(20)));
        // A new list takes over from the grabs of the old one.
        const auto first = child_pids();
        panel.show_goals(fifo, velmora::testing::ffmpeg_path(), goals);
        ASSERT_TRUE(wait_until(
            [&] {
                const auto now = child_pids();
                return now.size() == 1 && now != first;
            },
            std::chrono::seconds(5)));
    }
    // Gone with the panel, its children and its threads: none runs on into the next test.
    EXPECT_TRUE(child_pids().empty());
    EXPECT_EQ(threads(), threads_before);
}

} // namespace
} // namespace velmora::app
