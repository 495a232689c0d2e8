// A recording analysed while the recorder still writes it: the analyser's frames come from the
// growing file as it is fed to ffmpeg, and its events are the finished file's.
#include "core/hud/analyser.h"
#include "core/pipeline/hud_pass.h"

#include "support/media.h"
#include "support/temp_dir.h"
#include "synth/scenario.h"
#include "synth/timeline.h"
#include "synth/video_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace velmora::hud {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;

constexpr int FPS = 6;

HudAnalysis analyse(FrameSource& frames) {
    HudAnalysisParams p;
    p.my_pos = "oben";
    p.analysis_fps = FPS;
    p.include_opponent_goals = true;
    return analyze_hud_frames(frames, p);
}

TEST(FollowedRecording, GivesTheEventsOfTheFinishedFile) {
    TempDir dir;
    // The window's short match: a goal in each half and one of the opponent.
    const synth::Timeline truth(
        synth::parse_scenario(velmora::testing::read_file(velmora::testing::source_dir() /
                                                          "tests/app/scenarios/short_match.json")),
        FPS);
    synth::EncodeOptions options;
    options.ffmpeg = velmora::testing::ffmpeg_path();
    write_session_video(truth, dir.path() / "session.mp4", options);
    // What a screen recorder writes while it records: Matroska.
    const fs::path finished = dir.path() / "finished.mkv";
    velmora::testing::run_ffmpeg(
        {"-i", (dir.path() / "session.mp4").string(), "-c", "copy", finished.string()});

    tools::HudCropPass pass;
    pass.analysis_fps = FPS;
    pass.scale = 3; // the job's enlargement of the corner
    pass.recording_height = 1080;
    const fs::path ffmpeg = velmora::testing::ffmpeg_path();
    const HudAnalysis whole = analyse(*pipeline::open_hud_pass(ffmpeg, finished, pass, 0.0));
    ASSERT_EQ(whole.goals.size(), 3u);

    const std::string bytes = velmora::testing::read_file(finished);
    const fs::path growing = dir.path() / "growing.mkv";
    std::ofstream out(growing, std::ios::binary);
    std::thread recorder([&out, &bytes] {
        const std::size_t step = bytes.size() / 10 + 1;
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            out.write(bytes.data() + at,
                      static_cast<std::streamsize>(std::min(step, bytes.size() - at)));
            out.flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        out.close();
    });
    tools::FollowOptions follow;
    follow.poll_s = 0.05;
    const HudAnalysis followed =
        analyse(*pipeline::open_followed_hud_pass(ffmpeg, growing, pass, follow));
    recorder.join();
    EXPECT_EQ(followed.frames, whole.frames);
    EXPECT_TRUE(followed.events == whole.events)
        << followed.events.size() << " events, " << whole.events.size() << " expected";
    EXPECT_TRUE(followed.goals == whole.goals);
}

} // namespace
} // namespace velmora::hud
