// The main window: its fields and defaults, the header, the language switch, the advanced
// block and the pickers, on real widgets (offscreen platform). Also renders the window in
// English and German to PNG files under the build folder.
#include "window_fixture.h"

#include "app/info_button.h"
#include "app/rounded_button.h"
#include "app/rounded_dropdown.h"
#include "app/rounded_entry.h"
#include "app/settings.h"
#include "app/tooltip.h"
#include "app/win_shell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QVBoxLayout>

#include <fstream>

namespace velmora::app {
namespace {

using namespace testing_support;
using velmora::testing::make_test_video;
using velmora::testing::TestVideo;

using MainWindow = WindowTest;

// A fresh window is read at three levels that must agree: the variables behind the form, the
// fields that show them, and the texts around the fields. A new field needs an entry in each list
// here that covers its kind.
TEST_F(MainWindow, EveryFieldStartsAtItsDefault) {
    App& app = make_app();
    EXPECT_EQ(app.windowTitle(), "Velmora");
    EXPECT_EQ(app.size(), QSize(980, 680));

    // The expected output folder is built from the fixture's home(), so the result does not depend
    // on the account that runs the tests.
    const QString out = QString::fromStdString((home() / "Videos" / "Velmora").string());
    // Pointers to the common base BoundVar let numbers, switches and strings share one loop. The
    // comparison is on text(), so the formatting is pinned too: 0.35 must read "0.35", and a
    // switch that is off reads "0".
    const struct {
        const BoundVar* var;
        QString text;
    } defaults[] = {
        {&app.form().in_path, ""},
        {&app.form().out_dir, out},
        {&app.form().goal_mode, "All"},
        {&app.form().pre_s, "8"},
        {&app.form().post_s, "2"},
        {&app.form().fade_s, "0.35"},
        {&app.form().analysis_fps, "12"},
        {&app.form().scale, "3"},
        {&app.form().confirm_frames, "2"},
        {&app.form().make_match_cut, "0"},
        {&app.form().audio_mode, ""},
        {&app.form().intro_path, ""},
        {&app.lang_var, "en"},
        {&app.form().fast_analysis, "0"},
        {&app.form().hwaccel, "0"},
    };
    for (const auto& d : defaults) {
        EXPECT_EQ(d.var->text(), d.text);
    }
    // The fields show the variables.
    const auto entries = app.findChildren<RoundedEntry*>();
    // findChildren() lists widgets in child order, so the index means a place in the window: 0 is
    // the recording, 1 the output folder. The count is asserted first because the next line
    // indexes the list, and a further entry would shift these places.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[1]->get(), out);
    // QAbstractSpinBox is the base of both the whole-number and the decimal spin box, so one
    // search finds all six in window order. Comparing shown text also pins the decimal point in
    // "0.35".
    const auto spins = app.findChildren<QAbstractSpinBox*>();
    QStringList shown;
    for (auto* s : spins) {
        shown << s->text();
    }
    EXPECT_EQ(shown, QStringList({"8", "2", "0.35", "12", "3", "2"}));
    EXPECT_FALSE(AppProbe::cb_match(app)->isChecked());
    EXPECT_FALSE(AppProbe::cb_fast(app)->isChecked());
    EXPECT_FALSE(AppProbe::cb_hwaccel(app)->isChecked());

    EXPECT_EQ(AppProbe::lbl_header(app)->text(), "Velmora by Ballwerk");
    EXPECT_EQ(AppProbe::lang_combo(app)->currentText(), "English");
    QStringList langs;
    for (int i = 0; i < AppProbe::lang_combo(app)->count(); ++i) {
        langs << AppProbe::lang_combo(app)->itemText(i);
    }
    EXPECT_EQ(langs,
              QStringList({"English", "Deutsch", "Español", "Français", "Italiano", "Português"}));
    EXPECT_EQ(AppProbe::lbl_sec_io(app)->text(), "Input / Output");
    EXPECT_EQ(AppProbe::lbl_sec_det(app)->text(), "Detection / Cutting");
    EXPECT_EQ(AppProbe::dd_goals(app)->values(), QStringList({"All", "Home", "Away"}));
    // The button adds two blanks and a small triangle to the choice, while the variable holds the
    // bare word. With nothing chosen, as for the audio below, a prompt stands in the choice's
    // place.
    EXPECT_EQ(AppProbe::dd_goals(app)->btn()->text(), "All  \u25BE");
    EXPECT_TRUE(AppProbe::dd_audio(app)->values().isEmpty());
    EXPECT_EQ(AppProbe::dd_audio(app)->btn()->text(), "Select\u2026  \u25BE");
    EXPECT_EQ(AppProbe::cb_match(app)->text(), "Create match cuts");
    EXPECT_EQ(AppProbe::cb_fast(app)->text(), "Faster analysis");
    EXPECT_EQ(AppProbe::cb_hwaccel(app)->text(), "Decode on the graphics card");
    EXPECT_EQ(AppProbe::lbl_audio(app)->text(), "Audio channel:");
    EXPECT_FALSE(app.advanced_visible());
    EXPECT_FALSE(AppProbe::adv_frame(app)->isVisible());
    EXPECT_EQ(AppProbe::btn_adv(app)->text(), "Show advanced \u25B8");
    EXPECT_EQ(AppProbe::btn_start(app)->text(), "Start");
    EXPECT_EQ(AppProbe::btn_start(app)->state(), ButtonState::normal);
    EXPECT_EQ(AppProbe::btn_log(app)->text(), "\u2630");
    EXPECT_EQ(AppProbe::prog(app)->value(), 0);
    EXPECT_EQ(AppProbe::prog(app)->maximum(), 100);
    EXPECT_EQ(AppProbe::prog(app)->width(), 210);
    EXPECT_EQ(AppProbe::lbl_status(app)->text(), "Ready.");

    // The texts and helps that follow the language, in window order.
    std::vector<std::string> keys;
    // Each translated widget is listed with its key, and "browse" comes three times because each
    // of the three buttons has its own entry. The order is compared as well, so a new translated
    // label belongs in the expected list at its place in the window.
    for (const auto& [w, key] : AppProbe::i18n_widgets(app)) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"label_video", "browse", "label_out", "browse",
                                              "label_intro", "browse", "label_goals", "label_pre",
                                              "label_post", "label_fade", "audio_channel",
                                              "label_fps", "label_scale", "label_confirm"}));
    std::vector<std::string> help_keys;
    // The tooltip is compared with the help table, and at() throws for a key the table lacks, so a
    // button with an unknown key fails the test.
    for (const auto& [b, key] : AppProbe::info_buttons(app)) {
        help_keys.push_back(key);
        EXPECT_EQ(b->tooltip().text(), AppProbe::help(app).at(key));
    }
    EXPECT_EQ(help_keys, (std::vector<std::string>{"video", "out", "intro", "opp", "pre", "post",
                                                   "fade", "matchcut", "audio", "fps", "scale",
                                                   "confirm", "fast", "hwaccel"}));
    // One help text is spelled out, since comparing tooltips with the table would not notice a
    // wrong text in the table itself.
    EXPECT_EQ(AppProbe::help(app).at("fade"), "Crossfade length used in highlights transitions.");

    // The two fixed start-up lines, whatever the language; the window's settings hold "lang".
    ASSERT_TRUE(wait_until([&] { return AppProbe::log_lines(app).size() == 2; }));
    EXPECT_EQ(AppProbe::log_lines(app), QStringList({"Ready.", "Video Analyse."}));
    // The empty fallback makes a missing "lang" fail here instead of passing as English.
    EXPECT_EQ(app.settings().value("lang", ""), "en");
}

// The language is set before the window is built, because the goal choice gets its first word
// during construction: "Alle" instead of "All". The first status and the two log lines keep their
// English wording.
TEST_F(MainWindow, StartLanguageWordsTheDefaultsAndTheFixedLinesStayFixed) {
    set_lang("de");
    App& app = make_app();
    EXPECT_EQ(app.form().goal_mode.get(), "Alle");
    EXPECT_EQ(AppProbe::lang_combo(app)->currentText(), "Deutsch");
    EXPECT_EQ(AppProbe::lbl_header(app)->text(), "Velmora von Ballwerk");
    EXPECT_EQ(AppProbe::btn_adv(app)->text(), "Erweitert anzeigen \u25B8");
    EXPECT_EQ(AppProbe::dd_audio(app)->btn()->text(), "Ausw\u00e4hlen\u2026  \u25BE");
    EXPECT_EQ(AppProbe::lbl_status(app)->text(), "Ready.");
    ASSERT_TRUE(wait_until([&] { return AppProbe::log_lines(app).size() == 2; }));
    EXPECT_EQ(AppProbe::log_lines(app), QStringList({"Ready.", "Video Analyse."}));
}

// The window is first moved away from its defaults: a goal chosen, the advanced block open, a
// tooltip showing and the status running. Only then can the switch show that it rewords the
// present state and does not reset it.
TEST_F(MainWindow, LanguageSwitchRetextsEverythingAndKeepsTheGoalsChoice) {
    App& app = make_app();
    app.form().goal_mode.set("Home");
    AppProbe::btn_adv(app)->on_click(); // advanced shown
    // This reference is kept across the switch, so the later check on tip_label() concerns the
    // bubble that was already open, not one created afterwards in German.
    auto& tip = AppProbe::info_buttons(app)[0].first->tooltip();
    tip.show();
    ASSERT_NE(tip.tip(), nullptr);
    AppProbe::set_status(app, RunState::running);
    ASSERT_TRUE(wait_until([&] { return AppProbe::lbl_status(app)->text() == "Running\u2026"; }));

    // Picked in the language box, as the user does.
    const int de = AppProbe::lang_combo(app)->findText("Deutsch");
    // Setting the index in code does not make a QComboBox emit textActivated, which is reserved
    // for a choice by the user. The signal is therefore emitted by hand on the next line; without
    // it the switch would not be triggered as a user's pick.
    AppProbe::lang_combo(app)->setCurrentIndex(de);
    emit AppProbe::lang_combo(app)->textActivated("Deutsch");

    // The language is kept in several places that must move together: the translation's current
    // language, the window's variable and, checked further down, the stored settings.
    EXPECT_EQ(current_lang(), "de");
    EXPECT_EQ(app.lang_var.get(), "de");
    EXPECT_EQ(app.form().goal_mode.get(), "Heim");
    EXPECT_EQ(AppProbe::dd_goals(app)->btn()->text(), "Heim  \u25BE");
    EXPECT_EQ(AppProbe::dd_goals(app)->values(), QStringList({"Alle", "Heim", "Ausw\u00e4rts"}));
    EXPECT_EQ(AppProbe::btn_adv(app)->text(), "Erweitert ausblenden \u25BE");
    EXPECT_EQ(tip.tip_label()->text(), "W\u00e4hle die komplette OBS-Aufnahme (MP4/MKV/MOV/...).");
    EXPECT_EQ(AppProbe::lbl_header(app)->text(), "Velmora von Ballwerk");
    EXPECT_EQ(AppProbe::lbl_sec_io(app)->text(), "Eingabe / Ausgabe");
    EXPECT_EQ(AppProbe::lbl_sec_det(app)->text(), "Erkennung / Schnitt");
    EXPECT_EQ(AppProbe::cb_match(app)->text(), "Match-Schnitte erstellen");
    EXPECT_EQ(AppProbe::cb_fast(app)->text(), "Schnellere Analyse");
    EXPECT_EQ(AppProbe::cb_hwaccel(app)->text(), "Auf der Grafikkarte dekodieren");
    EXPECT_EQ(AppProbe::dd_audio(app)->btn()->text(), "Ausw\u00e4hlen\u2026  \u25BE");
    EXPECT_EQ(AppProbe::lbl_status(app)->text(),
              "L\u00e4uft\u2026"); // the run state follows the language
    // Each part of the window retranslates itself: one text of each.
    const auto* recording = AppProbe::ent_video(app)->parentWidget();
    // findChild() returns the first match in child order, which within the parent of the video
    // entry is that row's own label and browse button.
    EXPECT_EQ(recording->findChild<QLabel*>()->text(), "Videodatei");
    EXPECT_EQ(recording->findChild<RoundedButton*>()->text(), "Durchsuchen\u2026");
    for (const auto& [widget, key] : AppProbe::i18n_widgets(app)) {
        const QString want = app::tr(key);
        // The list mixes buttons and labels. Whatever is not a RoundedButton is taken to be a
        // QLabel and used without a null check, so registering a third kind of widget means adding
        // a branch here.
        if (auto* b = qobject_cast<RoundedButton*>(widget.data())) {
            EXPECT_EQ(b->text(), want) << key;
        } else {
            EXPECT_EQ(qobject_cast<QLabel*>(widget.data())->text(), want) << key;
        }
    }
    for (const auto& [button, key] : AppProbe::info_buttons(app)) {
        EXPECT_EQ(button->tooltip().text(), AppProbe::help(app).at(key)) << key;
    }
    // The settings are loaded afresh rather than taken from app.settings(), so this checks what
    // was stored and not the window's own copy.
    const auto stored = load_settings();
    EXPECT_EQ(stored.value("lang", ""), "de");

    // Each of the three choices survives further switches, now in the new words.
    const struct {
        const char* shown;
        const char* lang;
        const char* expect;
    } cases[] = {
        {"Ausw\u00e4rts", "es", "Visitante"},
        {"Visitante", "fr", "Ext\u00e9rieur"},
        {"Casa", "de", "Heim"},
        {"Tous", "it", "Tutti"},
        {"anything", "pt", "Todos"},
        {"", "en", "All"},
        {"  HEIM ", "en", "Home"},
    };
    // The cases share one window, so each starts in the language the previous one left, the first
    // in German. "Casa" is set while French is active and still becomes "Heim", so words of any of
    // the languages are recognised. Unknown or empty text falls back to the choice for all goals,
    // and "  HEIM " shows that blanks and case are ignored, even when English is switched to
    // English.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        app.form().goal_mode.set(QString::fromUtf8(c.shown));
        app.set_language(c.lang);
        EXPECT_EQ(app.form().goal_mode.get(), QString::fromUtf8(c.expect));
    }
    // A code that is none of the six counts as English.
    app.set_language("nl");
    EXPECT_EQ(current_lang(), "en");
    EXPECT_EQ(app.lang_var.get(), "en");
    // The case of the code does not matter: "FR" is stored and reported as "fr".
    app.set_language("FR");
    EXPECT_EQ(current_lang(), "fr");
    EXPECT_EQ(AppProbe::btn_start(app)->text(), "D\u00e9marrer");
}

TEST_F(MainWindow, AdvancedBlockHidesAndReturnsAtTheEndOfItsPanelWithItsValues) {
    App& app = make_app();
    QVBoxLayout* panel = AppProbe::det_layout(app);
    // An index of count() - 1 means that nothing follows the block in its panel. This is checked
    // while it is hidden and again after it has been hidden and reopened, when it could have
    // landed elsewhere.
    EXPECT_EQ(panel->indexOf(AppProbe::adv_frame(app)), panel->count() - 1);
    AppProbe::btn_adv(app)->on_click();
    EXPECT_TRUE(app.advanced_visible());
    EXPECT_TRUE(AppProbe::adv_frame(app)->isVisible());
    EXPECT_EQ(AppProbe::btn_adv(app)->text(), "Hide advanced \u25BE");
    // 20 differs from the default of 12, so a block that was rebuilt or reset while hidden would
    // be noticed.
    app.form().analysis_fps.set(20);
    AppProbe::btn_adv(app)->on_click();
    EXPECT_FALSE(AppProbe::adv_frame(app)->isVisible());
    EXPECT_EQ(AppProbe::btn_adv(app)->text(), "Show advanced \u25B8");
    EXPECT_EQ(app.form().analysis_fps.get(), 20);
    AppProbe::btn_adv(app)->on_click();
    EXPECT_TRUE(AppProbe::adv_frame(app)->isVisible());
    EXPECT_EQ(panel->indexOf(AppProbe::adv_frame(app)), panel->count() - 1);
    // The block's fields are laid out below the toggle, inside the window.
    const QPoint top = AppProbe::adv_frame(app)->mapTo(&app, QPoint(0, 0));
    // The widgets have different parents, so their own y values cannot be compared; mapTo() brings
    // both into the window's coordinates. The next check adds the start button's height to its
    // top, so its bottom edge must also lie within the window.
    EXPECT_GT(top.y(), AppProbe::btn_adv(app)->mapTo(&app, QPoint(0, 0)).y());
    EXPECT_LE(AppProbe::btn_start(app)->mapTo(&app, QPoint(0, 0)).y() +
                  AppProbe::btn_start(app)->height(),
              app.height());
}

// Both decoding choices of the advanced block.
TEST_F(MainWindow, DecodingChoicesAreRememberedAndReadAsOffUnlessStoredAsTrue) {
    const fs::path file = detail::settings_path().value();
    const struct {
        std::string key;
        // Lambdas without captures convert to plain function pointers, so both choices run through
        // the same steps. The box is looked up through the window passed in, because every case
        // builds a new one.
        QCheckBox* (*box)(const App&);
        bool (*asked)(const pipeline::JobParams&);
    } flags[] = {
        {FAST_ANALYSIS_SETTING, [](const App& a) { return AppProbe::cb_fast(a); },
         [](const pipeline::JobParams& p) { return p.fast_analysis; }},
        {HWACCEL_SETTING, [](const App& a) { return AppProbe::cb_hwaccel(a); },
         [](const pipeline::JobParams& p) { return p.hwaccel; }},
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(f.key);
        // The quoting and the blank after the colon match the way the settings are written, so the
        // same piece serves for the input files and for the exact comparison after the click.
        const std::string member = "\"" + f.key + "\": ";
        const struct {
            std::string stored;
            bool on;
        } cases[] = {
            {R"({"lang": "en"})", false}, // written before the choice existed
            {R"({"lang": "en", )" + member + "true}", true},
            {R"({"lang": "en", )" + member + "false}", false},
            {R"({"lang": "en", )" + member + "\"true\"}", false},
            {R"({"lang": "en", )" + member + "1}", false},
        };
        // Only the JSON value true switches a choice on; the string "true" and the number 1 read
        // as off. Both the box and the job's parameters are checked, since the job must ask for
        // what the box shows.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.stored);
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before make_app() reads it. Binary mode keeps the bytes unchanged for the comparison
            // below.
            std::ofstream(file, std::ios::binary) << c.stored;
            App& app = make_app();
            EXPECT_EQ(f.box(app)->isChecked(), c.on);
            EXPECT_EQ(f.asked(AppProbe::job_params(app)), c.on);
            EXPECT_EQ(velmora::testing::read_file(file), c.stored); // starting writes nothing
        }

        // Ticked in the advanced block: stored at once beside what the file holds, and shown
        // ticked at the next start; unticked, stored as off.
        std::ofstream(file, std::ios::binary) << R"({"zoom": [1], "lang": "en"})";
        App& first = make_app();
        AppProbe::btn_adv(first)->on_click();
        ASSERT_TRUE(AppProbe::adv_frame(first)->isAncestorOf(f.box(first)));
        QTest::mouseClick(f.box(first), Qt::LeftButton);
        // The whole file is compared: the unrelated "zoom" member survives, the existing members
        // keep their order and the new one goes to the end.
        EXPECT_EQ(velmora::testing::read_file(file),
                  "{\n  \"zoom\": [\n    1\n  ],\n  \"lang\": \"en\",\n  " + member + "true\n}");
        App& second = make_app();
        EXPECT_TRUE(f.box(second)->isChecked());
        AppProbe::btn_adv(second)->on_click();
        QTest::mouseClick(f.box(second), Qt::LeftButton);
        // The fallback is true, so a member that was removed instead of stored as false would fail
        // here.
        EXPECT_EQ(load_settings().value(f.key, true), false);
    }
}

TEST_F(MainWindow, HeaderLogoIsScaledTo44PixelsAndBothLinksOpenTheirSites) {
    // A logo of any aspect ratio: 44 pixels high, width in proportion (truncated).
    const struct { int w, h, shown_w; } cases[] = {{256, 256, 44}, {100, 50, 88}, {30, 90, 14}};
    // The width is w * 44 / h without the fraction: 100 x 50 gives 88, and 30 x 90 gives 14.67,
    // shown as 14. Each round overwrites the same file and builds a new window to load it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        QImage img(c.w, c.h, QImage::Format_RGB32);
        img.fill(Qt::red);
        ASSERT_TRUE(img.save(QString::fromStdString((app_dir() / "app_icon.png").string())));
        App& app = make_app();
        ASSERT_NE(AppProbe::logo(app), nullptr);
        EXPECT_EQ(AppProbe::logo(app)->pixmap().size(), QSize(c.shown_w, 44));
    }
    App& app = make_app();
    EXPECT_EQ(AppProbe::lbl_header(app)->parentWidget()->height(), 60);
    QTest::mouseClick(AppProbe::logo(app), Qt::LeftButton);
    QTest::mouseClick(AppProbe::lbl_header(app), Qt::LeftButton);
    // The count is asserted before indexing, and the order follows the two clicks: the logo leads
    // to the maker, the header text to the publisher.
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[0], QUrl(DEFAULT_MAKER_URL));
    EXPECT_EQ(opened_[1], QUrl(DEFAULT_PUBLISHER_URL));

    // The addresses are settings; a missing or broken logo means no logo.
    auto settings = load_settings();
    settings["publisher_url"] = "https://example.org/publisher";
    save_settings(settings);
    // The file still exists but cannot be decoded, which must leave the window without a logo
    // while the header text stays clickable.
    std::ofstream(app_dir() / "app_icon.png") << "not a picture";
    App& other = make_app();
    EXPECT_EQ(AppProbe::logo(other), nullptr);
    opened_.clear();
    QTest::mouseClick(AppProbe::lbl_header(other), Qt::LeftButton);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], QUrl("https://example.org/publisher"));
}

TEST_F(MainWindow, ShippedIconsAreLoadable) {
    ship_icons();
    App& app = make_app();
    EXPECT_FALSE(app.windowIcon().isNull());
    ASSERT_NE(AppProbe::logo(app), nullptr);
    // Every size of the .ico is there and readable.
    QImageReader reader(QString::fromStdString((app_dir() / "app_icon.ico").string()));
    ASSERT_TRUE(reader.canRead());
    QList<int> sizes;
    // An .ico file holds several pictures, so each has to be selected before it is read; the index
    // in the message tells which one failed.
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << i;
        sizes << image.width();
    }
    // Sorting makes the order inside the file irrelevant, while a missing or repeated size still
    // changes the list.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, QList<int>({16, 24, 32, 48, 64, 128, 256}));
    // The Windows identity switch: exactly "1", absent counts as "0".
    EXPECT_TRUE(detail::explicit_appid_requested("1"));
    // The list type is written out because nullptr and string literals together leave nothing for
    // the compiler to deduce. "1 " is refused, so the value is not trimmed.
    for (const char* v : std::initializer_list<const char*>{"0", "", "true", "1 ", nullptr}) {
        EXPECT_FALSE(detail::explicit_appid_requested(v));
    }
}

TEST_F(MainWindow, PickersFillTheirFieldsAndTheVideoPickerListsTheAudio) {
    const fs::path video = make_test_video(
        dir_.path() / "session.mp4", TestVideo{.seconds = 1.0, .audio_titles = {"Game", "Mic"}});
    App& app = make_app();

    QStringList filters;
    // The catcher is set up before pick_input(), since the dialog opened by that call is answered
    // from this callback.
    ModalCatcher<QFileDialog> choose([&](QFileDialog* d) {
        filters = d->nameFilters();
        type_and_accept(d, QString::fromStdString(video.string()));
    });
    app.pick_input();
    EXPECT_EQ(choose.seen(), 1);
    EXPECT_EQ(filters,
              QStringList({"Video (*.mp4 *.mkv *.mov *.flv *.ts *.m2ts *.mts *.m4v)", "All (*)"}));
    EXPECT_EQ(app.form().in_path.get(), QString::fromStdString(video.string()));
    // Tracks are numbered from 1 and carry their titles from the file; the last entry stands for
    // both together.
    EXPECT_EQ(AppProbe::dd_audio(app)->values(), QStringList({"1 - Game", "2 - Mic", "1+2"}));

    // A cancelled dialog changes nothing.
    ModalCatcher<QFileDialog> cancel([](QFileDialog* d) { d->reject(); });
    app.pick_input();
    EXPECT_EQ(app.form().in_path.get(), QString::fromStdString(video.string()));

    ModalCatcher<QFileDialog> intro([&](QFileDialog* d) {
        filters = d->nameFilters();
        type_and_accept(d, QString::fromStdString(video.string()));
    });
    app.pick_intro();
    EXPECT_EQ(filters,
              QStringList({"Video (*.mp4 *.mkv *.mov *.flv *.ts *.m2ts *.mts *.m4v)", "All (*)"}));
    EXPECT_EQ(app.form().intro_path.get(), QString::fromStdString(video.string()));

    const QString folder = QString::fromStdString((dir_.path() / "home").string());
    // The folder has to exist first, because a QFileDialog that picks directories does not accept
    // one that is missing.
    QDir().mkpath(folder);
    ModalCatcher<QFileDialog> out([&](QFileDialog* d) { type_and_accept(d, folder); });
    app.pick_output();
    EXPECT_EQ(app.form().out_dir.get(), folder);

    // Typing a path is as good as picking it, but lists no audio.
    AppProbe::dd_audio(app)->set_values({});
    // Entry 0 is the recording's field. The text reaches the variable with its blanks untouched,
    // and the audio list was emptied just before so that entries left from the pick cannot confuse
    // the check.
    app.findChildren<RoundedEntry*>()[0]->entry()->setText("  typed.mp4 ");
    EXPECT_EQ(app.form().in_path.get(), "  typed.mp4 ");
    EXPECT_TRUE(AppProbe::dd_audio(app)->values().isEmpty());
}

TEST_F(MainWindow, ScreenshotsInEnglishAndGerman) {
    ship_icons();
    const QString dir = VELMORA_SCREENSHOT_DIR;
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const char* lang : {"en", "de"}) {
        set_lang(lang);
        App& app = make_app();
        app.form().in_path.set("D:/OBS/2024-05-01 20-14-03.mkv");
        app.form().out_dir.set("D:/Videos/Highlights");
        // The choices are filled in by hand because the sample path above is just text for the
        // picture and is not picked through the dialog.
        AppProbe::dd_audio(app)->set_values({"1 - Game", "2 - Mic", "1+2"});
        app.form().audio_mode.set("1+2");
        // Pending layout and paint events get time to run, so that the picture shows the finished
        // window.
        process_events_for(std::chrono::milliseconds(100));
        const QImage shot = app.grab().toImage();
        // grab() returns device pixels. At a ratio of 2 the image is 1960 x 1360, and dividing
        // gives the logical 980 x 680 again.
        EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(980, 680));
        const QString path = dir + "/main_window_" + lang + ".png";
        EXPECT_TRUE(shot.save(path)) << path.toStdString();
    }
    // With the advanced block shown the form scrolls above the action row.
    set_lang("en");
    // The loop ended in German, so English is set again before this window is built.
    App& app = make_app();
    AppProbe::btn_adv(app)->on_click();
    process_events_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(app.grab().save(dir + "/main_window_advanced_en.png"));
    app.show_log();
    process_events_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(app.log_window()->grab().save(dir + "/log_window_en.png"));
}

} // namespace
} // namespace velmora::app
