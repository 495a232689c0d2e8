// Recordings as screen recorders and capture cards write them: 24 to 144 frames per second and
// a variable rate; H.264, HEVC in 8 and 10 bits, AV1; MP4, MKV, MOV, FLV and MPEG-TS. Each
// must pass the job's checks, give the HUD-corner frames that the analyser reads, and clips of
// the asked moments that every player plays (H.264, 8-bit 4:2:0) and that join with a
// crossfade.
#include "core/export/clip_cut.h"
#include "core/export/join.h"
#include "core/pipeline/hud_pass.h"
#include "core/pipeline/job_checks.h"
#include "core/tools/ffmpeg_runner.h"
#include "core/tools/media_input.h"
#include "media_checks.h"
#include "support/media.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace velmora::exporter {
namespace {

namespace fs = std::filesystem;
using testing::Recording;
using testing::StreamFacts;
using testing::TempDir;

constexpr double SECONDS = 2.0;
constexpr int ANALYSIS_FPS = 8;
constexpr int SCALE = 3;
constexpr double FADE_S = 0.3;

struct Window {
    double start, end;
};
// Both clips span the variable-rate recording's change of rate.
constexpr Window CLIPS[] = {{0.4, 1.4}, {0.7, 1.7}};

struct Format {
    const char* name;
    const char* file;
    Recording recording;
    const char* codec;   // of the recording's picture, as ffprobe names it
    const char* pix_fmt; // likewise
    double fps;          // what the job's probe must read: the average for a variable rate
};

Recording rec(int fps, std::vector<std::string> video = testing::h264_encode(),
              std::string audio = "aac") {
    return {.seconds = SECONDS,
            .fps = fps,
            .video = std::move(video),
            .audio_codec = audio,
            .variable_rate = false};
}

Recording variable_rate() {
    Recording r = rec(60);
    r.variable_rate = true;
    return r;
}

std::string name_of(const ::testing::TestParamInfo<Format>& info) {
    return info.param.name;
}

std::ostream& operator<<(std::ostream& os, const Format& f) {
    return os << f.name;
}

// The one stream of `type` among a file's streams.
StreamFacts only(const std::vector<StreamFacts>& streams, const std::string& type) {
    std::vector<StreamFacts> found;
    for (const auto& s : streams) {
        if (s.type == type) {
            found.push_back(s);
        }
    }
    EXPECT_EQ(found.size(), 1u) << type << " streams";
    return found.empty() ? StreamFacts{} : found.front();
}

class RecordingFormat : public ::testing::TestWithParam<Format> {
protected:
    TempDir dir_{"velmora-formats"};
};

TEST_P(RecordingFormat, IsCheckedCroppedCutAndJoined) {
    const Format& f = GetParam();
    const fs::path ffmpeg = testing::ffmpeg_path();
    const fs::path ffprobe = testing::ffprobe_path();
    const fs::path recording = testing::make_recording(dir_ / f.file, f.recording);
    {
        const StreamFacts v = only(testing::stream_facts(recording), "video");
        ASSERT_EQ(v.codec, f.codec) << "the fixture is not what it claims";
        ASSERT_EQ(v.pix_fmt, f.pix_fmt) << "the fixture is not what it claims";
    }

    // The job's checks take it, with its size and frame rate.
    const pipeline::RecordingFacts facts = pipeline::probe_recording(ffprobe, recording);
    std::vector<std::string> warnings;
    EXPECT_NO_THROW(warnings = pipeline::check_recording(facts, f.file));
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(facts.video.w, 1920);
    EXPECT_EQ(facts.video.h, 1080);
    EXPECT_NEAR(facts.video.fps, f.fps, 0.01 * f.fps);
    ASSERT_TRUE(facts.duration.has_value());
    EXPECT_NEAR(*facts.duration, SECONDS, 0.1);
    EXPECT_EQ(facts.audio.size(), 1u);

    // The HUD corner at the analysis rate, whatever the recording's rate, as the job reads it.
    tools::HudCropPass pass;
    pass.analysis_fps = ANALYSIS_FPS;
    pass.scale = SCALE;
    pass.recording_height = facts.video.h;
    pass.recording_fps = facts.video.fps;
    const auto corner = pipeline::open_hud_pass(ffmpeg, recording, pass, *facts.duration);
    int corner_frames = 0;
    for (cv::Mat frame; corner->read(frame);) {
        ++corner_frames;
    }
    EXPECT_NEAR(corner_frames, SECONDS * ANALYSIS_FPS, 1.0);

    // Clips cut as the job cuts them for a crossfade: H.264 in 8-bit 4:2:0 whatever the
    // source, the asked moments of the recording with their sound.
    const double frame = 1.0 / f.recording.fps;
    const double slack = frame + 0.03; // a frame either way, and the clock's reading
    std::vector<fs::path> clips;
    for (const Window& w : CLIPS) {
        const double length = w.end - w.start;
        SCOPED_TRACE("clip from " + std::to_string(w.start) + " s");
        clips.push_back(dir_ / ("clip " + std::to_string(clips.size() + 1) + ".mp4"));
        cut_clip(ffmpeg, recording, w.start, w.end, clips.back(), "1", std::vector<int>{0},
                 crossfade_key_frames(length, FADE_S));
        const auto streams = testing::stream_facts(clips.back());
        const StreamFacts v = only(streams, "video");
        EXPECT_EQ(v.codec, "h264");
        EXPECT_EQ(v.pix_fmt, "yuv420p");
        EXPECT_EQ(v.profile, "High");
        EXPECT_EQ(v.width, 1920);
        EXPECT_EQ(v.height, 1080);
        EXPECT_NEAR(v.duration, length, slack);
        EXPECT_NEAR(only(streams, "audio").duration, length, 0.05);
        const std::vector<double> clock = testing::read_clock(clips.back());
        ASSERT_FALSE(clock.empty());
        EXPECT_NEAR(clock.front(), w.start, slack);
        EXPECT_NEAR(clock.back(), w.end - frame, slack);
    }

    const fs::path highlights = dir_ / "highlights.mp4";
    build_highlights_crossfade(ffmpeg, ffprobe, clips, highlights, FADE_S);
    const double joined = 2 * (CLIPS[0].end - CLIPS[0].start) - FADE_S;
    const auto streams = testing::stream_facts(highlights);
    const StreamFacts v = only(streams, "video");
    EXPECT_EQ(v.codec, "h264");
    EXPECT_EQ(v.pix_fmt, "yuv420p");
    EXPECT_EQ(v.profile, "High");
    EXPECT_NEAR(v.duration, joined, slack);
    EXPECT_NEAR(only(streams, "audio").duration, joined, 0.05);
    EXPECT_EQ(testing::decode_errors(highlights), "");
    const std::vector<double> clock = testing::read_clock(highlights);
    ASSERT_FALSE(clock.empty());
    EXPECT_NEAR(clock.front(), CLIPS[0].start, slack);
    EXPECT_NEAR(clock.back(), CLIPS[1].end - frame, slack);
}

// H.264 in MP4, as most recorders write it, at the rates they offer.
INSTANTIATE_TEST_SUITE_P(
    FrameRates, RecordingFormat,
    ::testing::Values(Format{"fps24", "rate 24.mp4", rec(24), "h264", "yuv420p", 24.0},
                      Format{"fps30", "rate 30.mp4", rec(30), "h264", "yuv420p", 30.0},
                      Format{"fps60", "rate 60.mp4", rec(60), "h264", "yuv420p", 60.0},
                      Format{"fps144", "rate 144.mp4", rec(144), "h264", "yuv420p", 144.0},
                      // 60, 20 and 60 frames per second: 80 frames in 2 s.
                      Format{"variable", "variable rate.mp4", variable_rate(), "h264", "yuv420p",
                             40.0}),
    name_of);

// The other codecs in MP4, at a low rate: the codec is what is tested.
INSTANTIATE_TEST_SUITE_P(
    Codecs, RecordingFormat,
    ::testing::Values(
        Format{"hevc", "hevc.mp4", rec(10, testing::hevc_encode(false)), "hevc", "yuv420p", 10.0},
        Format{"hevc10bit", "hevc 10 bit.mp4", rec(10, testing::hevc_encode(true)), "hevc",
               "yuv420p10le", 10.0},
        Format{"av1", "av1.mp4", rec(10, testing::av1_encode()), "av1", "yuv420p", 10.0}),
    name_of);

// The other containers with the sound recorders put in them; MPEG-TS also with the 4-byte time
// codes of .m2ts, and with HEVC as capture cards write it; HEVC 10-bit in MKV as a game
// recorder writes it.
INSTANTIATE_TEST_SUITE_P(
    Containers, RecordingFormat,
    ::testing::Values(Format{"mkv", "session.mkv", rec(10, testing::h264_encode(), "libopus"),
                             "h264", "yuv420p", 10.0},
                      Format{"mov", "session.mov", rec(10, testing::h264_encode(), "pcm_s16le"),
                             "h264", "yuv420p", 10.0},
                      Format{"flv", "session.flv", rec(10), "h264", "yuv420p", 10.0},
                      Format{"ts", "session.ts", rec(10), "h264", "yuv420p", 10.0},
                      Format{"m2ts", "session.m2ts", rec(10, testing::h264_encode(), "ac3"), "h264",
                             "yuv420p", 10.0},
                      Format{"hevc_ts", "hevc.ts", rec(10, testing::hevc_encode(false)), "hevc",
                             "yuv420p", 10.0},
                      Format{"hevc10bit_mkv", "hevc 10 bit.mkv",
                             rec(10, testing::hevc_encode(true)), "hevc", "yuv420p10le", 10.0}),
    name_of);

TEST(SeeksToAnyFrame, ToldByTheTransportStreamsSyncBytes) {
    TempDir dir("velmora-formats");
    const auto file = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    const auto packets = [](std::size_t size, std::size_t sync_at, int count) {
        std::string s(size * count, '\0');
        for (int k = 0; k < count; ++k) {
            s[k * size + sync_at] = '\x47';
        }
        return s;
    };
    std::string missing_sync = packets(188, 0, 5);
    missing_sync[3 * 188] = 'G' + 1;
    const fs::path misnamed = dir / "e.ts";
    fs::rename(testing::make_test_video(dir / "e.mp4", {.seconds = 0.5, .audio_titles = {}}),
               misnamed);
    const struct {
        const char* name;
        fs::path path;
        bool any_frame;
    } cases[] = {
        {"188-byte packets", file("a.mp4", packets(188, 0, 5)), true},
        {"192-byte packets", file("b.bin", packets(192, 4, 5)), true},
        {"a transport stream cut short", file("c.ts", packets(188, 0, 4)), false},
        {"a sync byte missing", file("d.ts", missing_sync), false},
        {"an MP4 named .ts", misnamed, false},
        {"no file", dir / "missing.ts", false},
        // A session list answers for its first file.
        {"a session of transport streams",
         file("s1.ffconcat", "ffconcat version 1.0\n" + tools::concat_list_entry(dir / "a.mp4") +
                                 tools::concat_list_entry(misnamed)),
         true},
        {"a session of MP4 files",
         file("s2.ffconcat", "ffconcat version 1.0\n" + tools::concat_list_entry(misnamed)), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tools::seeks_to_any_frame(c.path), c.any_frame) << c.name;
    }
}

TEST(CutClipArgs, ASeekLeadIsDecodedAndDropped) {
    using Args = std::vector<std::string>;
    const auto times = [](const Args& a) {
        Args t;
        for (std::size_t i = 0; i + 1 < a.size(); ++i) {
            if (a[i] == "-ss" || a[i] == "-to" || a[i] == "-t" || a[i] == "-i") {
                t.insert(t.end(), {a[i], a[i + 1]});
            }
        }
        return t;
    };
    const struct {
        double start, end, lead;
        Args expected;
    } cases[] = {
        {65.0, 75.0, 10.0, {"-ss", "55.000", "-to", "75.000", "-i", "/r.ts", "-ss", "10.000"}},
        // Not before the recording's start.
        {4.25, 9.0, 10.0, {"-ss", "0.000", "-to", "9.000", "-i", "/r.ts", "-ss", "4.250"}},
        // A clip from the start needs no lead, nor does a recording that seeks by key frames.
        {0.0, 3.0, 10.0, {"-ss", "0.000", "-to", "3.000", "-i", "/r.ts"}},
        {65.0, 75.0, 0.0, {"-ss", "65.000", "-to", "75.000", "-i", "/r.ts"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(times(cut_clip_args("ffmpeg", "/r.ts", c.start, c.end, "/c.mp4", "1",
                                      std::vector<int>{0}, {}, c.lead)),
                  c.expected)
            << c.start;
    }
    // Silence for a recording without sound is as long as what is read of the recording, lead
    // included, and loses the same lead.
    EXPECT_EQ(times(cut_clip_args("ffmpeg", "/r.ts", 65.0, 75.0, "/c.mp4", "1", std::vector<int>{},
                                  {}, 10.0)),
              (Args{"-ss", "55.000", "-to", "75.000", "-i", "/r.ts", "-t", "20.000", "-i",
                    "anullsrc=channel_layout=stereo:sample_rate=48000", "-ss", "10.000"}));
}

} // namespace
} // namespace velmora::exporter
