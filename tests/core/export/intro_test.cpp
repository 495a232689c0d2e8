// The intro in front of the highlights, and the intro alone: command lines as data, then
// real joins whose parts must agree in picture size, frame rate and audio format.
#include "core/export/intro.h"

#include "core/export/join.h"
#include "core/model/error.h"
#include "media_checks.h"
#include "support/media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

namespace velmora::exporter {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Sets known along with the numbers, since a default VideoProps, as OptionalParts passes it,
// stands for a main video nothing was learned about and gets neither a filter nor a rate.
tools::VideoProps props(int w, int h, double fps) {
    tools::VideoProps v;
    v.known = true;
    v.w = w;
    v.h = h;
    v.fps = fps;
    return v;
}

// Compares the whole command in order, because ffmpeg applies options to the next file named: "-f
// lavfi" has to stand directly before the silent source, and the encoding options between the last
// input and the output path.
TEST(IntroNormArgs, SilentIntroBeforeFullHd60) {
    // The silent source has no end of its own, so -shortest is what stops the encode when the
    // intro's picture ends. The filter shrinks or enlarges to fit without distortion and then
    // centres the result: a 640x480 intro would become 1440x1080 with bars of (1920-1440)/2 = 240
    // pixels on each side.
    const std::vector<std::string> expected{
        "/ff/ffmpeg",
        "-y",
        "-i",
        "/v/intro.mov",
        "-f",
        "lavfi",
        "-i",
        "anullsrc=channel_layout=stereo:sample_rate=48000",
        "-shortest",
        "-vf",
        "scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2",
        "-r",
        "60.000",
        "-c:v",
        "libx264",
        "-preset",
        "veryfast",
        "-crf",
        "18",
        "-pix_fmt",
        "yuv420p",
        "-bf",
        "0",
        "-c:a",
        "aac",
        "-b:a",
        "192k",
        "-ar",
        "48000",
        "-ac",
        "2",
        "-video_track_timescale",
        "15360",
        "-movflags",
        "+faststart",
        "/run/_intro_norm.mp4"};
    // The false says that the intro has no sound, which brings in the silent second input. The
    // StreamFormat values reappear in the expected list as -video_track_timescale, -ar and -ac; at
    // 60 frames per second a timescale of 15360 gives a whole 256 ticks per frame.
    EXPECT_EQ(detail::intro_norm_args("/ff/ffmpeg", "/v/intro.mov", props(1920, 1080, 60.0), false,
                                      detail::StreamFormat{15360, 48000, 2},
                                      "/run/_intro_norm.mp4"),
              expected);
}

// Checks only which arguments are present or absent; their order is pinned by the test above.
TEST(IntroNormArgs, OptionalParts) {
    // Matches whole arguments, not parts of them, so looking for "-r" is not satisfied by "-ar".
    const auto has = [](const std::vector<std::string>& a, const std::string& x) {
        return std::find(a.begin(), a.end(), x) != a.end();
    };
    // NTSC rate with three decimals; an intro with sound gets no silent source.
    auto a = detail::intro_norm_args("ff", "/i.mp4", props(1280, 720, 30000.0 / 1001.0), true,
                                     detail::StreamFormat{}, "/o.mp4");
    // 30000/1001 is 29.97003, which three decimals turn into "29.970".
    EXPECT_TRUE(has(a, "29.970"));
    EXPECT_FALSE(has(a, "lavfi"));
    // A default StreamFormat means the main video's format is unknown, so the options that would
    // copy it are left out instead of being passed with empty values.
    EXPECT_FALSE(has(a, "-ar"));
    EXPECT_FALSE(has(a, "-video_track_timescale"));
    // Nothing known about the main video: no filter, no rate.
    a = detail::intro_norm_args("ff", "/i.mp4", tools::VideoProps{}, true, detail::StreamFormat{},
                                "/o.mp4");
    EXPECT_FALSE(has(a, "-vf"));
    EXPECT_FALSE(has(a, "-r"));
}

TEST(IntroArgs, CopiesAndTheReencodeOfTheIntroAlone) {
    using Args = std::vector<std::string>;
    // Each row holds a built command and the one expected; the name is printed on a mismatch,
    // since all rows share one EXPECT_EQ. The even-size filter rounds down: a width of 161 gives
    // trunc(80.5)*2 = 160, as 4:2:0 H.264 needs even sides.
    const struct {
        const char* name;
        Args args;
        Args expected;
    } cases[] = {
        {"highlights copied for the join",
         detail::main_copy_args("/ff/ffmpeg", "/run/_highlights_body.mp4", "/run/_main_norm.mp4"),
         {"/ff/ffmpeg", "-y", "-i", "/run/_highlights_body.mp4", "-c", "copy", "-movflags",
          "+faststart", "/run/_main_norm.mp4"}},
        // libx264's default quality: this intro is joined to no clip.
        {"intro alone re-encoded to even size",
         detail::intro_reencode_args("/ff/ffmpeg", "/v/intro.mov", "/run/highlights.mp4"),
         {"/ff/ffmpeg", "-y", "-i", "/v/intro.mov", "-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2",
          "-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-pix_fmt", "yuv420p", "-c:a",
          "aac", "-b:a", "192k", "/run/highlights.mp4"}},
        {"intro alone copied",
         detail::copy_args("/ff/ffmpeg", "/v/intro.mov", "/run/highlights.mp4"),
         {"/ff/ffmpeg", "-y", "-i", "/v/intro.mov", "-c", "copy", "/run/highlights.mp4"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.args, c.expected) << c.name;
    }
}

// The first audio stream wins, here 44100 Hz with 2 channels over the later 48000 Hz with 6. The
// timescale comes from the video stream even though an audio stream with its own time base is
// listed before it.
TEST(StreamFormat, ParsedFromProbeOutput) {
    EXPECT_EQ(detail::parse_stream_format(R"({"streams":[
                  {"codec_type":"audio","time_base":"1/44100","sample_rate":"44100","channels":2},
                  {"codec_type":"video","time_base":"1/30000"},
                  {"codec_type":"audio","sample_rate":"48000","channels":6}]})"),
              (detail::StreamFormat{30000, 44100, 2}));
    // A time base of 2/25 is not one over a whole number, so it gives no usable timescale and the
    // field keeps its default.
    EXPECT_EQ(
        detail::parse_stream_format(R"({"streams":[{"codec_type":"video","time_base":"2/25"}]})"),
        detail::StreamFormat{});
    // Unreadable probe output gives the default format instead of an exception, which leads to a
    // command without the optional parts.
    EXPECT_EQ(detail::parse_stream_format("not json"), detail::StreamFormat{});
}

// Gives each test its own temporary folder, with the inputs and outputs of a run in a subfolder.
class IntroMedia : public ::testing::Test {
protected:
    // Must stay declared before run_, whose initialiser uses it: members are initialised in
    // declaration order.
    TempDir dir_{"velmora-intro"};
    // Spaces, single quotes and non-ASCII letters are deliberate: the path has to survive both the
    // command line and ffmpeg's concat list, where a single quote is a special character.
    fs::path run_ = dir_ / "Lauf 'Tom' ÄÖü ñ";

    void SetUp() override { fs::create_directories(run_); }

    // Holds after success and after failure alike, so tests call it last, when the exported
    // function has returned or thrown.
    void expect_no_temp_files() const {
        EXPECT_FALSE(fs::exists(run_ / INTRO_NORM_NAME));
        EXPECT_FALSE(fs::exists(run_ / MAIN_NORM_NAME));
        EXPECT_FALSE(fs::exists(run_ / "_concat_list.txt"));
    }
};

TEST_F(IntroMedia, SilentHdIntroBeforeFullHd60Highlights) {
    const fs::path intro = dir_ / "intro.mp4";
    // Without audio_titles the clip gets no sound track, which makes this the silent intro.
    testing::make_test_video(
        intro, {.seconds = 1, .width = 1280, .height = 720, .fps = 25, .colour = "white"});
    const fs::path body = testing::make_test_video(
        run_ / "_highlights_body.mp4",
        {.seconds = 1.0, .width = 1920, .height = 1080, .fps = 60, .audio_titles = {"Game"}});
    const fs::path out = run_ / "highlights.mp4";

    prepend_intro_to_video(testing::ffmpeg_path(), testing::ffprobe_path(), intro, body, out);

    const auto main_facts = testing::stream_facts(body);
    const auto facts = testing::stream_facts(out);
    // An assertion that stops the test, because the checks below index both streams: 0 is the
    // picture, 1 the sound.
    ASSERT_EQ(facts.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(facts[i].type, main_facts[i].type);
        EXPECT_EQ(facts[i].width, main_facts[i].width);
        EXPECT_EQ(facts[i].height, main_facts[i].height);
        EXPECT_EQ(facts[i].channels, main_facts[i].channels);
        EXPECT_EQ(facts[i].sample_rate, main_facts[i].sample_rate);
    }
    EXPECT_NEAR(testing::container_duration(out), 2.0, 0.1);
    EXPECT_NEAR(facts[1].duration, facts[0].duration,
                0.1); // the silence lasts as long as the intro
    EXPECT_EQ(testing::decode_errors(out), "");
    // Both parts run at 60 frames per second; the joint may add a gap shorter than a frame
    // (the join follows the intro's container length, which its audio makes a little longer).
    const auto times = testing::video_frame_times(out);
    // One second of each part at 60 frames per second gives 60 + 60 frames. An intro left at its
    // own 25 would give about 85.
    ASSERT_EQ(times.size(), 120u);
    int joints = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        const double step = times[i] - times[i - 1];
        // A regular step is about 16.7 ms; a deviation of up to 1 ms is put down to rounded time
        // stamps and not counted as a joint.
        if (std::abs(step - 1.0 / 60) > 0.001) {
            ++joints;
            EXPECT_LT(step, 2.0 / 60) << "at frame " << i;
        }
    }
    EXPECT_LE(joints, 1);
    // Intro first: silent and white, then the highlights' tone.
    EXPECT_LT(testing::peak_level_db(out, 0.0, 0.9), -80.0);
    // The window runs from 1.1 to 1.9 s, clear of both the joint at 1.0 and the end at 2.0.
    EXPECT_GT(testing::peak_level_db(out, 1.1, 0.8), -30.0);
    const auto frame = testing::grey_frame(out, 0.3);
    ASSERT_EQ(frame.size(), 1920u * 1080u);
    // One byte per pixel, row by row: row 540, column 960 is the middle of the picture.
    EXPECT_GT(frame[540 * 1920 + 960], 230);
    expect_no_temp_files();
}

// The intro differs from the main part in shape, frame rate, sample rate, channel count and tone,
// so a property that is not converted shows up in one of the checks below.
TEST_F(IntroMedia, FourThreeIntroWithOtherSoundBeforeNtscRateIsFittedInEveryWay) {
    const fs::path intro = dir_ / "intro 4x3.mp4";
    testing::make_test_video(intro, {.seconds = 1,
                                     .width = 240,
                                     .height = 180,
                                     .fps = 25,
                                     .colour = "white",
                                     .audio_titles = {""},
                                     .tone_hz = 1000,
                                     .audio_rate = 44100,
                                     .audio_channels = 1});
    const fs::path body = run_ / "_highlights_body.mp4";
    testing::make_test_video(
        body,
        {.seconds = 2, .exact_rate = "30000/1001", .audio_titles = {""}, .audio_channels = 2});
    const fs::path out = run_ / "highlights.mp4";

    prepend_intro_to_video(testing::ffmpeg_path(), testing::ffprobe_path(), intro, body, out);

    const auto facts = testing::stream_facts(out);
    ASSERT_EQ(facts.size(), 2u);
    EXPECT_EQ(facts[0].width, 320);
    EXPECT_EQ(facts[0].height, 180);
    EXPECT_EQ(facts[0].frame_rate, "30000/1001");
    // The parts share the time base: without that the main part would play at 2.5 times
    // its length, since the join does not convert time stamps.
    EXPECT_NEAR(facts[0].duration, 1.0 + 2.0, 0.1);
    const auto times = testing::video_frame_times(out);
    // About 30 frames of intro and 60 of the main part make 90; the bound tolerates a frame or two
    // lost at the edges.
    ASSERT_GE(times.size(), 88u);
    double longest_step = 0.0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        longest_step = std::max(longest_step, times[i] - times[i - 1]);
    }
    // Two frame periods are about 66.7 ms, so a gap as wide as one missing frame fails, at the
    // joint as well as inside a part.
    EXPECT_LT(longest_step, 2 * 1001.0 / 30000);
    // A join by copy keeps the first part's audio header; the intro must carry the main's.
    EXPECT_EQ(facts[1].sample_rate, 48000);
    EXPECT_EQ(facts[1].channels, 2);
    EXPECT_NEAR(facts[1].duration, facts[0].duration, 0.15);
    EXPECT_EQ(testing::decode_errors(out), "");
    EXPECT_GT(testing::tone_level_db(out, 0, 1000, 0.0, 0.8), -30.0);
    // The two parts carry different tones, 1000 Hz and 440 Hz, which proves their order. This
    // window, 1.4 to 2.4 s, lies wholly in the main part, which runs from 1 to 3 s.
    EXPECT_GT(testing::tone_level_db(out, 0, 440, 1.4, 1.0), -30.0);
    const auto frame = testing::grey_frame(out, 0.3);
    ASSERT_EQ(frame.size(), 320u * 180u);
    // Reads the middle row. The 240 pixel wide intro sits in 320, leaving bars of 40 on each side,
    // columns 0 to 39 and 280 to 319, so 10 and 310 fall in the bars.
    const auto at = [&](int x) { return static_cast<int>(frame[90 * 320 + x]); };
    EXPECT_LT(at(10), 40);   // black bar left
    EXPECT_GT(at(160), 200); // the white intro
    EXPECT_LT(at(310), 40);  // black bar right
    expect_no_temp_files();
}

TEST_F(IntroMedia, FailedPrependRemovesItsTemporaryFiles) {
    const fs::path intro =
        testing::make_test_video(dir_ / "intro.mp4", {.seconds = 1.0, .audio_titles = {"x"}});
    const fs::path corrupt = run_ / "_highlights_body.mp4";
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are on disk
    // before ffmpeg opens the file.
    std::ofstream(corrupt, std::ios::binary) << std::string(4096, '\x21');
    try {
        prepend_intro_to_video(testing::ffmpeg_path(), testing::ffprobe_path(), intro, corrupt,
                               run_ / "highlights.mp4");
        // Records the failure without leaving the test, so the check for leftover files still
        // runs.
        ADD_FAILURE() << "no error";
    } catch (const ProcessError& e) {
        // The error has to carry ffmpeg's own failing status; an exception of another type would
        // leave the try block uncaught and fail the test too.
        EXPECT_NE(e.exit_status(), 0);
    }
    expect_no_temp_files();
}

TEST_F(IntroMedia, ReportsRisingProgressToTheEnd) {
    const fs::path intro =
        testing::make_test_video(dir_ / "intro.mp4", {.seconds = 1.0, .audio_titles = {"x"}});
    const fs::path body =
        testing::make_test_video(run_ / "_highlights_body.mp4", {.audio_titles = {"Game"}});
    // FFV1 cannot go into MP4 by copy: the re-encode starts over, the progress does not.
    const fs::path odd = dir_ / "intro.mkv";
    testing::make_test_video(odd,
                             {.seconds = 1, .width = 160, .height = 90, .video = {"-c:v", "ffv1"}});
    testing::expect_steady_progress({
        {"intro in front",
         [&](const ProgressFn& p) {
             prepend_intro_to_video(testing::ffmpeg_path(), testing::ffprobe_path(), intro, body,
                                    run_ / "highlights.mp4", p);
         },
         3},
        // Twice its length: ffmpeg's own fraction of the copy is a half.
        {"intro alone",
         [&](const ProgressFn& p) {
             export_intro_only_video(testing::ffmpeg_path(), intro, run_ / "alone.mp4", p, 2.0);
         },
         2},
        {"intro alone, encoded",
         [&](const ProgressFn& p) {
             // The length given here is the true one, unlike the doubled one above; what is tested
             // is the switch from the failed copy to the encode.
             export_intro_only_video(testing::ffmpeg_path(), odd, run_ / "alone 2.mp4", p, 1.0);
         },
         1},
    });
    expect_no_temp_files();
}

TEST_F(IntroMedia, IntroAloneIsCopiedOrReencodedToEvenSize) {
    const fs::path mp4 =
        testing::make_test_video(dir_ / "intro.mp4", {.seconds = 1.0, .audio_titles = {"x"}});
    const fs::path copied = run_ / "highlights.mp4";
    export_intro_only_video(testing::ffmpeg_path(), mp4, copied);
    EXPECT_EQ(testing::count_streams(copied, "video"), 1);
    EXPECT_EQ(testing::count_streams(copied, "audio"), 1);
    EXPECT_NEAR(testing::container_duration(copied), testing::container_duration(mp4), 0.02);

    // FFV1 cannot go into MP4 by copy, and 161x91 cannot go into H.264 4:2:0 as it is; a
    // 4:4:4 intro must come out as 4:2:0 like every other output, or many players refuse it.
    const fs::path odd = dir_ / "intro odd.mkv";
    testing::make_test_video(odd, {.seconds = 1,
                                   .width = 161,
                                   .height = 91,
                                   .video = {"-c:v", "ffv1", "-pix_fmt", "yuv444p"}});
    // Makes sure the source really is 4:4:4, as otherwise the 4:2:0 check on the result would
    // prove nothing. at() throws if the probe found no stream.
    ASSERT_EQ(testing::stream_facts(odd).at(0).pix_fmt, "yuv444p");
    const fs::path encoded = run_ / "highlights 2.mp4";
    export_intro_only_video(testing::ffmpeg_path(), odd, encoded);
    const auto facts = testing::stream_facts(encoded);
    // The source has no sound, and the intro alone gets no silent track added, unlike an intro
    // placed before highlights.
    ASSERT_EQ(facts.size(), 1u);
    EXPECT_EQ(facts[0].width, 160);
    EXPECT_EQ(facts[0].height, 90);
    EXPECT_EQ(facts[0].pix_fmt, "yuv420p");

    // A missing input must surface as an error to the caller, not be swallowed by the fallback
    // from copying to encoding.
    EXPECT_THROW(export_intro_only_video(testing::ffmpeg_path(), dir_ / "fehlt.mp4",
                                         run_ / "highlights 3.mp4"),
                 ProcessError);
}

} // namespace
} // namespace velmora::exporter
