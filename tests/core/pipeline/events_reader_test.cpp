// Reading events files back: what a run wrote comes back as it was, a file edited by hand is
// taken with its defaults, and every fault is told with its line.
#include "core/pipeline/events_reader.h"

#include "core/model/error.h"
#include "core/model/messages.h"
#include "support/media.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace velmora::pipeline {
namespace {

using model::Msg;

// Writer and reader are tested as a pair: text from events_json_text goes through
// parse_events_file and must give equal events and goals. A key renamed on one side alone fails
// here.
TEST(EventsReader, WhatARunWroteComesBackAsItWas) {
    EventsMeta meta;
    meta.input = "/videos/session.mp4";
    meta.my_pos = "oben";
    meta.analysis_fps = 10;
    meta.include_opponent_goals = true;
    const std::vector<model::Event> events = {
        {0.0, "HUD_OFF", {}},
        {83.25, "KICKOFF_1", {{"match", 1LL}}},
        {90.5, "NEW_MATCH_CONFIRMED", {{"reason", std::string("LONGOFF")}, {"reset", false}}}};
    // One goal has -1 in its score pairs and the other has real counts, so both kinds must survive
    // the round trip.
    std::vector<model::GoalEvent> goals = {{12.5, "oben", "MY", 2, {-1, -1}, {-1, -1}},
                                           {40.0, "unten", "OPP", 2, {0, 1}, {1, 1}}};
    const auto back = parse_events_file(events_json_text(meta, events, goals), "events.json");
    EXPECT_EQ(back.events, events);
    EXPECT_EQ(back.goals, goals);
    EXPECT_EQ(back.meta.my_pos, "oben");
    EXPECT_EQ(back.meta.analysis_fps, 10);
    EXPECT_TRUE(back.meta.include_opponent_goals);

    const testing::TempDir dir("velmora-events-reader");
    const auto file = dir.path() / "events.json";
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before read_events_file opens it. Binary mode keeps the line ends as they were written.
    std::ofstream(file, std::ios::binary) << events_json_text(meta, events, goals);
    EXPECT_EQ(read_events_file(file).goals, goals);
    // A file that is not there is reported as an Error, not returned as an empty result.
    EXPECT_THROW(read_events_file(dir.path() / "missing.json"), Error);
}

TEST(EventsReader, AHandMadeFileNeedsOnlyGoalsWithTimeAndTeam) {
    // The later goal comes first in the text, and its time is an integer. After parsing, the goal
    // at 120.5 has index 0 and the one at 300 has index 1.
    const auto f = parse_events_file(R"({"meta": {"my_pos": "unten"},
        "goals": [{"t": 300, "team": "OPP", "match": 2}, {"t": 120.5, "team": "MY"}]})",
                                     "mine.json");
    ASSERT_EQ(f.goals.size(), 2u);
    EXPECT_EQ(f.goals[0].t, 120.5); // sorted by time
    // Without a "side" key the row follows from team and my_pos: MY takes the user's own row, here
    // unten, and OPP the opposite one.
    EXPECT_EQ(f.goals[0].side, "unten");
    // This goal has no "match" key, so it gets match 1.
    EXPECT_EQ(f.goals[0].match, 1);
    EXPECT_EQ(f.goals[1].side, "oben"); // the other row
    EXPECT_EQ(f.goals[1].match, 2);
    EXPECT_TRUE(f.events.empty());
}

TEST(EventsReader, AGoalsOwnTrimsAndCut) {
    // Each goal as a user or the review writes it: what is read, or the fault on its line.
    struct Case {
        const char* keys; // beside "t" and "team", on line 3
        std::optional<double> pre;
        std::optional<double> post;
        bool cut;
        // When this is set the parse must throw, and the three columns before it are not looked
        // at.
        std::optional<Msg> fault;
    };
    const auto none = std::nullopt;
    // The trims accept 0 and 3600 themselves, while -0.5 and 3600.5 are refused. A null is a fault
    // and not the same as a missing key, and cut takes a real bool, so neither 0 nor "false" will
    // do.
    const Case cases[] = {
        {"", none, none, true, none},
        {R"("pre": 6.5, "post": 3)", 6.5, 3.0, true, none},
        {R"("pre": 0, "post": 0.0)", 0.0, 0.0, true, none},
        {R"("post": 3600)", none, 3600.0, true, none},
        {R"("cut": false)", none, none, false, none},
        {R"("cut": true, "pre": 2)", 2.0, none, true, none},
        {R"("pre": -0.5)", none, none, true, Msg::events_goal_trim},
        {R"("post": 3600.5)", none, none, true, Msg::events_goal_trim},
        {R"("pre": "8")", none, none, true, Msg::events_goal_trim},
        {R"("post": null)", none, none, true, Msg::events_goal_trim},
        {R"("pre": [1])", none, none, true, Msg::events_goal_trim},
        {R"("cut": 0)", none, none, true, Msg::events_goal_cut},
        {R"("cut": "false")", none, none, true, Msg::events_goal_cut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const std::string text = std::string("{\"goals\": [\n{\"t\": 5, \"team\": \"MY\",\n") +
                                 c.keys + (*c.keys != '\0' ? ", " : "") + "\"match\": 1}\n]}";
        if (c.fault) {
            try {
                parse_events_file(text, "e.json");
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                // The message is built in two layers: the text of the fault, given 3600 as the
                // upper limit of a trim, becomes the third argument of the one that names file and
                // line. The line is 3 because the faulty key stands there.
                const std::string what = model::message(*c.fault, {"3600"});
                EXPECT_EQ(e.what(), model::message(Msg::events_file_fault, {"e.json", "3", what}));
            }
            // A fault case ends here, since there is no parsed result to compare.
            continue;
        }
        const auto f = parse_events_file(text, "e.json");
        ASSERT_EQ(f.goals.size(), 1u);
        // Both sides are optionals, so an absent trim must stay empty. Reading it as 0 would fail,
        // because 0 is a valid trim of its own.
        EXPECT_EQ(f.goals[0].pre, c.pre);
        EXPECT_EQ(f.goals[0].post, c.post);
        EXPECT_EQ(f.goals[0].cut, c.cut);
        // What the review writes back reads the same.
        EXPECT_EQ(parse_events_file(events_json_text(f.meta, f.events, f.goals), "again").goals,
                  f.goals);
    }
}

TEST(EventsReader, AUserPositionThatIsNoRowGivesTheDefaultRows) {
    // Hand-edited meta blocks: the goals still get real rows, and the events file that a run
    // writes from them reads back.
    for (const char* my_pos : {"Unten", "top", "oben ", "unte~"}) {
        SCOPED_TRACE(my_pos);
        const std::string text =
            std::string(R"({"meta": {"my_pos": ")") + my_pos +
            R"("}, "goals": [{"t": 5, "team": "MY"}, {"t": 9, "team": "OPP"}]})";
        const auto f = parse_events_file(text, "mine.json");
        ASSERT_EQ(f.goals.size(), 2u);
        EXPECT_EQ(f.goals[0].side, "unten");
        EXPECT_EQ(f.goals[1].side, "oben");
        // Writes the parsed result, odd my_pos included, and reads it again. The goals now carry
        // an explicit side, which has to be one that the reader accepts.
        const auto again = parse_events_file(events_json_text(f.meta, f.events, f.goals), "run");
        EXPECT_EQ(again.goals, f.goals);
    }
}

TEST(EventsReader, MetaNumbersOutOfRangeAreTheDefaults) {
    // The meta block only describes the run: an odd value is no fault, and one beyond an
    // int's range is not bent into some other number.
    struct Case {
        const char* value;
        int fps;
    };
    // 10 and 10.0 both give 10, so a whole number may be written as a decimal.
    // 18446744073709551615 is the largest unsigned 64-bit value and would turn into -1 in a
    // careless cast to int. Text and bools are not converted; they give the default as well.
    for (const auto& c : {Case{"10", 10}, Case{"10.0", 10}, Case{"1e20", 12}, Case{"-1e20", 12},
                          Case{"18446744073709551615", 12}, Case{"\"10\"", 12}, Case{"true", 12}}) {
        SCOPED_TRACE(c.value);
        const auto f = parse_events_file(std::string(R"({"meta": {"analysis_fps": )") + c.value +
                                             R"(, "scale": )" + c.value + R"(}, "goals": []})",
                                         "mine.json");
        EXPECT_EQ(f.meta.analysis_fps, c.fps);
        // The same value is put into both keys, so one column is enough: an fps of 12 means that
        // the default was taken, and then scale must be its own default, 3. Otherwise both are 10.
        EXPECT_EQ(f.meta.scale, c.fps == 12 ? 3 : c.fps);
    }
}

// An events file is read whole: a file far beyond any a job writes (a video given by mistake,
// a device without end) is refused with the cap, after reading at most the cap.
TEST(EventsReader, AFileFarLargerThanAnyEventsFileIsRefusedUnread) {
    testing::TempDir dir;
    const auto big = dir / "big.json";
    {
        std::ofstream out(big, std::ios::binary);
        out << "{\"goals\": []}";
        out << std::string(MAX_EVENTS_FILE_BYTES, ' ');
    }
    for (const std::string& path : {big.string(), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        try {
            read_events_file(path);
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      path + " is larger than 8 MiB, far more than such a file holds; it is not "
                             "read.");
        }
    }
    // At the cap, the file is read and judged by its content.
    std::filesystem::resize_file(big, MAX_EVENTS_FILE_BYTES);
    EXPECT_NO_THROW(read_events_file(big));
}

TEST(EventsReader, FaultsNameTheirLine) {
    // Builds the whole expected text, so that the cases state only a line and a reason.
    const auto fault = [](int line, Msg what) {
        return model::message(Msg::events_file_fault,
                              {"e.json", std::to_string(line), model::message(what)});
    };
    struct Case {
        const char* name;
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {"no goals list", "{\n\"events\": []\n}", fault(1, Msg::events_no_goals)},
        {"not an object", "[1, 2]", fault(1, Msg::events_no_goals)},
        {"goal without time",
         "{\"goals\": [\n{\"t\": 5, \"team\": \"MY\"},\n{\"team\": \"MY\"}\n]}",
         fault(3, Msg::events_goal_time)},
        {"negative time", "{\"goals\": [\n{\"team\": \"MY\",\n \"t\": -4}]}",
         fault(3, Msg::events_goal_time)},
        {"time as text", "{\"goals\": [{\"t\": \"1:20\", \"team\": \"MY\"}]}",
         fault(1, Msg::events_goal_time)},
        {"a goal that is a number", "{\"goals\": [\n\n42]}", fault(3, Msg::events_goal_time)},
        {"unknown team", "{\"goals\": [\n{\"t\": 5,\n\"team\": \"HOME\"}]}",
         fault(3, Msg::events_goal_team)},
        {"bad side", "{\"goals\": [{\"t\": 5, \"team\": \"MY\",\n\"side\": \"left\"}]}",
         fault(2, Msg::events_goal_side)},
        {"match zero", "{\"goals\": [{\"t\": 5, \"team\": \"MY\", \"match\": 0}]}",
         fault(1, Msg::events_goal_match)},
        {"score not a pair", "{\"goals\": [{\"t\": 5, \"team\": \"MY\",\n\n\"after\": [1]}]}",
         fault(3, Msg::events_goal_score)},
        {"event without type", "{\"goals\": [], \"events\": [\n{\"t\": 5}]}",
         fault(2, Msg::events_event_fields)},
        {"payload with a list",
         "{\"goals\": [], \"events\": [{\"t\": 5, \"type\": \"X\",\n"
         "\"payload\": {\"a\": [1]}}]}",
         fault(2, Msg::events_payload)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parse_events_file(c.text, "e.json");
            // Reached only when nothing was thrown; without it, a fault that is silently accepted
            // would pass the test.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.expected);
        }
    }

    // A syntax error names its line and the parser's reason.
    try {
        parse_events_file("{\"goals\": [\n{\"t\": 5,\n\"team\": \"MY\",}]}", "e.json");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        // rfind from position 0 succeeds only at the very start, so this is a prefix test. The
        // parser's own wording after the prefix is left open.
        EXPECT_EQ(std::string(e.what()).rfind("e.json, line 3: ", 0), 0u) << e.what();
    }
}

} // namespace
} // namespace velmora::pipeline

namespace velmora::pipeline {
namespace {

// An events file names its recording: one of another recording is told by what differs, and
// one that names nothing (written by hand) fits any.
TEST(EventsReader, TheRecordingOfAnEventsFileMustFitTheJobs) {
    const RecordedFile a{"seg_0.mp4", 41.7, 5000000, "00000000000000aa"};
    const RecordedFile b{"seg_1.mp4", 20.8, 3000000, "00000000000000bb"};
    const auto recorded = [](std::vector<RecordedFile> files) {
        EventsMeta m;
        m.input = "/elsewhere/" + files.front().name;
        m.recording = std::move(files);
        return m;
    };
    EventsMeta older; // written before files were named: the input and, for sessions, parts
    older.input = "/videos/seg_0.mp4";
    EventsMeta older_parts = older;
    older_parts.parts = {{"/videos/seg_0.mp4", 0.0, 41.7}, {"/videos/seg_1.mp4", 41.7, 20.8}};
    RecordedFile renamed = a;
    renamed.name = "copy.mp4";
    RecordedFile edited = a;
    edited.sample_hash = "00000000000000cc";
    RecordedFile longer = b;
    longer.duration = 25.0;
    const struct {
        const char* what;
        EventsMeta meta;
        std::vector<RecordedFile> ours;
        const char* why; // a part of the refusal, or nullptr when it fits
    } cases[] = {
        {"the same files", recorded({a, b}), {a, b}, nullptr},
        {"the same content under another name", recorded({a}), {renamed}, nullptr},
        {"other content", recorded({a}), {edited}, "seg_0.mp4 has other content."},
        {"another order", recorded({a, b}), {b, a}, "seg_1.mp4 has other content."},
        {"a file fewer", recorded({a, b}), {a}, "it has 2 files, this one 1."},
        {"older, the same name", older, {a}, nullptr},
        {"older, another name",
         older,
         {renamed},
         "its file is called seg_0.mp4, this one copy.mp4."},
        {"older session, a length a frame off",
         older_parts,
         {a, {"seg_1.mp4", 20.85, 0, ""}},
         nullptr},
        {"older session, another length",
         older_parts,
         {a, longer},
         "seg_1.mp4 lasts 20.8 s there, 25.0 s here."},
        {"written by hand", EventsMeta{}, {a}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto why = events_recording_mismatch(c.meta, c.ours);
        if (c.why == nullptr) {
            EXPECT_FALSE(why) << *why;
            continue;
        }
        ASSERT_TRUE(why);
        EXPECT_EQ(why->rfind("The events file belongs to the recording ", 0), 0u) << *why;
        EXPECT_NE(why->find(c.why), std::string::npos) << *why;
    }
}

// The files of the recording are written as they were named, and read back.
TEST(EventsReader, TheRecordingsFilesComeBack) {
    EventsMeta meta;
    meta.input = "/videos/seg_0.mp4";
    meta.recording = {{"seg_0.mp4", 41.75, 18446744073709551615ULL, "0123456789abcdef"}};
    const std::string text =
        events_json_text(meta, {}, {{1.0, "oben", "MY", 1, {-1, -1}, {-1, -1}}});
    EXPECT_NE(text.find("\"size\": \"18446744073709551615\""), std::string::npos) << text;
    EXPECT_EQ(parse_events_file(text, "events.json").meta.recording, meta.recording);
}

} // namespace
} // namespace velmora::pipeline
