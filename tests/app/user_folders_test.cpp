// The window and the user's folders: where the highlights go unless the user says otherwise,
// the folder remembered between starts, and a user without a home folder.
#include "window_fixture.h"

#include "app/rounded_button.h"
#include "app/rounded_entry.h"
#include "app/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>

#include <fstream>
#include <functional>

namespace velmora::app {
namespace {

using namespace testing_support;
using velmora::testing::make_test_video;
using velmora::testing::read_file;
using velmora::testing::TestVideo;

class UserFolders : public WindowTest {
protected:
    QString native(const fs::path& p) const {
        return QDir::toNativeSeparators(QString::fromStdString(p.string()));
    }
    fs::path recording(const std::string& folder) const {
        fs::create_directories(dir_.path() / folder);
        // Large enough for the recording check to take it.
        return make_test_video(
            dir_.path() / folder / "session.mp4",
            TestVideo{
                .seconds = 1.0, .width = 640, .height = 360, .fps = 2, .audio_titles = {"Game"}});
    }
    // Replaces the output field's text by typing, as a user does.
    static void type_output(App& app, const QString& text) {
        QLineEdit* field = AppProbe::ent_out(app)->entry();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    std::string stored_output() const {
        const auto settings = nlohmann::json::parse(read_file(settings_file()));
        return settings.value(OUTPUT_FOLDER_SETTING, std::string("(none)"));
    }
};

TEST_F(UserFolders, TheOutputFolderIsVelmoraInTheVideosFolder) {
    App& app = make_app();
    const QString videos = native(home() / "Videos" / "Velmora");
    EXPECT_EQ(app.form().out_dir.get(), videos);
    EXPECT_EQ(AppProbe::ent_out(app)->get(), videos);
    EXPECT_FALSE(fs::exists(home() / "Videos")); // made by the first job, not by looking

    // The desktop names the videos folder in the user's language.
    std::ofstream(home() / ".config" / "user-dirs.dirs") << "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n";
    EXPECT_EQ(make_app().form().out_dir.get(), native(home() / "Filme" / "Velmora"));

    // Without a videos folder the home folder; never the working folder.
    EXPECT_EQ(default_output_folder("/home/ana/Videos", "/home/ana"),
              native("/home/ana/Videos/Velmora"));
    EXPECT_EQ(default_output_folder("", "/home/ana"), native("/home/ana/Velmora"));
    EXPECT_EQ(default_output_folder("", ""), "");
}

TEST_F(UserFolders, ARecordingMovesTheFieldUntilTheUserSetsItByHand) {
    const fs::path obs = recording("obs");
    const fs::path other = recording("other");
    App& app = make_app();
    const auto take = [&](const fs::path& file) {
        app.take_recording(native(file));
        return wait_until([&] { return AppProbe::input_checked(app); });
    };
    ASSERT_TRUE(take(obs));
    EXPECT_EQ(app.form().out_dir.get(), native(obs.parent_path()));
    ASSERT_TRUE(take(other)); // still the window's own choice: it follows
    EXPECT_EQ(app.form().out_dir.get(), native(other.parent_path()));

    const QString typed = native(dir_.path() / "highlights");
    type_output(app, typed);
    ASSERT_TRUE(take(obs));
    EXPECT_EQ(app.form().out_dir.get(), typed);
    EXPECT_EQ(stored_output(), "(none)"); // typed, not yet used

    // A field emptied by hand is filled again.
    type_output(app, "");
    ASSERT_TRUE(take(obs));
    EXPECT_EQ(app.form().out_dir.get(), native(obs.parent_path()));
}

// However the recording arrives (picked, dropped, typed), the output folder follows it once
// the check has taken it, and never a file the check refuses.
TEST_F(UserFolders, TheFieldFollowsOnlyARecordingTheCheckTakes) {
    const fs::path obs = recording("obs");
    fs::create_directories(dir_.path() / "notes");
    const fs::path notes = dir_.path() / "notes" / "notes.mp4";
    std::ofstream(notes) << "no video at all";
    App& app = make_app();
    const QString offered = app.form().out_dir.get();
    const auto drop = [&](const fs::path& file) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(native(file))});
        QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&app, &enter);
        QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&app, &drop);
    };
    const auto type = [&](const fs::path& file) {
        QLineEdit* field = AppProbe::ent_video(app)->entry();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, native(file));
    };
    const auto pick = [&](const fs::path& file) { app.take_recording(native(file)); };
    const struct {
        const char* way;
        std::function<void(const fs::path&)> give;
    } ways[] = {{"dropped", drop}, {"typed", type}, {"picked", pick}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        app.form().out_dir.set(offered);
        AppProbe::offer_output_folder(app, offered);
        w.give(notes);
        ASSERT_TRUE(wait_until([&] { return AppProbe::input_checked(app); }));
        EXPECT_TRUE(AppProbe::lbl_input_flag(app)->isVisible());
        EXPECT_EQ(app.form().out_dir.get(), offered);
        w.give(obs);
        ASSERT_TRUE(wait_until([&] { return AppProbe::input_checked(app); }));
        EXPECT_EQ(app.form().out_dir.get(), native(obs.parent_path()));
    }
}

// A folder the job refuses is not remembered, browsed to or used: the last good one stays.
TEST_F(UserFolders, ARefusedOutputFolderIsNotRemembered) {
    const fs::path obs = recording("obs");
    const fs::path good = dir_.path() / "good";
    fs::create_directories(good);
    const fs::path file = dir_.path() / "a file";
    std::ofstream(file) << "x";
    App& app = make_app();
    ModalCatcher<QFileDialog> pick([&](QFileDialog* d) { type_and_accept(d, native(good)); });
    app.pick_output();
    ASSERT_EQ(stored_output(), good.string());

    app.take_recording(native(obs));
    app.form().analysis_fps.set_text("2");
    // Tests run as root, whom no permission stops: /proc takes no file from anyone.
    for (const fs::path& refused :
         {file, file / "below", fs::path("/proc"), fs::path("/proc/velmora-highlights")}) {
        SCOPED_TRACE(refused.string());
        type_output(app, native(refused));
        AppProbe::btn_start(app)->on_click();
        ASSERT_TRUE(wait_until([&] { return !app.run_active(); }, std::chrono::seconds(120)));
        EXPECT_EQ(stored_output(), good.string());
        EXPECT_FALSE(folder_takes_files(refused));
    }
    EXPECT_TRUE(folder_takes_files(good / "new" / "deeper")); // made by the job
    // Picked in the dialog, a folder without room for files is not kept either.
    ModalCatcher<QFileDialog> pick_proc([&](QFileDialog* d) { type_and_accept(d, "/proc"); });
    app.pick_output();
    EXPECT_EQ(app.form().out_dir.get(), "/proc");
    EXPECT_EQ(stored_output(), good.string());
    EXPECT_EQ(make_app().form().out_dir.get(), native(good));
}

TEST_F(UserFolders, AFolderBrowsedToOrUsedComesBackInTheNextWindow) {
    const fs::path obs = recording("obs");
    const fs::path browsed = dir_.path() / "browsed";
    fs::create_directories(browsed);
    {
        App& app = make_app();
        ModalCatcher<QFileDialog> pick(
            [&](QFileDialog* d) { type_and_accept(d, native(browsed)); });
        app.pick_output();
        EXPECT_EQ(stored_output(), browsed.string()); // at once, before any job
    }
    App& second = make_app();
    EXPECT_EQ(second.form().out_dir.get(), native(browsed));
    second.take_recording(native(obs));
    EXPECT_EQ(second.form().out_dir.get(), native(browsed)); // the user's choice stays

    // Typed and used for a job: remembered once the job starts, with the spaces trimmed.
    const fs::path typed = dir_.path() / "typed";
    type_output(second, native(typed) + "  ");
    second.form().analysis_fps.set_text("2");
    ModalCatcher<QMessageBox> no_box([](QMessageBox* b) { b->reject(); });
    AppProbe::btn_start(second)->on_click();
    EXPECT_EQ(stored_output(), typed.string());
    ASSERT_TRUE(wait_until([&] { return !second.run_active(); }, std::chrono::seconds(120)));
    EXPECT_EQ(no_box.seen(), 0);
    EXPECT_EQ(make_app().form().out_dir.get(), native(typed));

    // The window's own offer, used for a job, is not a choice to remember.
    std::ofstream(settings_file()) << R"({"lang": "en"})";
    App& third = make_app();
    third.take_recording(native(obs));
    AppProbe::btn_start(third)->on_click();
    ASSERT_TRUE(wait_until([&] { return !third.run_active(); }, std::chrono::seconds(120)));
    EXPECT_EQ(stored_output(), "(none)");
}

TEST_F(UserFolders, WithoutAHomeTheWindowWorksAndWritesNothing) {
    qunsetenv("HOME");
    const fs::path cwd = fs::current_path();
    fs::current_path(app_dir());
    App& app = make_app();
    EXPECT_NE(app.form().out_dir.get().trimmed(), "");
    EXPECT_FALSE(app.form().out_dir.get().startsWith(native(app_dir())));
    AppProbe::cb_fast(app)->click(); // remembered in memory only
    EXPECT_TRUE(app.form().fast_analysis.get());
    EXPECT_EQ(AppProbe::job_params(app).analysis_cache, std::nullopt); // no stored analyses
    fs::current_path(cwd);
    EXPECT_TRUE(fs::is_empty(app_dir()));
    EXPECT_FALSE(fs::exists(home()));
}

} // namespace
} // namespace velmora::app
