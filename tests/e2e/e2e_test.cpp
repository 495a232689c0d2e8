// The whole job on short synthetic sessions: through export_all for the exact progress and
// log, and through velmora-cli for what reaches the user's output folder.
#include "core/model/utf8_path.h"
#include "core/pipeline/job.h"
#include "core/pipeline/workdir.h"
#include "core/tools/probe.h"
#include "core/tools/process.h"
#include "support/media.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::ffprobe_path;
using testing::read_file;
using testing::TempDir;

double duration_of(const fs::path& p) {
    return tools::ffprobe_duration_seconds(ffprobe_path(), p).value_or(-1.0);
}

struct CliRun {
    int exit_code = -1;
    std::string output;
};

CliRun run_cli(std::vector<std::string> args) {
    args.insert(args.begin(), VELMORA_CLI_PATH);
    auto r = tools::run_capture(args, tools::StderrMode::MergeIntoStdout);
    if (!r) {
        return {};
    }
    return {r->exit_code, r->output};
}

std::string run_folder_of(const std::string& cli_output) {
    const std::string key = "Run folder: ";
    const auto pos = cli_output.rfind(key);
    if (pos == std::string::npos) {
        return {};
    }
    const auto end = cli_output.find('\n', pos);
    return cli_output.substr(pos + key.size(), end - pos - key.size());
}

// Every file below `dir` with its bytes, to prove that a job left the user's files alone.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file()) {
            out[fs::relative(e.path(), dir).string()] = read_file(e.path());
        }
    }
    return out;
}

cv::Scalar first_frame_mean(const fs::path& video) {
    cv::VideoCapture cap(video.string());
    cv::Mat frame;
    if (!cap.read(frame)) {
        return cv::Scalar::all(-1);
    }
    return cv::mean(frame);
}

class Session : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir("velmora-e2e");
        recording_ = dir_->path() / "session one.mp4";
        truth_ = dir_->path() / "truth.json";
        tools::run_checked({VELMORA_SYNTH_PATH, "--scenario",
                            (testing::source_dir() / "tests/e2e/scenarios/one_match.json").string(),
                            "--out", recording_.string(), "--truth", truth_.string(), "--quiet"});
        // A plain blue intro without sound.
        intro_ = dir_->path() / "intro.mp4";
        testing::run_ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=640x360:rate=8:duration=2",
                             "-c:v", "libx264", "-pix_fmt", "yuv420p", intro_.string()});
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static nlohmann::json truth() { return nlohmann::json::parse(read_file(truth_)); }

    static inline TempDir* dir_ = nullptr;
    static inline fs::path recording_, truth_, intro_;
};

TEST_F(Session, JobReportsInOrderAndDeliversHighlights) {
    TempDir out("velmora-e2e-out");
    std::ofstream(out / "highlights_match_002.mp4") << "older per-match highlights";
    pipeline::JobParams p;
    p.input_video = to_utf8(recording_);
    p.output_dir = to_utf8(out.path());
    p.my_pos = "oben";
    p.include_opponent_goals = true;
    p.analysis_fps = 8;
    p.pre_s = 4.0;
    p.post_s = 2.0;
    p.fade_s = 0.5;
    p.session_id = "e2e-job-" + pipeline::local_timestamp();
    p.export_only_highlights = false;
    std::vector<std::string> log;
    std::vector<double> progress;
    pipeline::export_all(
        p, [&](const std::string& l) { log.push_back(l); },
        [&](double f) { progress.push_back(f); });
    const fs::path run_dir = pipeline::default_work_root() / *p.session_id;

    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_LE(*std::max_element(progress.begin(), progress.end() - 1), 0.94 + 1e-9);

    // Stage lines in order, analyser lines between "Step 2" and "Step 3".
    std::vector<std::string> stages;
    for (const auto& l : log) {
        if (l.rfind("Step", 0) == 0 || l == "HUD" || l.rfind("GOAL", 0) == 0) {
            stages.push_back(l);
        }
    }
    const auto step3 = std::find(log.begin(), log.end(), "Step 3");
    ASSERT_NE(step3, log.end());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
              (std::vector<std::string>{"Step 0", "Step 1", "HUD", "Step 2"}));
    EXPECT_EQ(log.back(), "Step 6");
    std::vector<std::string> after(step3 + 1, log.end() - 1);
    const auto first_goal =
        std::find_if(after.begin(), after.end(), [](const std::string& l) { return l != "HUD"; });
    EXPECT_GT(first_goal - after.begin(), 0); // HUD clips come first
    EXPECT_EQ(std::vector<std::string>(first_goal, after.end()),
              (std::vector<std::string>{"GOAL HOME", "GOAL GUEST", "GOAL HOME"}));

    // highlights.mp4 lasts the clips minus the fades between them.
    std::vector<fs::path> clips;
    for (const auto& e : fs::directory_iterator(run_dir / "clips")) {
        clips.push_back(e.path());
    }
    ASSERT_EQ(clips.size(), 3u);
    double sum = 0.0;
    for (const auto& c : clips) {
        sum += duration_of(c);
    }
    EXPECT_NEAR(duration_of(out / "highlights.mp4"), sum - 2 * 0.5, 0.25);
    // Without match cuts, older per-match highlights leave the output folder.
    EXPECT_FALSE(fs::exists(out / "highlights_match_002.mp4"));
    EXPECT_TRUE(fs::exists(run_dir / "events.json"));
    fs::remove_all(run_dir);
}

TEST_F(Session, CliMatchCutsWithIntro) {
    TempDir out("velmora-e2e-out");
    std::ofstream(out / "highlights_match_007.mp4") << "from an older session";
    const CliRun r = run_cli({to_utf8(recording_), "-o", to_utf8(out.path()), "--fps", "8",
                              "--goals", "home", "--pre", "4", "--post", "2", "--match-cuts",
                              "--intro", to_utf8(intro_), "--keep-work"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Step 5"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("GOAL GUEST"), std::string::npos) << r.output; // home goals only

    EXPECT_TRUE(fs::exists(out / "highlights.mp4"));
    EXPECT_TRUE(fs::exists(out / "highlights_match_001.mp4"));
    EXPECT_EQ(read_file(out / "highlights_match_007.mp4"), "from an older session");
    // The highlights begin with the blue intro.
    const cv::Scalar bgr = first_frame_mean(out / "highlights.mp4");
    EXPECT_GT(bgr[0], 150.0);
    EXPECT_LT(bgr[2], 60.0);

    const fs::path run_dir = from_utf8(run_folder_of(r.output));
    ASSERT_TRUE(fs::is_directory(run_dir)) << r.output;
    for (const char* f : {"match_cut/match_001_1st_half.mp4", "match_cut/match_001_2nd_half.mp4",
                          "match_cut/match_001.mp4", "match_cut.mp4"}) {
        EXPECT_TRUE(fs::exists(run_dir / f)) << f;
    }
    // The halves run from kick-off to half time and from the second kick-off to full time.
    const auto m = truth()["matches"][0];
    const double first_half = m["ht_start"].get<double>() - m["kickoff_1"].get<double>();
    EXPECT_NEAR(duration_of(run_dir / "match_cut/match_001_1st_half.mp4"), first_half, 5.0);
    EXPECT_FALSE(fs::exists(run_dir / "_highlights_body.mp4"));
    fs::remove_all(run_dir);
}

TEST(CliWithoutGoals, LeavesTheOutputFolderUntouched) {
    TempDir dir("velmora-e2e");
    const fs::path rec = dir / "no hud.mp4";
    testing::TestVideo v;
    v.width = 1920;
    v.height = 1080;
    v.fps = 5;
    v.seconds = 6;
    v.audio_titles = {"Game"};
    testing::make_test_video(rec, v);
    const fs::path out = dir / "out";
    fs::create_directories(out);
    std::ofstream(out / "highlights.mp4") << "the user's older highlights";
    std::ofstream(out / "highlights_match_002.mp4") << "older match";
    const auto before = snapshot(out);
    const CliRun r = run_cli({rec.string(), "-o", out.string(), "--fps", "5"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Step 4"), std::string::npos) << r.output;
    EXPECT_EQ(snapshot(out), before);
}

TEST(CliFailures, ClearMessagesAndNothingLost) {
    TempDir dir("velmora-e2e");
    const fs::path out = dir / "out";
    fs::create_directories(out);
    std::ofstream(out / "highlights.mp4") << "keep me";
    const auto before = snapshot(out);
    const fs::path not_video = dir / "notes.mp4";
    std::ofstream(not_video) << "not a video";
    std::ofstream(dir / "a file") << "x";

    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"missing recording",
         {(dir / "missing.mp4").string(), "-o", out.string()},
         "Eingabedatei nicht gefunden"},
        {"not a video",
         {not_video.string(), "-o", out.string()},
         "ffmpeg HUD-Crop fehlgeschlagen."},
        {"output folder impossible",
         {not_video.string(), "-o", (dir / "a file" / "sub").string()},
         "ERROR: "},
    };
    for (const auto& c : cases) {
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.name << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << "\n" << r.output;
        EXPECT_EQ(snapshot(out), before) << c.name;
    }

    // Without ffmpeg on PATH or beside the program.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.path() / "empty").c_str(), 1);
    const CliRun r = run_cli({not_video.string(), "-o", out.string()});
    ::setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("ffmpeg.exe nicht gefunden (neben der App oder im PATH)."),
              std::string::npos)
        << r.output;
    EXPECT_EQ(snapshot(out), before);

    const CliRun usage = run_cli({"--goals", "sometimes", not_video.string(), "-o", out.string()});
    EXPECT_EQ(usage.exit_code, 2) << usage.output;
}

} // namespace
} // namespace velmora
