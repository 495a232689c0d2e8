/*
 * Checks the texts a user reads: errors of child processes, the message catalogue, command-line
 * help, stage names and the choice of language from a locale name. The chosen language stays in
 * force between calls, so the tests select one, read texts through message() or stage_text() and
 * compare them with English or with fixed wording. Loops over the languages and messages look for
 * gaps, untranslated texts and duplicates.
 */
#include "core/model/error.h"
#include "core/model/messages.h"
#include "core/model/stage.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace velmora::model {
namespace {

// Puts English back after each test. TearDown also runs when an ASSERT has ended a test early, so
// a language chosen halfway through a loop cannot leak into the next one.
class Messages : public ::testing::Test {
protected:
    void TearDown() override { set_message_lang("en"); }
};

// A child that a signal ended crashed, and is named so; any other status is its exit status
// (Windows' crash codes included, which are far below the signals).
TEST_F(Messages, AFailedChildSaysWhetherItCrashed) {
    set_message_lang("en");
    // The crash text names the bare program: a quoted path with a space and a Windows path ending
    // in .exe both come down to the name alone. The full command still follows unchanged.
    const struct {
        std::string command;
        int status;
        std::string said;
    } cases[] = {
        {"'/opt/my tools/ffmpeg' -y -i in.mp4", -11,
         "ffmpeg crashed (signal 11); the command was ''/opt/my tools/ffmpeg' -y -i in.mp4'.\nwhy"},
        {"C:\\ff\\ffprobe.exe -v error", -9,
         "ffprobe crashed (signal 9); the command was 'C:\\ff\\ffprobe.exe -v error'.\nwhy"},
        {"ffmpeg -y", 1, "Command 'ffmpeg -y' returned non-zero exit status 1.\nwhy"},
        {"ffmpeg -y", -1073741819,
         "Command 'ffmpeg -y' returned non-zero exit status -1073741819.\nwhy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessError(c.command, c.status, "why").what(), c.said);
    }
}

// Every text of every language (the catalogue's build checks their presence and placeholders):
// a value is inserted once, never read as a placeholder itself, and where the English text
// shows a value, every language shows it.
TEST_F(Messages, EveryTextInEveryLanguageFillsItsPlaceholders) {
    const std::vector<std::string> values = {"/a/{1}.mp4", "<why>", "<v2>", "<v3>", "<v4>"};
    // Walks the enum by number, so it relies on values running from 0 without gaps and on
    // msg_count_ staying last. A message added before it is covered without a change here.
    for (int i = 0; i < int(Msg::msg_count_); ++i) {
        const auto id = Msg(i);
        set_message_lang("en");
        // All five values are passed whatever the text uses; those it has no placeholder for
        // simply do not appear.
        const std::string en = message(id, {values[0], values[1], values[2], values[3], values[4]});
        for (const auto lang : LANG_CODES) {
            set_message_lang(lang);
            // An unknown code leaves the language as it was, so without this check the loop could
            // test the previous language a second time.
            ASSERT_EQ(message_lang(), lang);
            const std::string text =
                message(id, {values[0], values[1], values[2], values[3], values[4]});
            SCOPED_TRACE(std::string(lang) + " " + std::to_string(i) + ": " + text);
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(text.find("{0}"), std::string::npos);
            for (const auto& v : values) {
                // Compares absence with absence: if English shows "<why>" and a translation does
                // not, the two sides differ and the test names the value.
                EXPECT_EQ(text.find(v) == std::string::npos, en.find(v) == std::string::npos) << v;
            }
        }
    }
    set_message_lang("xx"); // unknown: unchanged
    // "pt" is what the loop above set last, so this expectation depends on the order of
    // LANG_CODES.
    EXPECT_EQ(message_lang(), "pt");
    set_message_lang("de");
    EXPECT_EQ(message(Msg::cancelled), "Abgebrochen.");
}

// The command line's help and closing lines: each language has its own, none left empty or
// in English.
TEST_F(Messages, CommandLineTextsInEveryLanguage) {
    // A list kept by hand: a new command-line text is checked for translation only once it is
    // added here.
    const Msg ids[] = {Msg::cli_about,
                       Msg::cli_help,
                       Msg::cli_version,
                       Msg::cli_recording,
                       Msg::cli_output,
                       Msg::cli_goals,
                       Msg::cli_pre,
                       Msg::cli_post,
                       Msg::cli_fade,
                       Msg::cli_audio,
                       Msg::cli_intro,
                       Msg::cli_match_cuts,
                       Msg::cli_fps,
                       Msg::cli_scale,
                       Msg::cli_confirm,
                       Msg::cli_fast,
                       Msg::cli_keep_work,
                       Msg::cli_events,
                       Msg::cli_any_resolution,
                       Msg::nothing_delivered_no_goals,
                       Msg::nothing_delivered_no_team_goals,
                       Msg::nothing_delivered_none_cut,
                       Msg::nothing_delivered_no_clip};
    std::map<Msg, std::string> english;
    set_message_lang("en");
    // The English texts are stored first, because message() answers in the language in force at
    // the time of the call.
    for (Msg id : ids) {
        english[id] = message(id);
    }
    EXPECT_EQ(english[Msg::nothing_delivered_no_goals], "No goals found: nothing delivered.");
    // English is left out, as each of its texts would equal itself and fail the comparison below.
    for (const char* lang : {"de", "es", "fr", "it", "pt"}) {
        set_message_lang(lang);
        std::set<std::string> seen;
        for (Msg id : ids) {
            const std::string text = message(id);
            EXPECT_FALSE(text.empty()) << lang;
            EXPECT_NE(text, english[id]) << lang;
            // insert() reports false for a text already in the set, which reveals two messages
            // sharing one translation. The set is new for each language, so two languages may
            // agree on a text.
            EXPECT_TRUE(seen.insert(text).second) << lang << ": twice " << text;
        }
    }
}

TEST_F(Messages, StageNamesInEveryLanguage) {
    const struct {
        Stage stage;
        const char* english;
    } stages[] = {
        {{StageKind::checking_recording}, "Checking the recording"},
        {{StageKind::reading_score_display}, "Reading the score display"},
        {{StageKind::cutting_display_change, 7, 20}, "Cutting display change 7 of 20"},
        {{StageKind::cutting_goal, 3, 12}, "Cutting goal 3 of 12"},
        {{StageKind::joining_match_highlights, 2}, "Joining the highlights of match 2"},
        {{StageKind::joining_highlights}, "Joining the highlights"},
        {{StageKind::adding_intro}, "Adding the intro"},
        {{StageKind::preparing_intro}, "Preparing the intro"},
        {{StageKind::cutting_match, 2}, "Cutting match 2"},
        {{StageKind::joining_matches}, "Joining the matches"},
        {{StageKind::delivering}, "Delivering the files"},
    };
    // No language is set before this loop: it counts on English being in force, which the fixture
    // restores after each test.
    for (const auto& s : stages) {
        EXPECT_EQ(stage_text(s.stage), s.english);
    }
    EXPECT_EQ(message(Msg::time_left, {"3:12"}), "3:12 left");
    for (const char* lang : {"de", "en", "es", "fr", "it", "pt"}) {
        set_message_lang(lang);
        std::set<std::string> seen;
        for (const auto& s : stages) {
            const std::string text = stage_text(s.stage);
            EXPECT_EQ(text.find('{'), std::string::npos) << lang << ": " << text;
            // Numbers are looked for only where the stage has them: "Cutting match 2" has n but no
            // total. In the pairs 7 of 20 and 3 of 12 neither number contains the other, so each
            // must really be in the text.
            if (s.stage.n > 0) {
                EXPECT_NE(text.find(std::to_string(s.stage.n)), std::string::npos)
                    << lang << ": " << text;
            }
            if (s.stage.of > 0) {
                EXPECT_NE(text.find(std::to_string(s.stage.of)), std::string::npos)
                    << lang << ": " << text;
            }
            EXPECT_TRUE(seen.insert(text).second) << lang << ": twice " << text;
        }
        const std::string left = message(Msg::time_left, {"3:12"});
        EXPECT_NE(left.find("3:12"), std::string::npos) << lang;
        // The time alone is not enough: every language must put words around it.
        EXPECT_NE(left, "3:12") << lang;
    }
}

TEST_F(Messages, LanguageOfALocaleName) {
    const struct {
        const char* name;
        const char* lang;
    } cases[] = {{"de_DE.UTF-8", "de"}, {"pt_BR", "pt"}, {"fr", "fr"},    {"IT_it", "it"},
                 {"C.UTF-8", "en"},     {"", "en"},      {"nl_NL", "en"}, {"es@euro", "es"}};
    // Only the language part counts, in either case, up to "_", "." or "@": "IT_it" gives "it" and
    // "es@euro" gives "es". An empty name, "C" and a language without texts, such as "nl", fall
    // back to English.
    for (const auto& c : cases) {
        EXPECT_EQ(lang_from_locale_name(c.name), c.lang) << c.name;
    }
}

} // namespace
} // namespace velmora::model
