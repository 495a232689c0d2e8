/*
 * Covers reading media facts through ffprobe at two levels. The ProbeMedia tests run the real
 * program on files generated once and shared by the suite, while the ProbeParsing tests hand JSON
 * or plain text straight to the parsers to reach odd records that are hard to produce with real
 * media. Both pin down the line between an empty answer and an exception: most queries come back
 * empty for unusable media, whereas the stream duration throws.
 */
#include "core/tools/probe.h"

#include "core/model/error.h"
#include "support/media.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace velmora::tools {

// Gives GoogleTest readable text for failed comparisons. It stands outside the unnamed namespace
// so that argument-dependent lookup can find it.
void PrintTo(const AudioStreamInfo& s, std::ostream* os) {
    *os << "{" << s.index << ", " << s.src_index << ", " << s.codec << ", " << s.channels << ", '"
        << s.title << "'}";
}

namespace {

namespace fs = std::filesystem;
using velmora::testing::ffprobe_path;
using velmora::testing::TempDir;

// Media made once for the whole suite: generating it dominates the run time.
class ProbeMedia : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests share these files, so none of them
    // may change or delete one.
    static void SetUpTestSuite() {
        dir_ = new TempDir("velmora-probe");
        // A folder name with a blank, a single quote and non-ASCII letters.
        const fs::path odd = dir_->path() / fs::path(u8"Spiel 'Ä' ü");
        fs::create_directories(odd);
        velmora::testing::TestVideo two;
        two.audio_titles = {"Game", ""};
        // Puts a subtitle stream between the two audio streams. The file order is then video 0,
        // audio 1, subtitle 2, audio 3, which makes the audio number differ from the source index.
        two.subtitle_between_audio = true;
        two_audio_ = velmora::testing::make_test_video(odd / "two audio.mp4", two);
        velmora::testing::TestVideo silent;
        silent.fps = 25;
        no_audio_ = velmora::testing::make_test_video(dir_->path() / "silent.mp4", silent);
        not_media_ = dir_->path() / "notes.mp4";
        std::ofstream(not_media_) << "this is not a video";
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Static, because GoogleTest builds a new fixture object for each test. A pointer lets the
    // folder be created and deleted at the suite's own start and end.
    static inline TempDir* dir_ = nullptr;
    static inline fs::path two_audio_, no_audio_, not_media_;
};

TEST_F(ProbeMedia, AudioStreamsCountOnlyAudioAndKeepSourceIndex) {
    const auto streams = ffprobe_list_audio_streams(ffprobe_path(), two_audio_);
    ASSERT_EQ(streams.size(), 2u);
    // The fields are the position among audio streams, the index in the file, codec, channels and
    // title. The second stream is audio number 1 but file index 3.
    EXPECT_EQ(streams[0], (AudioStreamInfo{0, 1, "aac", 1, "Game"}));
    // An empty title falls back to the handler name.
    EXPECT_EQ(streams[1], (AudioStreamInfo{1, 3, "aac", 1, "SoundHandler"}));
    EXPECT_TRUE(ffprobe_has_audio(ffprobe_path(), two_audio_));
    EXPECT_FALSE(ffprobe_has_audio(ffprobe_path(), no_audio_));
}

TEST_F(ProbeMedia, DurationAndVideoProps) {
    const auto d = ffprobe_duration_seconds(ffprobe_path(), two_audio_);
    ASSERT_TRUE(d);
    EXPECT_NEAR(*d, 2.0, 0.1);
    EXPECT_NEAR(ffprobe_stream_duration(ffprobe_path(), no_audio_), 2.0, 0.1);
    const auto v = ffprobe_video_props(ffprobe_path(), no_audio_);
    EXPECT_TRUE(v.known);
    EXPECT_EQ(v.w, 320);
    EXPECT_EQ(v.h, 180);
    EXPECT_DOUBLE_EQ(v.fps, 25.0);
}

TEST_F(ProbeMedia, NumbersAreReadTheSameUnderAGermanLocale) {
    velmora::testing::TestVideo v;
    v.seconds = 3.5;
    // Made before german is constructed, so the encoding does not run under the changed locale.
    const fs::path video = velmora::testing::make_test_video(dir_->path() / "3.5s.mp4", v);
    const velmora::testing::GermanLocale german;
    // A locale-aware conversion would stop at the point and read 3.5 as 3. The fallback -1.0 turns
    // a missing value into a plain mismatch instead of an exception.
    EXPECT_NEAR(ffprobe_duration_seconds(ffprobe_path(), video).value_or(-1.0), 3.5, 0.05);
    EXPECT_NEAR(ffprobe_stream_duration(ffprobe_path(), video), 3.5, 0.05);
    EXPECT_DOUBLE_EQ(parse_frame_rate("30000/1001"), 30000.0 / 1001.0);
    EXPECT_DOUBLE_EQ(*detail::parse_duration("12.500000"), 12.5);
    // The comma is refused even under this locale, and the text is not cut down to 12.
    EXPECT_FALSE(detail::parse_duration("12,5"));
}

TEST_F(ProbeMedia, BadInputGivesEmptyAnswersOrErrors) {
    // One file exists but holds no media and the other does not exist; both must give the same
    // answers.
    for (const fs::path& bad : {not_media_, dir_->path() / "missing.mp4"}) {
        EXPECT_FALSE(ffprobe_duration_seconds(ffprobe_path(), bad)) << bad;
        EXPECT_TRUE(ffprobe_list_audio_streams(ffprobe_path(), bad).empty()) << bad;
        EXPECT_FALSE(ffprobe_video_props(ffprobe_path(), bad).known) << bad;
        EXPECT_FALSE(ffprobe_has_audio(ffprobe_path(), bad)) << bad;
        EXPECT_THROW(ffprobe_stream_duration(ffprobe_path(), bad), Error) << bad;
    }
    // No program exists at this path, so the probe cannot even start. The media file is good,
    // which leaves the program as the sole cause.
    const fs::path no_probe = dir_->path() / "no-ffprobe";
    EXPECT_FALSE(ffprobe_duration_seconds(no_probe, two_audio_));
    EXPECT_TRUE(ffprobe_list_audio_streams(no_probe, two_audio_).empty());
    EXPECT_THROW(ffprobe_stream_duration(no_probe, two_audio_), Error);
}

TEST(ProbeParsing, AudioStreamRecords) {
    // Four streams, two of them audio. The last has no codec or channels and its tags are not an
    // object, so it falls back to empty text and 0 instead of being dropped.
    const auto s = detail::parse_audio_streams(R"({"streams": [
        {"index": 0, "codec_type": "video"},
        {"index": 1, "codec_type": "audio", "codec_name": "aac", "channels": 2,
         "tags": {"title": "", "handler_name": "SoundHandler"}},
        {"index": 2, "codec_type": "data"},
        {"index": 3, "codec_type": "audio", "tags": "not an object"}]})");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], (AudioStreamInfo{0, 1, "aac", 2, "SoundHandler"}));
    EXPECT_EQ(s[1], (AudioStreamInfo{1, 3, "", 0, ""}));
    // Empty text means no streams, but text that is present and broken throws, as does a channel
    // count of the wrong type.
    EXPECT_TRUE(detail::parse_audio_streams("").empty());
    EXPECT_TRUE(detail::parse_audio_streams(R"({"streams": []})").empty());
    EXPECT_THROW(detail::parse_audio_streams("{not json"), std::exception);
    EXPECT_THROW(detail::parse_audio_streams(
                     R"({"streams": [{"codec_type": "audio", "channels": {"x": 1}}]})"),
                 std::exception);
    // A number beyond an int is refused like a text beyond one, not bent into another.
    for (const char* channels : {"1e20", "-3e9", "\"99999999999\""}) {
        EXPECT_THROW(detail::parse_audio_streams(
                         std::string(R"({"streams": [{"codec_type": "audio", "channels": )") +
                         channels + "}]}"),
                     std::out_of_range)
            << channels;
    }
    // The fraction is cut off, which leaves exactly the largest int, so this value is still
    // accepted.
    EXPECT_EQ(detail::parse_audio_streams(
                  R"({"streams": [{"codec_type": "audio", "channels": 2147483647.9}]})")[0]
                  .channels,
              2147483647);
}

// An average rate of 0/0 gives 0.0 and does not fall back to the 60/1 beside it, but an empty one
// does fall back, here to 25. Text that is not exactly two numbers around one slash also gives
// 0.0, even a plain 30.
TEST(ProbeParsing, VideoRates) {
    struct Case {
        const char* json;
        double fps;
    } cases[] = {
        {R"({"streams": [{"avg_frame_rate": "0/0", "r_frame_rate": "60/1"}]})", 0.0},
        {R"({"streams": [{"avg_frame_rate": "30000/1001"}]})", 30000.0 / 1001.0},
        {R"({"streams": [{"avg_frame_rate": "", "r_frame_rate": "25/1"}]})", 25.0},
        {R"({"streams": [{"width": 10}]})", 0.0},
        {R"({"streams": [{"avg_frame_rate": "30"}]})", 0.0},
        {R"({"streams": [{"avg_frame_rate": "1/2/3"}]})", 0.0},
        {R"({"streams": [{"avg_frame_rate": "a/b"}]})", 0.0},
    };
    for (const auto& c : cases) {
        const auto v = detail::parse_video_props(c.json);
        // known says that a stream record was found, not that its rate could be read, so it holds
        // for the rows with 0.0 too.
        EXPECT_TRUE(v.known) << c.json;
        EXPECT_DOUBLE_EQ(v.fps, c.fps) << c.json;
    }
    EXPECT_FALSE(detail::parse_video_props(R"({"streams": []})").known);
    EXPECT_FALSE(detail::parse_video_props("").known);
    const auto v = detail::parse_video_props(R"({"streams": [{"width": 1920, "height": 1080}]})");
    EXPECT_EQ(v.w, 1920);
    EXPECT_EQ(v.h, 1080);
}

TEST(ProbeParsing, DurationTextAndBrokenUtf8) {
    // ffprobe ends its answer with a line break, so surrounding white space has to be accepted.
    EXPECT_DOUBLE_EQ(*detail::parse_duration(" 12.500000\n"), 12.5);
    EXPECT_FALSE(detail::parse_duration("N/A\n"));
    EXPECT_FALSE(detail::parse_duration(""));
    // The literal is split because \xffb would be read as one hex escape. The stray ff goes, the
    // complete two-byte c3 a4 stays, and e2 82 goes because it is a three-byte sequence missing
    // its last byte.
    EXPECT_EQ(detail::drop_invalid_utf8("a\xff"
                                        "b\xc3\xa4\xe2\x82"),
              "ab\xc3\xa4");
    // A broken byte inside a title costs that byte alone; the record and the rest of the title
    // survive.
    const auto s = detail::parse_audio_streams(
        "{\"streams\": [{\"codec_type\": \"audio\", \"tags\": {\"title\": \"Mic\xfe\"}}]}");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].title, "Mic");
}

} // namespace
} // namespace velmora::tools
