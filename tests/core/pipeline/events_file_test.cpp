/*
 * Checks the JSON that a run writes down about its events and goals, against a stored golden file,
 * an inline excerpt and single fragments. Some tests take the text straight from events_json_text,
 * others let write_events_json put events.json into a folder and read the file back. The expected
 * texts fix key order, indentation and number format, so a change in any of these shows up here.
 * No state is shared between the tests, and those that write do so in a temporary folder of their
 * own.
 */
#include "core/model/utf8_path.h"
#include "core/pipeline/events_file.h"

#include "support/media.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velmora::pipeline {
namespace {

namespace fs = std::filesystem;
using model::Event;
using model::GoalEvent;
using velmora::testing::read_file;

TEST(EventsFile, MatchesGoldenBytes) {
    EventsMeta meta;
    // The umlauts and the "/./" are there on purpose: they put UTF-8 output and path normalisation
    // into the byte comparison.
    meta.input = "/videos/Sitzung Ä/./aufnahme.mp4";
    meta.team_label = "Köln";
    meta.my_pos = "unten";
    meta.pre_s = 8.0;
    meta.post_s = 4.5;
    meta.fade_s = 0.0;
    meta.include_opponent_goals = true;
    meta.audio_mode = "mix_1_2";
    // The values are chosen for their formatting: 250/3 has no finite decimal form, 1e20 is far
    // beyond a 64-bit integer, and the payloads mix integers, strings and a bool. "0.125" is a
    // string and has to stay one.
    const std::vector<Event> events{
        {0.0, "HUD_OFF", {}},
        {250.0 / 3.0, "KICKOFF_1", {{"match", 1LL}}},
        {1e20,
         "NEW_MATCH_CONFIRMED",
         {{"prev_match", 1LL},
          {"reason", std::string("LONGOFF_TAGS")},
          {"dist", std::string("0.125")},
          {"reset", false}}},
    };
    const std::vector<GoalEvent> goals{{12.5, "unten", "MY", 2, {-1, -1}, {-1, -1}}};

    velmora::testing::TempDir dir;
    const auto path = write_events_json(dir.path(), meta, events, goals);
    EXPECT_EQ(path, dir.path() / "events.json");
    const std::string golden =
        read_file(velmora::testing::source_dir() / "tests/core/pipeline/golden/events.json");
    EXPECT_EQ(read_file(path), golden);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

TEST(EventsFile, AReviewedGoalCarriesItsTrimsBesideItsTimeAndCutOnlyWhenLeftOut) {
    // The first goal sets both trims and leaves cut alone, the second does the opposite, so each
    // optional key is seen once present and once absent.
    GoalEvent trimmed{95.5, "oben", "MY", 1, {-1, -1}, {-1, -1}};
    trimmed.pre = 6.5;
    trimmed.post = 3.0;
    GoalEvent left_out{120.0, "unten", "OPP", 1, {-1, -1}, {-1, -1}};
    left_out.cut = false;
    const std::string text = events_json_text({}, {}, {trimmed, left_out});
    const std::string goals = R"("goals": [
    {
      "t": 95.5,
      "pre": 6.5,
      "post": 3.0,
      "side": "oben",
      "team": "MY",
      "match": 1,
      "before": [
        -1,
        -1
      ],
      "after": [
        -1,
        -1
      ]
    },
    {
      "t": 120.0,
      "side": "unten",
      "team": "OPP",
      "match": 1,
      "before": [
        -1,
        -1
      ],
      "after": [
        -1,
        -1
      ],
      "cut": false
    }
  ]
})";
    ASSERT_NE(text.find("\"goals\""), std::string::npos) << text;
    // The substring runs to the end of the text, so this also proves that goals is the last key
    // and that nothing, not even a newline, follows the closing brace.
    EXPECT_EQ(text.substr(text.find("\"goals\"")), goals);
}

TEST(EventsFile, EmptyRunHasEmptyListsAndFullMeta) {
    EventsMeta meta;
    meta.input = "rel/video.mp4";
    const std::string text = events_json_text(meta, {}, {});
    EXPECT_NE(text.find("\"events\": [],\n  \"goals\": []\n}"), std::string::npos) << text;
    // A relative input is stored as an absolute path, which depends on the working directory, so
    // the expected value is computed here.
    const std::string abs = to_utf8(fs::absolute("rel/video.mp4").lexically_normal());
    EXPECT_NE(text.find("\"input\": \"" + abs + "\""), std::string::npos) << text;
    for (const char* key : {"team_label", "my_pos", "analysis_fps", "scale", "pre_s", "post_s",
                            "fade_s", "include_opponent_goals", "audio_mode", "intro_video"}) {
        EXPECT_NE(text.find(std::string("\"") + key + "\": "), std::string::npos) << key;
    }
}

TEST(EventsFile, ReplacesAnExistingFile) {
    velmora::testing::TempDir dir;
    // If the file were overwritten without being shortened, the tail of this longer text would
    // remain and the last character would be a dot instead of a brace.
    std::ofstream(dir / "events.json") << "old content that is longer than the new one ..........";
    write_events_json(dir.path(), {}, {}, {});
    const std::string text = read_file(dir / "events.json");
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.back(), '}');
}

} // namespace
} // namespace velmora::pipeline
