// The log window's two views on real widgets: the job's lines in the player's words, with the
// recording's times, and under Details the lines as events.log keeps them.
#include "app/i18n.h"
#include "app/log_window.h"
#include "app/log_words.h"
#include "app/rounded_button.h"

#include <QPlainTextEdit>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace velmora::app {
namespace {

// The window's own first lines, then a job with match cuts on the demo session as it logged
// them (the analysis, the clips, the joins), then one line of a long session.
const QStringList JOB = {"Ready.",
                         "Video Analyse.",
                         "Step 0",
                         "Step 1",
                         "HUD",
                         "Step 2",
                         "[00:00] HUD_OFF",
                         "[00:09] HUD_ON",
                         "[00:09] MATCH 1",
                         "[00:09] KICKOFF_1",
                         "[00:41] GOAL HOME",
                         "[01:26] HUD_OFF",
                         "[01:34] HUD_ON",
                         "[01:26] GOAL GUEST",
                         "[02:06] HUD_OFF",
                         "[02:06] HT_START",
                         "[02:39] KICKOFF_2",
                         "[02:39] HUD_ON",
                         "[04:36] FT",
                         "Step 3",
                         "HUD",
                         "HUD",
                         "GOAL HOME",
                         "GOAL GUEST",
                         "EXPORT",
                         "Step 6",
                         "Step 7",
                         "Step 7",
                         "[125:07] GOAL HOME"};

// English is set on both sides: before, because the expected sentences are English and a window
// takes its texts when built; after, because a test here switches to German midway.
class LogWindowTest : public ::testing::Test {
protected:
    void SetUp() override { set_lang("en"); }
    void TearDown() override { set_lang("en"); }
};

// One window goes through all the steps, so each part relies on the view, language and lines left
// by the one before.
TEST_F(LogWindowTest, TellsAJobInWordsAndKeepsItsLinesUnderDetails) {
    LogWindow win(nullptr, JOB);
    EXPECT_FALSE(win.showing_details());
    // Not every line gets a sentence: the HUD_ON and HUD_OFF lines are silent, and the four lines
    // from EXPORT to the second "Step 7" give three. "GOAL HOME" with a time is a goal found,
    // without one it is a clip being cut. Times turn from minutes and seconds into hours: 125:07
    // is 2 h 5 min 7 s, shown as 2:05:07.
    EXPECT_EQ(win.words_area()->toPlainText(), "Job started: checking the recording\n"
                                               "Reading the score display\n"
                                               "0:00:09  Match 1 begins\n"
                                               "0:00:09  Kick-off\n"
                                               "0:00:41  Goal for your team\n"
                                               "0:01:26  Goal for the opponent\n"
                                               "0:02:06  Half time\n"
                                               "0:02:39  Second half\n"
                                               "0:04:36  Full time\n"
                                               "Cutting the clips\n"
                                               "Clip 1: a goal of your team\n"
                                               "Clip 2: a goal of the opponent\n"
                                               "Joining the highlights of a match\n"
                                               "Joining the highlights\n"
                                               "Cutting the whole matches\n"
                                               "2:05:07  Goal for your team");
    // The raw view ends each line with a line break, the last one too, while the text of the words
    // view ends without one.
    EXPECT_EQ(win.text_area()->toPlainText(), JOB.join('\n') + '\n');

    // Details shows the lines themselves; the toggle names the other view.
    EXPECT_EQ(win.details_button()->text(), "Details");
    // Calls the button's handler directly, so no mouse event or shown window is needed.
    win.details_button()->on_click();
    EXPECT_TRUE(win.showing_details());
    // The window is never shown, so isVisible() would be false for both areas. isVisibleTo asks
    // whether the area would show if the window did.
    EXPECT_TRUE(win.text_area()->isVisibleTo(&win));
    EXPECT_FALSE(win.words_area()->isVisibleTo(&win));
    EXPECT_EQ(win.details_button()->text(), "Summary");

    // Another language tells the same lines again in it, the lines untouched.
    set_lang("de");
    // set_lang alone does not touch texts already on screen; retranslate builds the sentences anew
    // from the lines.
    win.retranslate();
    // Still the label for leaving Details, so the change of language has kept the open view.
    EXPECT_EQ(win.details_button()->text(), QString::fromUtf8("\u00dcbersicht"));
    EXPECT_EQ(win.close_button()->text(), QString::fromUtf8("Schlie\u00dfen"));
    const QStringList words = win.words_area()->toPlainText().split('\n');
    // Positions count from 0 in the list of sentences above: 4 is the first goal, 6 half time, 11
    // the second clip. value() gives an empty string past the end, so a short list fails the check
    // without a crash.
    EXPECT_EQ(words.value(4), QString::fromUtf8("0:00:41  Tor f\u00fcr Ihr Team"));
    EXPECT_EQ(words.value(6), "0:02:06  Halbzeit");
    EXPECT_EQ(words.value(11), "Clip 2: ein Tor des Gegners");
    EXPECT_EQ(win.text_area()->toPlainText(), JOB.join('\n') + '\n');

    // A new job's lines reach both views as they come, its clips counted from 1 again.
    win.details_button()->on_click();
    EXPECT_FALSE(win.showing_details());
    // Six lines, five sentences: "HUD" adds none. The earlier job cut two clips, so a count
    // carried over would say "Clip 3" here.
    for (const char* line : {"Step 0", "Step 3", "HUD", "GOAL HOME", "Step 4", "Step 5"}) {
        win.append_line(line);
    }
    // Only the end is compared, because the first job's sentences still stand above.
    EXPECT_TRUE(win.words_area()->toPlainText().endsWith(
        QString::fromUtf8("Auftrag gestartet: Aufnahme wird gepr\u00fcft\n"
                          "Clips werden geschnitten\n"
                          "Clip 1: ein Tor Ihres Teams\n"
                          "Highlights werden zusammengef\u00fcgt\n"
                          "Intro wird vorangestellt")));
    EXPECT_TRUE(win.text_area()->toPlainText().endsWith("GOAL HOME\nStep 4\nStep 5\n"));
}

// Feeds the reader directly, without a window, and looks at the sentence for the last line of each
// case.
TEST_F(LogWindowTest, WordsForWarningsErrorsAndTheJobsOwnMessages) {
    const struct {
        QStringList lines;
        QString words; // of the last line; empty: none
    } cases[] = {
        {{"Step 0", "Step 3", "Step 4"}, "No goal to cut"},
        {{QString::fromUtf8("WARN: Clip 0KB/leer \u2192 \u00fcberspringe: "
                            "/tmp/run/clips/m01_clip_002_OPP_01-26.mp4")},
         "A clip came out empty and is left out: m01_clip_002_OPP_01-26.mp4"},
        {{"WARN"}, "The highlights of a match could not be made"},
        {{"WARN: match_cut failed"}, "The whole matches could not be joined into one file"},
        {{"WARN: The goal at 04:01 (match 1) was not cut: its clip lies outside its match "
          "(kick-off 00:09 to full time 03:50)."},
         "Warning: The goal at 04:01 (match 1) was not cut: its clip lies outside its match "
         "(kick-off 00:09 to full time 03:50)."},
        {{"ERROR: ffmpeg HUD-Crop fehlgeschlagen."},
         "The job failed: ffmpeg HUD-Crop fehlgeschlagen."},
        // Already words: a message of the job's catalogue.
        {{"Cancelled."}, "Cancelled."},
        {{"[01:00] HUD_OFF"}, ""},
        {{"Step 2"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.join(" | ").toStdString());
        // A new reader for each case, since it remembers steps and clips from line to line.
        LogWords reader;
        std::optional<LogSentence> last;
        for (const QString& line : c.lines) {
            // Overwritten on each pass, so earlier lines only prepare the reader's state. No value
            // means that the line has nothing to tell, compared below as an empty string.
            last = reader.read(line);
        }
        EXPECT_EQ(last ? last->text : QString(), c.words);
    }
}

TEST_F(LogWindowTest, WithNothingToTellTheWordsSaySoUntilTheFirstStep) {
    LogWindow win(nullptr, {"Ready.", "Video Analyse."});
    // The two opening lines give no sentence, so the words view holds a hint in place of an empty
    // page.
    EXPECT_EQ(win.words_area()->toPlainText(),
              "Nothing to tell yet: the steps of a job and what it finds in the recording show "
              "here.");
    // The same line that is part of a running job tells nothing before a step has begun, so the
    // hint stays.
    win.append_line("HUD");
    EXPECT_TRUE(win.words_area()->toPlainText().startsWith("Nothing to tell yet"));
    win.append_line("Step 0");
    // Compared in full: the first sentence must replace the hint, not follow it.
    EXPECT_EQ(win.words_area()->toPlainText(), "Job started: checking the recording");
}

} // namespace
} // namespace velmora::app
