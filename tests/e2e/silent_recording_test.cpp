// A recording without sound: its picture is analysed as any other, and every file the job
// delivers carries a silent track, so that the crossfades, the intro and the whole-match cuts
// work as they do with sound.
#include "core/model/messages.h"
#include "core/model/utf8_path.h"
#include "core/pipeline/job.h"
#include "core/tools/probe.h"
#include "core/tools/process.h"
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

constexpr int FPS = 6; // the scenario's
constexpr double PRE_S = 3.0;
constexpr double POST_S = 1.0;
constexpr double FADE_S = 0.5;

json streams_of(const fs::path& file, const std::string& type) {
    const auto r = tools::run_capture({to_utf8(testing::ffprobe_path()), "-v", "error",
                                       "-show_streams", "-of", "json", to_utf8(file)},
                                      tools::StderrMode::Null);
    json found = json::array();
    if (r && r->exit_code == 0) {
        for (const auto& s : json::parse(r->output, nullptr, false).value("streams", json())) {
            if (s.value("codec_type", "") == type) {
                found.push_back(s);
            }
        }
    }
    return found;
}

double duration_of(const json& stream) {
    return std::stod(stream.value("duration", "0"));
}

TEST(SilentRecording, IsAnalysedAndEveryDeliveredFileGetsASilentTrack) {
    TempDir dir("velmora-e2e-silent");
    const fs::path with_sound = dir / "session.mp4";
    const fs::path truth_file = dir / "truth.json";
    tools::run_checked({VELMORA_SYNTH_PATH, "--scenario",
                        (testing::source_dir() / "tests/e2e/scenarios/short_session.json").string(),
                        "--out", with_sound.string(), "--truth", truth_file.string(), "--quiet"});
    const fs::path recording = dir / "silent session.mp4";
    testing::run_ffmpeg(
        {"-i", with_sound.string(), "-map", "0:v", "-c", "copy", recording.string()});
    ASSERT_TRUE(streams_of(recording, "audio").empty()) << "the fixture has sound";
    // An intro with sound of another rate and layout: it is fitted to the silent highlights.
    const fs::path intro = testing::make_test_video(
        dir / "intro.mp4", {.seconds = 1.0, .width = 640, .height = 360, .audio_titles = {"Logo"}});

    pipeline::JobParams p;
    p.input_video = to_utf8(recording);
    p.output_dir = to_utf8(dir / "out");
    p.my_pos = "oben";
    p.include_opponent_goals = true;
    p.analysis_fps = FPS;
    p.pre_s = PRE_S;
    p.post_s = POST_S;
    p.fade_s = FADE_S;
    p.intro_video = to_utf8(intro);
    p.make_match_cut = true;
    std::vector<std::string> log;
    const pipeline::JobResult result =
        pipeline::export_all(p, [&](const std::string& line) { log.push_back(line); }, {});

    const std::string warning = model::message(model::Msg::silent_recording, {to_utf8(recording)});
    EXPECT_EQ(std::count(log.begin(), log.end(), warning), 1);
    EXPECT_EQ(std::count(result.warnings.begin(), result.warnings.end(), warning), 1);

    const json truth = json::parse(testing::read_file(truth_file));
    const json& goals = truth["goals"];
    ASSERT_EQ(result.goals.size(), goals.size());
    for (std::size_t i = 0; i < goals.size(); ++i) {
        SCOPED_TRACE("goal " + std::to_string(i + 1));
        EXPECT_NEAR(result.goals[i].t, goals[i]["t"].get<double>(), 1.0);
        EXPECT_EQ(result.goals[i].team, goals[i]["team"].get<std::string>());
    }
    EXPECT_EQ(result.goals_cut, static_cast<int>(goals.size()));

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
        const json video = streams_of(file, "video");
        const json audio = streams_of(file, "audio");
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
    const double n = static_cast<double>(goals.size());
    EXPECT_NEAR(tools::ffprobe_duration_seconds(testing::ffprobe_path(), dir / "out/highlights.mp4")
                    .value_or(0),
                1.0 + n * (PRE_S + POST_S) - (n - 1) * FADE_S, 0.6);
}

} // namespace
} // namespace velmora
