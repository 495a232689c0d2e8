// The audio-mode tokens and the exact cut command line, as data.
#include "core/export/audio_mode.h"
#include "core/export/clip_cut.h"

#include <gtest/gtest.h>

namespace velmora::exporter {
namespace {

using Args = std::vector<std::string>;

// These paths are compared as text; the tests here start no process.
const std::filesystem::path FFMPEG = "/opt/ff/ffmpeg";
const std::filesystem::path REC = "/rec/session.mkv";
const std::filesystem::path OUT = "/run/clips/m01_clip_001_MY_00-10.mp4";

// Builds the expected command for a cut from 1 to 3 seconds, with the audio options between the
// video mapping and the video encoder. The order matters, because the tests compare whole lists.
Args with_audio(const Args& audio) {
    // -ss and -to stand before -i, so ffmpeg applies them to the recording as input options.
    Args a{"/opt/ff/ffmpeg",   "-y",   "-ss",  "1.000", "-to", "3.000", "-i",
           "/rec/session.mkv", "-map", "0:v:0"};
    a.insert(a.end(), audio.begin(), audio.end());
    a.insert(a.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt",
                       "yuv420p", "-movflags", "+faststart", OUT.string()});
    return a;
}

// A cut from 1 s to 3 s of a recording without sound: two seconds of silence as a second input.
Args silent() {
    // Input 1 is the generated silence; the recording stays input 0 and still supplies the
    // picture.
    Args a = with_audio({"-map", "1:a:0", "-c:a", "aac", "-b:a", "192k"});
    // anullsrc runs without end by itself, so -t limits it to the length of the cut, 3 - 1 = 2
    // seconds.
    const Args source{"-f",    "lavfi", "-t",
                      "2.000", "-i",    "anullsrc=channel_layout=stereo:sample_rate=48000"};
    // Index 8 is the place right after the recording's path and has to move if the options before
    // it change.
    a.insert(a.begin() + 8, source.begin(), source.end()); // after the recording's input
    return a;
}

// Counts from 0 as ffmpeg does, while the tokens count from 1: token "2" expects one(1).
Args one(int pos) {
    return {"-map", "0:a:" + std::to_string(pos), "-c:a", "aac", "-b:a", "192k"};
}

// The graph has to end in [aout], the label that -map picks up.
Args mix(const std::string& graph) {
    return {"-filter_complex", graph, "-map", "[aout]", "-c:a", "aac", "-b:a", "192k"};
}

// The positions are the recording's audio streams; the audio part is what with_audio() wraps into
// the full command.
struct TokenCase {
    std::string token;
    std::vector<int> positions;
    Args audio;
};

TEST(AudioMode, TokensChooseStreamOrMix) {
    const std::vector<int> two{0, 1};
    const std::vector<int> three{0, 1, 2};
    // A mix takes its numbers in the order written and drops repeats, unusable parts and missing
    // streams. Two or more left give an amix graph, one is mapped directly, and none falls back to
    // the first stream. 4294967298 is 2^32 + 2, which would turn into 2 if cut to 32 bits, and
    // 2147483648 is one more than a 32-bit int can hold.
    const TokenCase cases[] = {
        {"1", two, one(0)},
        {"0", two, one(0)},
        {"2", two, one(1)},
        {"3", two, one(0)}, // missing stream: the first one
        {"99999999999999999999", two, one(0)},
        {"4294967298", two, one(0)}, // must not wrap around to stream 2
        {"2147483648", two, one(0)},
        {"mix_2_4294967298", two, one(1)}, // the one real stream of the mix
        {"", two, one(0)},
        {"abc", two, one(0)},
        {" 2", two, one(0)}, // not digits only
        {"MIX_1_2", two, one(0)},
        {"mix_1_2", two,
         mix("[0:a:0][0:a:1]amix=inputs=2:duration=first:dropout_transition=0[aout]")},
        {"mix_2_1", two,
         mix("[0:a:1][0:a:0]amix=inputs=2:duration=first:dropout_transition=0[aout]")},
        {"mix_2_2", two, one(1)}, // the repeat goes, one stream is left: no mix
        {"mix_2_1_2", two,
         mix("[0:a:1][0:a:0]amix=inputs=2:duration=first:dropout_transition=0[aout]")},
        {"mix_1_5", two, one(0)},
        {"mix_x_2", two, one(1)},
        {"mix_", two, one(0)},
        {"mix_0_1", two, one(0)}, // "0" counts as "1": one stream twice
        {"mix_1_2_3", three,
         mix("[0:a:0][0:a:1][0:a:2]amix=inputs=3:duration=first:dropout_transition=0[aout]")},
        {"mix_all", {0}, one(0)},
        {"mix_all", three,
         mix("[0:a:0][0:a:1][0:a:2]amix=inputs=3:duration=first:dropout_transition=0[aout]")},
    };
    for (const auto& c : cases) {
        // The stream count is part of the trace because "mix_all" occurs twice with different
        // recordings.
        SCOPED_TRACE("token \"" + c.token + "\" with " + std::to_string(c.positions.size()) +
                     " streams");
        EXPECT_EQ(cut_clip_args(FFMPEG, REC, 1.0, 3.0, OUT, c.token, c.positions),
                  with_audio(c.audio));
    }
}

TEST(AudioMode, WithoutAudioStreamsEveryTokenGetsSilence) {
    for (const char* token : {"1", "2", "mix_1_2", "mix_all"}) {
        SCOPED_TRACE(token);
        EXPECT_EQ(cut_clip_args(FFMPEG, REC, 1.0, 3.0, OUT, token, std::vector<int>{}), silent());
        // Leaving out the stream list has to mean the same as passing an empty one.
        EXPECT_EQ(cut_clip_args(FFMPEG, REC, 1.0, 3.0, OUT, token), silent());
        EXPECT_EQ(select_audio(token, {}), AudioSelection{});
        // The silent track is not part of the audio arguments: these stay empty, and
        // cut_clip_args() adds the second input and its mapping.
        EXPECT_TRUE(audio_args(token, {}).empty());
    }
}

TEST(CutClipArgs, GoalExampleCommandLine) {
    // Written out in full instead of through with_audio(), so a mistake in that helper cannot hide
    // here.
    const Args expected{"/opt/ff/ffmpeg",
                        "-y",
                        "-ss",
                        "112.000",
                        "-to",
                        "124.000",
                        "-i",
                        "/rec/session.mkv",
                        "-map",
                        "0:v:0",
                        "-map",
                        "0:a:1",
                        "-c:a",
                        "aac",
                        "-b:a",
                        "192k",
                        "-c:v",
                        "libx264",
                        "-preset",
                        "veryfast",
                        "-crf",
                        "18",
                        "-pix_fmt",
                        "yuv420p",
                        "-movflags",
                        "+faststart",
                        OUT.string()};
    // A goal at 120 s with 8 s before and 4 s after gives 112 to 124, and token "2" picks the
    // second audio stream, 0:a:1.
    EXPECT_EQ(
        cut_clip_args(FFMPEG, REC, 120.0 - 8.0, 120.0 + 4.0, OUT, "2", std::vector<int>{0, 1}),
        expected);
}

TEST(CutClipArgs, TimesAreClampedAndWrittenWithThreeDecimals) {
    struct Case {
        double start, end;
        std::string ss, to;
    };
    // A negative start becomes 0 while the end stays. An end at or before the start is moved to
    // 0.01 s after it, so 12.5 to 3 becomes 12.500 to 12.510.
    const Case cases[] = {
        {-6.0, 4.0, "0.000", "4.000"},       // before the recording: from 0
        {12.5, 12.5, "12.500", "12.510"},    // empty span: 0.01 s
        {12.5, 3.0, "12.500", "12.510"},     // end before start
        {1.23456, 7.8916, "1.235", "7.892"}, // rounded, never a comma
        {3599.9999, 4000.0, "3600.000", "4000.000"},
    };
    for (const auto& c : cases) {
        const Args a = cut_clip_args(FFMPEG, REC, c.start, c.end, OUT, "1", std::vector<int>{0});
        // Items 3 and 5 are the values that follow -ss and -to.
        EXPECT_EQ(a[3], c.ss) << c.start;
        EXPECT_EQ(a[5], c.to) << c.end;
    }
}

} // namespace
} // namespace velmora::exporter
