// A recording without sound: its picture is analysed as any other, and every file the job
// delivers carries a silent track, so that the crossfades, the intro and the whole-match cuts
// work as they do with sound.
#include "core/model/messages.h"
#include "core/model/utf8_path.h"
#include "core/pipeline/job.h"
#include "core/tools/probe.h"
#include "core/tools/process.h"
#include "short_session_job.h"
#include "support/media.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;

using testing::probe_streams;
using testing::streams_of;

double duration_of(const json& stream) {
    return std::stod(stream.value("duration", "0"));
}

TEST(SilentRecording, IsAnalysedAndEveryDeliveredFileGetsASilentTrack) {
    TempDir dir("velmora-e2e-silent");
    const fs::path with_sound = dir / "session.mp4";
    const fs::path truth_file = dir / "truth.json";
    testing::render_short_session(with_sound, truth_file);
    const fs::path recording = dir / "silent session.mp4";
    testing::run_ffmpeg(
        {"-i", with_sound.string(), "-map", "0:v", "-c", "copy", recording.string()});
    ASSERT_TRUE(streams_of(probe_streams(recording), "audio").empty()) << "the fixture has sound";
    // An intro with sound of another rate and layout: it is fitted to the silent highlights.
    const fs::path intro = testing::make_test_video(
        dir / "intro.mp4", {.seconds = 1.0, .width = 640, .height = 360, .audio_titles = {"Logo"}});

    pipeline::JobParams p = testing::short_session_job(recording, dir / "out");
    p.intro_video = to_utf8(intro);
    p.make_match_cut = true;
    std::vector<std::string> log;
    const pipeline::JobResult result =
        pipeline::export_all(p, [&](const std::string& line) { log.push_back(line); }, {});

    const std::string warning = model::message(model::Msg::silent_recording, {to_utf8(recording)});
    EXPECT_EQ(std::count(log.begin(), log.end(), warning), 1);
    EXPECT_EQ(std::count(result.warnings.begin(), result.warnings.end(), warning), 1);

    const double n = static_cast<double>(testing::expect_truth_goals(result, truth_file));

    // The highlights and the match's own (this short match has no half time long enough to be
    // told from a pause, so no whole-match cut: the join tests cover the halves' join).
    std::vector<fs::path> videos;
    for (const auto& f : result.delivered) {
        if (f.extension() == ".mp4") {
            videos.push_back(f);
        }
    }
    std::sort(videos.begin(), videos.end());
    EXPECT_EQ(videos, (std::vector<fs::path>{dir / "out/highlights.mp4",
                                             dir / "out/highlights_match_001.mp4"}));
    for (const auto& file : videos) {
        SCOPED_TRACE(file.filename().string());
        const json probed = probe_streams(file);
        const json video = streams_of(probed, "video");
        const json audio = streams_of(probed, "audio");
        ASSERT_EQ(video.size(), 1u);
        ASSERT_EQ(audio.size(), 1u);
        EXPECT_EQ(audio[0].value("codec_name", ""), "aac");
        EXPECT_EQ(audio[0].value("channels", 0), 2);
        EXPECT_EQ(audio[0].value("sample_rate", ""), "48000");
        // Sound that ends early or runs on would push the picture out of step in a player.
        EXPECT_NEAR(duration_of(audio[0]), duration_of(video[0]), 0.3);
    }
    // The intro, then the clips less the fades. Fitting the intro to the highlights' frame rate
    // adds up to half a second, with sound as without.
    EXPECT_NEAR(tools::ffprobe_duration_seconds(testing::ffprobe_path(), dir / "out/highlights.mp4")
                    .value_or(0),
                1.0 + n * (testing::SHORT_SESSION_PRE_S + testing::SHORT_SESSION_POST_S) -
                    (n - 1) * testing::SHORT_SESSION_FADE_S,
                0.6);
}

} // namespace
} // namespace velmora
