// Run control and log: the checks at Start with their error boxes, the audio entries from
// real probes, the form's choices as the job receives them, status, progress and the log
// window, real runs of the job from the window, and closing the window while a job runs.
#include "window_fixture.h"

#include "app/audio_entries.h"
#include "app/log_window.h"
#include "app/outcome_panel.h"
#include "app/review_panel.h"
#include "app/rounded_button.h"
#include "app/rounded_dropdown.h"

#include "core/model/messages.h"
#include "core/pipeline/workdir.h"
#include "core/tools/probe.h"
#include "core/tools/process.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTimer>

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <tuple>

namespace velmora::app {
namespace {

using namespace testing_support;
using velmora::testing::child_pids;
using velmora::testing::ffprobe_path;
using velmora::testing::make_test_video;
using velmora::testing::read_file;
using velmora::testing::TestVideo;

class RunControl : public WindowTest {
protected:
    // Presses Start, answering an error box if one comes; returns its title and text.
    std::optional<std::pair<QString, QString>> press_start(App& app) {
        std::optional<std::pair<QString, QString>> box;
        ModalCatcher<QMessageBox> catcher([&](QMessageBox* b) {
            box = {b->windowTitle(), b->text()};
            b->accept();
        });
        AppProbe::btn_start(app)->on_click();
        return box;
    }

    bool wait_for_end(App& app) {
        return wait_until(
            [&] {
                return !app.run_active() &&
                       AppProbe::btn_start(app)->state() == ButtonState::normal;
            },
            std::chrono::seconds(120));
    }

    // A full-HD recording (the HUD corner must exist in it) at a low frame rate.
    fs::path make_session(const std::string& name, double seconds) {
        return make_test_video(dir_.path() / name, TestVideo{.seconds = seconds,
                                                             .width = 1920,
                                                             .height = 1080,
                                                             .fps = 5,
                                                             .audio_titles = {"Game"}});
    }
};

TEST_F(RunControl, StartChecksInputOutputAndValuesWithErrorBoxes) {
    const fs::path video = make_session("ok.mp4", 1.0);
    const struct {
        const char* lang;
        std::string input;
        std::string output;
        const char* pre;
        const char* fade;
        const char* title;
        const char* text;
    } cases[] = {
        {"en", "", "out", "8", "0.35", "Error", "Please select a valid video file."},
        {"en", "   ", "out", "8", "0.35", "Error", "Please select a valid video file."},
        {"en", (dir_.path() / "missing.mp4").string(), "out", "8", "0.35", "Error",
         "Please select a valid video file."},
        {"en", video.string(), "", "8", "0.35", "Error", "Please choose an output folder."},
        {"en", video.string(), "  \t", "8", "0.35", "Error", "Please choose an output folder."},
        {"de", "", "out", "8", "0.35", "Fehler",
         "Bitte eine g\u00fcltige Videodatei ausw\u00e4hlen."},
        {"de", video.string(), "", "8", "0.35", "Fehler",
         "Bitte einen Output-Ordner ausw\u00e4hlen."},
        // Values that cannot work, typed into the spin boxes.
        {"en", video.string(), "out", "-5", "0.35", "Error",
         "Seconds before must be a number from 0 to 3600, not -5."},
        {"de", video.string(), "out", "8", "10", "Fehler",
         "Die \u00dcberblendung (10 s) muss k\u00fcrzer sein als ein Clip (8 s davor + 2 s "
         "danach)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " | " + c.output + " | " + c.pre + " | " + c.fade);
        set_lang(c.lang);
        App& app = make_app();
        app.form().in_path.set(QString::fromStdString(c.input));
        app.form().out_dir.set(QString::fromStdString(c.output));
        app.form().pre_s.set_text(c.pre);
        app.form().fade_s.set_text(c.fade);
        const auto box = press_start(app);
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->first, QString::fromUtf8(c.title));
        EXPECT_EQ(box->second, QString::fromUtf8(c.text));
        // Nothing else changed: no run, no run folder.
        EXPECT_FALSE(app.run_active());
        EXPECT_EQ(AppProbe::btn_start(app)->state(), ButtonState::normal);
        EXPECT_EQ(AppProbe::lbl_status(app)->text(), "Ready.");
        EXPECT_FALSE(fs::exists(work_root()));
    }
}

// A failure on screen is of the job that failed: a language switch cannot say its reason
// again in the new language, and a start that is refused is not that job.
TEST_F(RunControl, AnOldFailureLeavesWithTheLanguageOrTheNextStart) {
    set_lang("en");
    App& app = make_app();
    OutcomePanel* outcome = AppProbe::outcome(app);
    outcome->show_failure("ffmpeg failed", ErrorKind::other, {});
    ASSERT_TRUE(outcome->text_label()->text().contains("ffmpeg failed"));
    app.set_language("de");
    EXPECT_FALSE(outcome->text_label()->text().contains("ffmpeg failed"));

    outcome->show_failure("ffmpeg failed", ErrorKind::other, {});
    app.form().in_path.set("");
    ASSERT_TRUE(press_start(app).has_value());
    EXPECT_FALSE(outcome->text_label()->text().contains("ffmpeg failed"));
}

TEST_F(RunControl, ARecordingOfAnotherSizeRunsWithoutAQuestion) {
    const fs::path hd_ready = make_test_video(
        dir_.path() / "720p.mp4",
        TestVideo{
            .seconds = 1.0, .width = 1280, .height = 720, .fps = 5, .audio_titles = {"Game"}});
    App& app = make_app();
    app.form().in_path.set(QString::fromStdString(hd_ready.string()));
    app.form().out_dir.set(QString::fromStdString((dir_.path() / "out").string()));
    app.form().analysis_fps.set_text("5");
    ModalCatcher<QMessageBox> catcher([](QMessageBox* b) { b->reject(); });
    ASSERT_FALSE(press_start(app).has_value());
    ASSERT_TRUE(wait_for_end(app));
    EXPECT_EQ(catcher.seen(), 0);
    EXPECT_EQ(AppProbe::lbl_status(app)->text(), "Done.")
        << AppProbe::log_lines(app).join('\n').toStdString();
}

TEST_F(RunControl, AudioEntriesFollowTheRecordingsStreams) {
    struct Case {
        const char* file;
        std::vector<std::string> titles;
        QStringList expect;
    };
    const std::vector<Case> cases = {
        {"one.mkv", {""}, {"1 - aac (1ch)"}},
        {"two.mp4", {"Game", "Mic"}, {"1 - Game", "2 - Mic", "1+2"}},
        {"five.mp4",
         {"Game", "Mic", "Discord", "Music", "Alerts"},
         {"1 - Game", "2 - Mic", "3 - Discord", "4 - Music", "5 - Alerts", "1+2", "1+2+3"}},
        {"none.mp4", {}, {}},
    };
    App& app = make_app();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path video = make_test_video(dir_.path() / c.file,
                                               TestVideo{.seconds = 0.5, .audio_titles = c.titles});
        app.form().in_path.set(QString::fromStdString(video.string()));
        AppProbe::refresh_audio_streams(app);
        EXPECT_EQ(AppProbe::dd_audio(app)->values(), c.expect);
    }
    // A choice made for an earlier file stays chosen when another file is probed.
    app.form().audio_mode.set("2 - Mic");
    app.form().in_path.set(QString::fromStdString((dir_.path() / "five.mp4").string()));
    AppProbe::refresh_audio_streams(app);
    EXPECT_EQ(app.form().audio_mode.get(), "2 - Mic");
    EXPECT_EQ(AppProbe::dd_audio(app)->btn()->text(), "2 - Mic  \u25BE");

    // A path that names nothing changes nothing; without a probe program the list and the
    // choice are emptied.
    app.form().in_path.set("  ");
    AppProbe::refresh_audio_streams(app);
    EXPECT_EQ(AppProbe::dd_audio(app)->values().size(), 7);
    app.form().in_path.set(QString::fromStdString((dir_.path() / "two.mp4").string()));
    qputenv("PATH", "");
    AppProbe::refresh_audio_streams(app);
    EXPECT_TRUE(AppProbe::dd_audio(app)->values().isEmpty());
    EXPECT_EQ(app.form().audio_mode.get(), "");
}

TEST(AudioEntryLabels, TitleElseCodecElseNumberThenTheTwoMixes) {
    using tools::AudioStreamInfo;
    const std::vector<AudioStreamInfo> streams = {
        {0, 1, "aac", 2, "Game"},
        {1, 2, "opus", 0, "  "},
        {2, 4, "", 0, ""},
        {3, 5, "aac", 6, "A+B"},
    };
    const QStringList labels = audio_entry_labels(streams);
    EXPECT_EQ(labels, QStringList({"1 - Game", "2 - opus (0ch)", "3", "4 - A+B", "1+2", "1+2+3"}));
    // A title holding "+" still yields its own number.
    EXPECT_EQ(AppProbe::parse_audio_mode(labels[3]), "4");
    EXPECT_EQ(audio_entry_labels({streams[0]}), QStringList({"1 - Game"}));
}

TEST(ParseAudioMode, LabelsBecomeTokens) {
    const struct {
        const char* label;
        const char* token;
    } cases[] = {
        {"", "1"},
        {"   ", "1"},
        {"1 - Game", "1"},
        {"2 - Mic", "2"},
        {"12", "12"},
        {"1+2", "mix_1_2"},
        {"1+2+3", "mix_1_2_3"},
        {"1+2+3+4", "mix_1_2_3"},
        {"+2", "1"},
        {"Game", "1"},
        {" 3 - aac (2ch)", "3"},
        {"Keine Audiokan\u00e4le erkannt", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppProbe::parse_audio_mode(QString::fromUtf8(c.label)), c.token) << c.label;
    }
}

TEST_F(RunControl, FormChoicesReachTheJobsParams) {
    const struct {
        const char* lang;
        const char* shown;
        const char* my_pos;
        bool opp;
    } cases[] = {
        {"en", "Home", "oben", false},
        {"en", "Heim", "oben", false},
        {"en", "Away", "unten", false},
        {"en", "AUSW\u00c4RTS", "unten", false},
        {"en", "All", "oben", true},
        {"en", "", "oben", true},
        {"en", "Alle", "oben", true},
        {"fr", "Domicile", "oben", false},
        {"fr", "Ext\u00e9rieur", "unten", false},
        {"es", "  local ", "oben", false},
        {"pt", "Fora", "unten", false},
        {"it", "whatever", "oben", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        set_lang(c.lang);
        App& app = make_app();
        app.form().goal_mode.set(QString::fromUtf8(c.shown));
        const auto p = AppProbe::job_params(app);
        EXPECT_EQ(p.my_pos, c.my_pos);
        EXPECT_EQ(p.include_opponent_goals, c.opp);
    }

    // The check boxes as ticked, "Faster analysis" in the advanced block among them; a
    // review's Export cuts without analysing, whatever the review box says.
    set_lang("en");
    App& app = make_app();
    AppProbe::btn_adv(app)->on_click();
    const struct {
        bool match;
        bool review;
        bool fast;
        bool hwaccel;
        bool reviewed_export;
    } boxes[] = {
        {false, false, false, false, false}, {true, false, true, true, false},
        {false, true, true, false, false},   {true, true, false, true, false},
        {false, true, true, false, true},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(::testing::Message()
                     << b.match << b.review << b.fast << b.hwaccel << b.reviewed_export);
        AppProbe::cb_match(app)->setChecked(b.match);
        AppProbe::cb_review(app)->setChecked(b.review);
        AppProbe::cb_fast(app)->setChecked(b.fast);
        AppProbe::cb_hwaccel(app)->setChecked(b.hwaccel);
        const auto p = AppProbe::job_params(
            app, b.reviewed_export ? std::optional(pipeline::StoredAnalysis{}) : std::nullopt);
        EXPECT_EQ(p.make_match_cut, b.match);
        EXPECT_EQ(p.analysis_only, b.review && !b.reviewed_export);
        EXPECT_EQ(p.fast_analysis, b.fast);
        EXPECT_EQ(p.hwaccel, b.hwaccel);
        EXPECT_EQ(p.analysis.has_value(), b.reviewed_export);
    }
    // The block's numbers as typed.
    app.form().analysis_fps.set_text("20");
    app.form().scale.set_text("4");
    app.form().confirm_frames.set_text("5");
    const auto p = AppProbe::job_params(app);
    EXPECT_EQ(std::tuple(p.analysis_fps, p.scale, p.confirm_frames), std::tuple(20, 4, 5));
}

TEST_F(RunControl, ProgressIsClampedAndTruncatedStatusFollowsTheRunState) {
    App& app = make_app();
    const struct {
        double fraction;
        int value;
    } cases[] = {{-0.5, 0}, {0.999, 99}, {1.0, 100}, {7, 100}, {0.5, 50}, {std::nan(""), 0}};
    for (const auto& c : cases) {
        AppProbe::set_prog(app, c.fraction);
        ASSERT_TRUE(wait_until([&] { return AppProbe::prog(app)->value() == c.value; },
                               std::chrono::seconds(5)))
            << c.fraction;
    }
    // "Done." and "Error." are the same in every language.
    AppProbe::set_status(app, RunState::done);
    ASSERT_TRUE(wait_until([&] { return AppProbe::lbl_status(app)->text() == "Done."; }));
    app.set_language("de");
    EXPECT_EQ(AppProbe::lbl_status(app)->text(), "Done.");
    AppProbe::set_status(app, RunState::failed);
    ASSERT_TRUE(wait_until([&] { return AppProbe::lbl_status(app)->text() == "Error."; }));
    app.set_language("fr");
    EXPECT_EQ(AppProbe::lbl_status(app)->text(), "Error.");
    AppProbe::set_status(app, RunState::idle);
    ASSERT_TRUE(wait_until([&] { return AppProbe::lbl_status(app)->text() == "Pr\u00eat."; }));
}

TEST_F(RunControl, LogWindowShowsEveryLineIsRaisedNotDoubledAndReopensFresh) {
    App& app = make_app();
    AppProbe::log(app, "first run line");
    ASSERT_TRUE(wait_until([&] { return AppProbe::log_lines(app).size() == 3; }));

    AppProbe::btn_log(app)->on_click();
    LogWindow* win = app.log_window();
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->windowTitle(), "Log");
    EXPECT_EQ(win->size(), QSize(780, 420));
    EXPECT_EQ(win->heading()->text(), "Log");
    EXPECT_EQ(win->close_button()->text(), "Close");
    EXPECT_EQ(win->text_area()->toPlainText(), "Ready.\nVideo Analyse.\nfirst run line\n");
    EXPECT_FALSE(win->text_area()->isReadOnly());

    // New lines reach the open window in order; the button raises it instead of a second.
    for (int i = 0; i < 50; ++i) {
        AppProbe::log(app, QString("line %1").arg(i));
    }
    ASSERT_TRUE(wait_until([&] { return AppProbe::log_lines(app).size() == 53; }));
    EXPECT_TRUE(win->text_area()->toPlainText().endsWith("line 48\nline 49\n"));
    AppProbe::btn_log(app)->on_click();
    EXPECT_EQ(app.log_window(), win);
    EXPECT_EQ(app.findChildren<LogWindow*>().size(), 1);

    // Either way of closing: the next press builds a fresh window with every line.
    win->close_button()->on_click();
    ASSERT_TRUE(wait_until([&] { return app.log_window() == nullptr; }));
    AppProbe::log(app, "while closed");
    ASSERT_TRUE(wait_until([&] { return AppProbe::log_lines(app).size() == 54; }));
    AppProbe::btn_log(app)->on_click();
    ASSERT_NE(app.log_window(), nullptr);
    EXPECT_TRUE(app.log_window()->text_area()->toPlainText().endsWith("line 49\nwhile closed\n"));
    app.log_window()->close(); // the close box
    ASSERT_TRUE(wait_until([&] { return app.log_window() == nullptr; }));

    set_lang("fr");
    AppProbe::btn_log(app)->on_click();
    EXPECT_EQ(app.log_window()->windowTitle(), "Log");
    EXPECT_EQ(app.log_window()->heading()->text(), "Journal");
}

TEST_F(RunControl, RealRunShowsProgressStatusAndLogAndDeliversHighlights) {
    // A short synthetic match with one goal of the user's team in each half and one of the
    // opponent, found but not cut.
    const fs::path session = short_match();
    const fs::path out = dir_.path() / "out" / "new folder";
    App& app = make_app();
    app.form().in_path.set("  " + QString::fromStdString(session.string()) + " ");
    app.form().out_dir.set(QString::fromStdString(out.string()) + "  ");
    app.form().analysis_fps.set_text("6");
    app.form().goal_mode.set(app::tr("opt_top"));

    std::vector<int> values;
    QObject::connect(AppProbe::prog(app), &QProgressBar::valueChanged,
                     [&](int v) { values.push_back(v); });
    // As on a German desktop, where the C library writes and reads "3,5".
    const velmora::testing::GermanLocale german;
    ASSERT_FALSE(press_start(app).has_value());

    EXPECT_EQ(AppProbe::btn_start(app)->state(), ButtonState::disabled);
    EXPECT_EQ(AppProbe::lbl_status(app)->text(), "Running\u2026");
    EXPECT_TRUE(QRegularExpression("^\\d{8}_\\d{6}$")
                    .match(QString::fromStdString(app.session_id()))
                    .hasMatch());
    ASSERT_TRUE(app.log_path().has_value());
    EXPECT_EQ(app.run_dir(), work_root() / app.session_id());
    EXPECT_EQ(*app.log_path(), app.run_dir() / "events.log");
    EXPECT_TRUE(fs::exists(*app.log_path()));
    // A second press while it runs starts nothing.
    AppProbe::btn_start(app)->on_click();
    app.start();

    // While it runs, the line under the bar names the stage and the time taken.
    std::set<QString> progress_lines;
    ASSERT_TRUE(wait_until(
        [&] {
            if (AppProbe::lbl_progress(app)->isVisible()) {
                progress_lines.insert(AppProbe::lbl_progress(app)->text());
            }
            return !app.run_active() && AppProbe::btn_start(app)->state() == ButtonState::normal;
        },
        std::chrono::seconds(120)));
    for (const char* stage :
         {"Reading the score display", "Cutting goal 1 of 2", "Joining the highlights"}) {
        EXPECT_TRUE(std::any_of(progress_lines.begin(), progress_lines.end(),
                                [&](const QString& line) {
                                    return line.startsWith(stage) && line.contains(" elapsed");
                                }))
            << stage;
    }
    EXPECT_FALSE(AppProbe::lbl_progress(app)->isVisible()); // the outcome tells the rest
    EXPECT_EQ(AppProbe::lbl_status(app)->text(), "Done.");
    EXPECT_EQ(AppProbe::prog(app)->value(), 100);
    EXPECT_EQ(AppProbe::prog(app)->text(), "100 %");
    ASSERT_FALSE(values.empty());
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](int v) { return v > 0 && v < 100; }));
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    const QStringList lines = AppProbe::log_lines(app);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "Ready.");
    EXPECT_EQ(lines[1], "Video Analyse.");
    EXPECT_EQ(lines.count("GOAL HOME"), 2)
        << lines.join(QChar(10)).toStdString(); // one clip per goal
    for (const char* want : {"Step 0", "Step 1", "HUD", "Step 2", "Step 3", "Step 6"}) {
        EXPECT_TRUE(lines.contains(want)) << want;
    }
    EXPECT_FALSE(log_text().contains("ERROR"));
    // The log window opened afterwards shows the same lines.
    app.show_log();
    ASSERT_NE(app.log_window(), nullptr);
    EXPECT_EQ(app.log_window()->text_area()->toPlainText(), lines.join('\n') + '\n');
    // ... and tells them in words, the goals with their times in the recording.
    const QString words = app.log_window()->words_area()->toPlainText();
    EXPECT_TRUE(words.contains("Reading the score display\n")) << words.toStdString();
    EXPECT_EQ(words.count(QRegularExpression("\\d:\\d\\d:\\d\\d  Goal for your team\n")), 2)
        << words.toStdString();
    EXPECT_TRUE(words.endsWith("Clip 2: a goal of your team\nJoining the highlights"))
        << words.toStdString();
    // Delivered into the folder the job created; the run folder with its log is gone.
    const fs::path highlights = out / "highlights.mp4";
    ASSERT_TRUE(fs::exists(highlights));
    EXPECT_GT(tools::ffprobe_duration_seconds(ffprobe_path(), highlights).value_or(0), 0.5);
    EXPECT_FALSE(fs::exists(app.run_dir()));
    // The outcome says what was found and delivered, and opens the folder and the video.
    const QString outcome = AppProbe::outcome(app)->text_label()->text();
    EXPECT_TRUE(outcome.startsWith("3 goals found, 2 in the highlights.\nDelivered:\n"
                                   "  highlights.mp4"))
        << outcome.toStdString();
    std::vector<QUrl> opened;
    app.set_url_opener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    AppProbe::outcome(app)->open_button()->on_click();
    AppProbe::outcome(app)->play_button()->on_click();
    EXPECT_EQ(opened, (std::vector<QUrl>{
                          QUrl::fromLocalFile(QString::fromStdString(out.string())),
                          QUrl::fromLocalFile(QString::fromStdString(highlights.string()))}));
    EXPECT_EQ(AppProbe::outcome(app)->text_label()->text(), outcome);
    // With nothing registered to open them, the outcome says so and gives the path to copy,
    // under the buttons: they stay under the pointer.
    app.set_url_opener([](const QUrl&) { return false; });
    QLabel* note = AppProbe::outcome(app)->note_label();
    const auto buttons_at = [&] {
        QApplication::processEvents();
        return std::pair(AppProbe::outcome(app)->play_button()->mapTo(&app, QPoint()),
                         AppProbe::outcome(app)->open_button()->mapTo(&app, QPoint()));
    };
    const auto before = buttons_at();
    AppProbe::outcome(app)->play_button()->on_click();
    EXPECT_EQ(note->text(), "No program to play videos was found. Open the file yourself: " +
                                QString::fromStdString(highlights.string()));
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(buttons_at(), before);
    AppProbe::outcome(app)->open_button()->on_click();
    EXPECT_EQ(note->text(), "No program to open folders was found. Open the folder yourself: " +
                                QString::fromStdString(out.string()));
    EXPECT_EQ(buttons_at(), before);
    EXPECT_EQ(AppProbe::outcome(app)->text_label()->text(), outcome);
}

TEST_F(RunControl, ReviewedGoalsAreCutAsChosenAndExportAgainAnalysesNothing) {
    const fs::path session = short_match();
    const fs::path out = dir_.path() / "out";
    App& app = make_app();
    app.form().in_path.set(QString::fromStdString(session.string()));
    app.form().out_dir.set(QString::fromStdString(out.string()));
    app.form().analysis_fps.set_text("6");
    app.form().goal_mode.set(app::tr("opt_top"));
    app.form().review_goals.set(true);
    EXPECT_TRUE(AppProbe::cb_review(app)->isChecked());

    // The analysis stops before cutting and lists its goals with their thumbnails.
    ASSERT_FALSE(press_start(app).has_value());
    ASSERT_TRUE(wait_for_end(app));
    EXPECT_EQ(app.run_state(), RunState::reviewing);
    EXPECT_EQ(AppProbe::lbl_status(app)->text(), "Review the goals, then Export.");
    ASSERT_TRUE(AppProbe::review(app)->isVisible());
    ASSERT_EQ(AppProbe::review(app)->row_count(), 2u);
    EXPECT_TRUE(AppProbe::review(app)->row_text(0)->text().endsWith("Match 1  \u00b7  My team"));
    EXPECT_FALSE(fs::exists(out / "highlights.mp4"));
    EXPECT_TRUE(wait_until([&] { return !AppProbe::review(app)->thumbnail(1)->pixmap().isNull(); },
                           std::chrono::seconds(30)));

    // The first goal unchecked: one clip, trimmed to 1.5 s. The unchecked goal and the
    // opponent's, which the review does not list with the upper row chosen, still count: in
    // the outcome and in the score of 2:1 (not 1:1, as if the match had two goals).
    AppProbe::review(app)->check_box(0)->setChecked(false);
    AppProbe::review(app)->set_trim(1, 1.0, 0.5);
    // The review stays while its goals are cut; the keys come back to its list afterwards,
    // wherever the focus went meanwhile.
    AppProbe::review(app)->export_button()->on_click();
    EXPECT_TRUE(AppProbe::review(app)->isVisible());
    EXPECT_EQ(AppProbe::review(app)->export_button()->state(), ButtonState::disabled);
    AppProbe::lang_combo(app)->setFocus();
    app.start(); // Enter in the form meanwhile starts nothing and keeps the review's turn
    ASSERT_TRUE(wait_for_end(app));
    EXPECT_EQ(AppProbe::lbl_status(app)->text(), "Done.");
    EXPECT_TRUE(AppProbe::review(app)->isVisible());
    EXPECT_TRUE(AppProbe::review(app)->hasFocus());
    EXPECT_EQ(AppProbe::review(app)->export_button()->state(), ButtonState::normal);
    EXPECT_TRUE(AppProbe::outcome(app)->text_label()->text().startsWith(
        "3 goals found, 1 in the highlights."))
        << AppProbe::outcome(app)->text_label()->text().toStdString();
    const std::string chapters = velmora::testing::read_file(out / "highlights_chapters.txt");
    EXPECT_EQ(chapters, "00:00 Goal 1 \u2013 2:1 \u2013 Match 1\n");
    const std::string csv = velmora::testing::read_file(out / "goals.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2) << csv;
    EXPECT_TRUE(csv.ends_with(",0.000,1,MY,2:1\n")) << csv;
    const auto highlights_length = [&] {
        return tools::ffprobe_duration_seconds(ffprobe_path(), out / "highlights.mp4")
            .value_or(0.0);
    };
    EXPECT_NEAR(highlights_length(), 1.5, 0.25);
    // The review's map is the session picture: the outcome does not show it twice.
    EXPECT_FALSE(AppProbe::outcome(app)->picture()->isVisible());

    // Longer clips for goals without their own span, the same goal, no analysis: the trimmed
    // goal keeps its span, and the unchecked one stays out.
    // Its bar starts at zero (no analysis stands on it) and its line tells the cutting.
    app.form().post_s.set_text("3");
    ASSERT_TRUE(AppProbe::outcome(app)->again_button()->isVisible());
    std::vector<int> values;
    QString line_at_first_move; // what the line told as the bar first left zero
    QObject::connect(AppProbe::prog(app), &QProgressBar::valueChanged, [&](int v) {
        if (v > 0 && values.size() == 1) {
            line_at_first_move = AppProbe::lbl_progress(app)->text();
        }
        values.push_back(v);
    });
    AppProbe::outcome(app)->again_button()->on_click();
    std::set<QString> progress_lines;
    ASSERT_TRUE(wait_until(
        [&] {
            if (AppProbe::lbl_progress(app)->isVisible()) {
                progress_lines.insert(AppProbe::lbl_progress(app)->text());
            }
            return !app.run_active() && AppProbe::btn_start(app)->state() == ButtonState::normal;
        },
        std::chrono::seconds(120)));
    EXPECT_EQ(AppProbe::lbl_status(app)->text(), "Done.");
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(values.front(), 0);
    // The bar follows the job's time: it leaves zero once the cutting shows its pace.
    EXPECT_FALSE(line_at_first_move.startsWith("Checking"))
        << line_at_first_move.toStdString() << ", " << values[1] << " %";
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.back(), 100);
    const auto told = [&](const char* stage) {
        return std::any_of(progress_lines.begin(), progress_lines.end(),
                           [&](const QString& line) { return line.startsWith(stage); });
    };
    EXPECT_TRUE(told("Cutting goal "));
    EXPECT_TRUE(told("Joining the highlights"));
    EXPECT_FALSE(told("Reading the score display"));
    EXPECT_FALSE(AppProbe::review(app)->isVisible());       // Export again cuts no review
    EXPECT_EQ(AppProbe::log_lines(app).count("Step 1"), 1); // the analysis ran once
    EXPECT_TRUE(AppProbe::outcome(app)->text_label()->text().startsWith(
        "3 goals found, 1 in the highlights."));
    EXPECT_EQ(velmora::testing::read_file(out / "highlights_chapters.txt"), chapters);
    EXPECT_EQ(velmora::testing::read_file(out / "goals.csv"), csv);
    EXPECT_NEAR(highlights_length(), 1.5, 0.25);
}

TEST_F(RunControl, RefusedStartsShowTheErrorNameTheRecordingAndLeaveNothing) {
    std::ofstream(dir_.path() / "broken.mp4") << "this is no video";
    const fs::path session = make_session("ok.mp4", 1.0);
    set_lang("de");
    App& app = make_app();
    app.form().out_dir.set(QString::fromStdString((dir_.path() / "out").string()));

    const struct {
        fs::path input;
        const char* pre_s;
        std::string error; // the first line of the error
    } runs[] = {
        {dir_.path() / "broken.mp4", "8.0",
         "ERROR: " + (dir_.path() / "broken.mp4").string() +
             " ist keine Videodatei, die ffmpeg lesen kann."},
        {session, "acht", "ERROR: expected floating-point number but got \"acht\""},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.error);
        app.form().in_path.set(QString::fromStdString(r.input.string()));
        app.form().pre_s.set_text(r.pre_s);
        ASSERT_FALSE(press_start(app).has_value());
        EXPECT_EQ(AppProbe::lbl_status(app)->text(), "L\u00e4uft\u2026");
        ASSERT_TRUE(wait_for_end(app));
        EXPECT_EQ(AppProbe::lbl_status(app)->text(), "Error.");
        const std::string error = AppProbe::log_lines(app).back().toStdString();
        EXPECT_EQ(error.substr(0, error.find('\n')), r.error);
        // Nothing was done, so nothing stays: no run folder to open, the recording named.
        EXPECT_FALSE(fs::exists(app.run_dir()));
        const QString outcome = AppProbe::outcome(app)->text_label()->text();
        EXPECT_TRUE(outcome.startsWith("Der Auftrag f\u00fcr " +
                                       QString::fromStdString(r.input.filename().string()) +
                                       " wurde nicht gestartet; nichts wurde geschrieben.\n"))
            << outcome.toStdString();
        EXPECT_FALSE(AppProbe::outcome(app)->open_button()->isVisible());
    }
    // The window's log holds both runs.
    EXPECT_EQ(AppProbe::log_lines(app).filter("ERROR: ").size(), 2);
    EXPECT_EQ(AppProbe::log_lines(app).filter("Ready.").size(), 1);
}

TEST_F(RunControl, AResultThatCannotBeDeliveredIsAnErrorNotDone) {
    // No goals but an intro: the intro alone is delivered, and a folder is in its way.
    const fs::path session = make_session("ok.mp4", 1.0);
    TestVideo intro_video;
    intro_video.seconds = 1.0;
    const fs::path intro = make_test_video(dir_.path() / "intro.mp4", intro_video);
    const fs::path out = dir_.path() / "out";
    fs::create_directories(out / "highlights.mp4" / "in the way");
    App& app = make_app();
    app.form().in_path.set(QString::fromStdString(session.string()));
    app.form().intro_path.set(QString::fromStdString(intro.string()));
    app.form().out_dir.set(QString::fromStdString(out.string()));
    app.form().analysis_fps.set_text("5");
    ASSERT_FALSE(press_start(app).has_value());
    ASSERT_TRUE(wait_for_end(app));
    EXPECT_EQ(AppProbe::lbl_status(app)->text(), "Error.");
    EXPECT_LT(AppProbe::prog(app)->value(), 100);
    const QString last = AppProbe::log_lines(app).back();
    EXPECT_TRUE(last.startsWith("ERROR: ")) << last.toStdString();
    EXPECT_TRUE(last.contains(QString::fromStdString(app.run_dir().string())))
        << last.toStdString();
    EXPECT_TRUE(fs::exists(app.run_dir() / "highlights.mp4"));
    const QString outcome = AppProbe::outcome(app)->text_label()->text();
    EXPECT_TRUE(outcome.startsWith("The job failed.\nThe output folder cannot be written.\n"))
        << outcome.toStdString();
    EXPECT_TRUE(outcome.endsWith("Its work folder was kept: " +
                                 QString::fromStdString(app.run_dir().string())))
        << outcome.toStdString();
}

TEST_F(RunControl, RunFolderThatCannotBeMadeLogsToTheWindowOnly) {
    // The temporary folder is a file: no run folder, no run log; the job fails on it too.
    std::ofstream(dir_.path() / "not-a-folder") << "x";
    set_env("TMPDIR", dir_.path() / "not-a-folder");
    TestVideo video;
    video.seconds = 0.5;
    const fs::path session = make_test_video(dir_.path() / "s.mp4", video);
    App& app = make_app();
    app.form().in_path.set(QString::fromStdString(session.string()));
    ASSERT_FALSE(press_start(app).has_value());
    EXPECT_FALSE(app.log_path().has_value());
    ASSERT_TRUE(wait_for_end(app));
    EXPECT_EQ(AppProbe::lbl_status(app)->text(), "Error.");
    EXPECT_TRUE(AppProbe::log_lines(app).back().startsWith("ERROR: "));
}

TEST_F(RunControl, ClosingTheWindowEndsTheEventLoopAlsoWithTheLogWindowOpen) {
    App& app = make_app();
    app.show_log();
    ASSERT_NE(app.log_window(), nullptr);
    bool timed_out = false;
    QTimer::singleShot(0, &app, [&app] { app.close(); });
    // A timer of this test: one without an owner would fire into a later test's stack.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&timed_out] {
        timed_out = true;
        QApplication::quit();
    });
    guard.start(10000);
    QApplication::exec();
    EXPECT_FALSE(timed_out);
}

TEST_F(RunControl, CancelAndCloseStopTheJobsChildrenAndLeaveNothing) {
    // An ffmpeg that hangs on the recording (as on a dead network share) until it is killed;
    // ffprobe is the real one, so the recording passes its checks.
    const fs::path fifo = make_session("stuck.mp4", 2);
    const fs::path tools_dir = dir_.path() / "tools";
    fs::create_directories(tools_dir);
    fs::create_symlink(velmora::testing::ffprobe_path(), tools_dir / "ffprobe");
    std::ofstream(tools_dir / "ffmpeg") << "#!/bin/sh\n/bin/sleep 600\n";
    fs::permissions(tools_dir / "ffmpeg", fs::perms::owner_all);
    const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", tools_dir.c_str(), 1);
    struct RestorePath {
        std::string path;
        ~RestorePath() { ::setenv("PATH", path.c_str(), 1); }
    } restore{old_path};
    const fs::path out = dir_.path() / "out";
    fs::create_directories(out);
    std::ofstream(out / "highlights.mp4") << "the user's older highlights";
    const auto start_stuck_job = [&](App& app) {
        app.form().in_path.set(QString::fromStdString(fifo.string()));
        app.form().audio_mode.set("1"); // no audio probe of the FIFO on the GUI thread
        app.form().out_dir.set(QString::fromStdString(out.string()));
        ASSERT_FALSE(press_start(app).has_value());
        ASSERT_TRUE(wait_until([] { return !child_pids().empty(); }, std::chrono::seconds(20)));
        ASSERT_TRUE(app.run_active());
        EXPECT_TRUE(AppProbe::btn_cancel(app)->isVisible());
    };

    // Cancel: the job stops at once, says so in the window's language, keeps nothing.
    set_lang("de");
    App& app = make_app();
    app.show();
    start_stuck_job(app);
    const fs::path run_dir = app.run_dir();
    const auto t0 = std::chrono::steady_clock::now();
    AppProbe::btn_cancel(app)->on_click();
    ASSERT_TRUE(wait_for_end(app));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
    EXPECT_TRUE(child_pids().empty());
    EXPECT_EQ(AppProbe::lbl_status(app)->text(), "Abgebrochen.");
    EXPECT_EQ(AppProbe::outcome(app)->text_label()->text(),
              "Abgebrochen; der Ausgabeordner ist unver\u00e4ndert.");
    EXPECT_FALSE(AppProbe::btn_cancel(app)->isVisible());
    EXPECT_FALSE(fs::exists(run_dir));
    EXPECT_EQ(read_file(out / "highlights.mp4"), "the user's older highlights");
    EXPECT_EQ(AppProbe::log_lines(app).filter("fehlgeschlagen").size(), 0);

    // The question to quit is titled as a question, and Qt's own buttons speak German too.
    start_stuck_job(app);
    {
        QString title;
        QString yes;
        ModalCatcher<QMessageBox> catcher([&](QMessageBox* b) {
            title = b->windowTitle();
            yes = b->button(QMessageBox::Yes)->text();
            b->button(QMessageBox::No)->click();
        });
        app.close();
        EXPECT_EQ(title, "Beenden?");
        EXPECT_EQ(yes, "&Ja");
    }
    AppProbe::btn_cancel(app)->on_click();
    ASSERT_TRUE(wait_for_end(app));

    // Closing asks first; "No" keeps the job, "Yes" stops it and its children.
    set_lang("en");
    start_stuck_job(app);
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        QString question;
        ModalCatcher<QMessageBox> catcher([&](QMessageBox* b) {
            question = b->text();
            b->button(answer)->click();
        });
        const auto t1 = std::chrono::steady_clock::now();
        app.close();
        EXPECT_EQ(question, "A job is running. Stop it and quit?");
        if (answer == QMessageBox::No) {
            EXPECT_TRUE(app.run_active());
            EXPECT_TRUE(app.isVisible());
        } else {
            EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::seconds(15));
            EXPECT_FALSE(app.run_active());
            EXPECT_TRUE(child_pids().empty());
        }
    }
    app_.reset(); // the program ends
}

} // namespace
} // namespace velmora::app
