// The whole job on short synthetic sessions: through export_all for the exact progress and
// log, and through velmora-cli for what reaches the user's output folder.
#include "cli_run.h"
#include "core/model/error.h"
#include "core/model/stage.h"
#include "core/model/utf8_path.h"
#include "core/pipeline/events_file.h"
#include "core/pipeline/events_reader.h"
#include "core/pipeline/job.h"
#include "core/pipeline/workdir.h"
#include "core/tools/cancel.h"
#include "core/tools/probe.h"
#include "core/tools/process.h"
#include "support/media.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::ffprobe_path;
using testing::read_file;
using testing::run_cli;
using testing::run_folder_of;
using testing::TempDir;

double duration_of(const fs::path& p) {
    return tools::ffprobe_duration_seconds(ffprobe_path(), p).value_or(-1.0);
}

// velmora-cli keeps analyses in the per-user folder: the tests' own one, not the user's.
class PrivateUserFolder : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<TempDir>("velmora-e2e-user");
        setenv("XDG_CACHE_HOME", dir_->path().c_str(), 1);
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<TempDir> dir_;
};
const auto* const private_user_folder = ::testing::AddGlobalTestEnvironment(new PrivateUserFolder);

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

// A recording of 5 frames per second, with one audio track or none.
fs::path video_of(const fs::path& path, int width, int height, double seconds, bool audio) {
    testing::TestVideo v;
    v.width = width;
    v.height = height;
    v.fps = 5;
    v.seconds = seconds;
    if (audio) {
        v.audio_titles = {"Game"};
    }
    return testing::make_test_video(path, v);
}

int chapter_count(const fs::path& video) {
    const auto r = tools::run_capture({to_utf8(testing::ffprobe_path()), "-v", "error",
                                       "-show_chapters", "-of", "csv", to_utf8(video)});
    return r ? static_cast<int>(std::count(r->output.begin(), r->output.end(), '\n')) : -1;
}

cv::Scalar first_frame_mean(const fs::path& video) {
    cv::VideoCapture cap(video.string(), cv::CAP_FFMPEG);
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
        testing::make_test_video(
            intro_, {.seconds = 2, .width = 640, .height = 360, .fps = 8, .colour = "blue"});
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
    std::vector<model::Stage> reported;
    p.on_stage = [&](const model::Stage& s) { reported.push_back(s); };
    std::vector<std::pair<std::size_t, double>> progress; // (stages begun, fraction)
    // As in the window on a German desktop: every number that crosses to ffmpeg, ffprobe or
    // a file must still use a point.
    std::optional<testing::GermanLocale> german;
    german.emplace();
    const pipeline::JobResult result = pipeline::export_all(
        p, [&](const std::string& l) { log.push_back(l); },
        [&](double f) { progress.emplace_back(reported.size(), f); });
    german.reset();
    const fs::path run_dir = result.run_dir;
    EXPECT_EQ(run_dir, pipeline::default_work_root() / *p.session_id);
    EXPECT_EQ(result.delivered,
              (std::vector<fs::path>{out / "highlights.mp4", out / "highlights_chapters.txt",
                                     out / "goals.csv", out / "session.png"}));
    EXPECT_EQ(result.goals_found, 3);
    EXPECT_EQ(result.goals_cut, 3);
    EXPECT_TRUE(result.run_dir_kept);

    ASSERT_FALSE(progress.empty());
    std::vector<double> fractions;
    for (const auto& [begun, f] : progress) {
        fractions.push_back(f);
    }
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_EQ(std::count(fractions.begin(), fractions.end(), 1.0), 1); // full once delivered
    // The bar follows the work: the goals' cuts move it, and the join moves it on from there.
    const auto highest_during = [&](model::StageKind kind) {
        double highest = -1.0;
        for (const auto& [begun, f] : progress) {
            if (begun > 0 && reported[begun - 1].kind == kind && f < 1.0) {
                highest = std::max(highest, f);
            }
        }
        return highest;
    };
    const double cut = highest_during(model::StageKind::cutting_goal);
    EXPECT_GT(cut, highest_during(model::StageKind::reading_score_display));
    EXPECT_GT(highest_during(model::StageKind::joining_highlights), cut);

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

    // Each stage once, as it begins: one per HUD-change clip and one per goal clip.
    using model::StageKind;
    const int hud_changes = static_cast<int>(first_goal - after.begin());
    std::vector<model::Stage> expected{{StageKind::checking_recording},
                                       {StageKind::reading_score_display}};
    for (int j = 1; j <= hud_changes; ++j) {
        expected.push_back({StageKind::cutting_display_change, j, hud_changes});
    }
    for (int i = 1; i <= 3; ++i) {
        expected.push_back({StageKind::cutting_goal, i, 3});
    }
    expected.push_back({StageKind::joining_highlights});
    expected.push_back({StageKind::delivering});
    EXPECT_EQ(reported, expected);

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
    // Beside it its chapters, one per goal, also inside the MP4, and the goal list.
    EXPECT_EQ(chapter_count(out / "highlights.mp4"), 3);
    const std::string chapters = read_file(out / "highlights_chapters.txt");
    EXPECT_EQ(std::count(chapters.begin(), chapters.end(), '\n'), 3);
    EXPECT_EQ(chapters.rfind("00:00 Goal 1 \u2013 1:0 \u2013 Match 1\n", 0), 0u) << chapters;
    const std::string csv = read_file(out / "goals.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4) << csv;
    EXPECT_FALSE(cv::imread((out / "session.png").string()).empty());
    // Without match cuts, older per-match highlights leave the output folder.
    EXPECT_FALSE(fs::exists(out / "highlights_match_002.mp4"));
    EXPECT_TRUE(fs::exists(run_dir / "events.json"));
    EXPECT_FALSE(fs::is_empty(run_dir / "hud_events")); // kept run folder: HUD clips cut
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
    // Home goals only are cut; the opponent's goal is found and counted in the scores.
    EXPECT_EQ(r.output.find("\nGOAL GUEST\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("] GOAL GUEST\n"), std::string::npos) << r.output;
    const std::string csv = read_file(out / "goals.csv");
    EXPECT_NE(csv.find(",1,MY,1:0\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",1,MY,2:1\n"), std::string::npos) << csv;

    // Off a terminal: a line whenever the percent or the stage changes, "progress N%" first,
    // then the stage and, once it can be told, the time left.
    std::vector<int> percents;
    std::vector<std::string> stage_names;
    bool time_left_told = false;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        int pct = -1;
        int used = 0;
        if (std::sscanf(line.c_str(), "progress %d%%%n", &pct, &used) != 1) {
            continue;
        }
        percents.push_back(pct);
        std::string rest = line.substr(static_cast<std::size_t>(used));
        const auto dot = rest.find("  \u00b7  ");
        if (dot != std::string::npos) {
            time_left_told = time_left_told || rest.substr(dot).ends_with(" left");
            rest.erase(dot);
        }
        ASSERT_EQ(rest.rfind("  ", 0), 0u) << line;
        if (stage_names.empty() || stage_names.back() != rest.substr(2)) {
            stage_names.push_back(rest.substr(2));
        }
    }
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    // The joins and whole-match cuts move the bar after the goal clips' 94 %.
    EXPECT_GE(
        std::count_if(percents.begin(), percents.end(), [](int p) { return p >= 95 && p <= 99; }),
        3)
        << r.output;
    EXPECT_TRUE(time_left_told) << r.output;
    std::vector<std::string> expected{"Checking the recording", "Reading the score display"};
    const auto changes = std::count_if(stage_names.begin(), stage_names.end(), [](auto& s) {
        return s.starts_with("Cutting display change");
    });
    for (long j = 1; j <= changes; ++j) {
        expected.push_back("Cutting display change " + std::to_string(j) + " of " +
                           std::to_string(changes));
    }
    expected.insert(expected.end(), {"Cutting goal 1 of 2", "Cutting goal 2 of 2",
                                     "Joining the highlights of match 1", "Joining the highlights",
                                     "Adding the intro", "Cutting match 1", "Joining the matches",
                                     "Delivering the files"});
    EXPECT_EQ(stage_names, expected) << r.output;

    // The delivered files are named, whole matches among them.
    for (const char* f : {"highlights.mp4", "highlights_match_001.mp4", "match_001.mp4"}) {
        EXPECT_NE(r.output.find(to_utf8(out / f) + "\n"), std::string::npos) << f << r.output;
    }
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
    EXPECT_EQ(read_file(out / "match_001.mp4"), read_file(run_dir / "match_cut/match_001.mp4"));
    EXPECT_FALSE(fs::exists(run_dir / "_highlights_body.mp4"));
    fs::remove_all(run_dir);
}

TEST_F(Session, AnEditedEventsFileIsCutWithoutAnalysing) {
    // The recording's own goal list with the opponent's goal taken out, as a user would edit
    // an events file; the extra keys of the list do not matter.
    nlohmann::json edited = {{"goals", nlohmann::json::array()}};
    const nlohmann::json known = truth();
    for (const auto& g : known["goals"]) {
        if (g["team"] == "MY") {
            edited["goals"].push_back(g);
        }
    }
    ASSERT_EQ(edited["goals"].size(), 2u);
    // A goal no clip can show is named, not silently left out.
    edited["goals"].push_back({{"t", 100000.0}, {"team", "MY"}});
    TempDir out("velmora-e2e-out");
    const fs::path events = out / "edited.json";
    std::ofstream(events) << edited.dump(2);
    const CliRun r = run_cli({to_utf8(recording_), "-o", to_utf8(out / "highlights"), "--events",
                              to_utf8(events), "--pre", "3", "--post", "1"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Goals from edited.json: 3, without analysis."), std::string::npos);
    const std::string past = "WARN: the goal at 1666:40 lies after the end of the recording (";
    EXPECT_NE(r.output.find(past), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(past), r.output.rfind(past)) << "said twice";
    EXPECT_EQ(r.output.find("Step 1"), std::string::npos) << r.output; // no HUD crop
    EXPECT_EQ(chapter_count(out / "highlights" / "highlights.mp4"), 2);

    // A file with a fault names its line, and nothing is cut.
    std::ofstream(events)
        << "{\"goals\": [\n  {\"t\": 20.5, \"team\": \"MY\"},\n  {\"team\": \"MY\"}\n]}";
    const CliRun bad =
        run_cli({to_utf8(recording_), "-o", to_utf8(out / "bad"), "--events", to_utf8(events)});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.output.find("edited.json, line 3: A goal needs a time \"t\""), std::string::npos)
        << bad.output;
    EXPECT_FALSE(fs::exists(out / "bad" / "highlights.mp4"));

    // Hours of cutting are refused before the first cut.
    nlohmann::json many = {{"goals", nlohmann::json::array()}};
    for (int i = 0; i < 501; ++i) {
        many["goals"].push_back({{"t", 1.0 + i * 0.01}, {"team", "MY"}});
    }
    std::ofstream(events) << many.dump();
    const CliRun too_many =
        run_cli({to_utf8(recording_), "-o", to_utf8(out / "many"), "--events", to_utf8(events)});
    EXPECT_EQ(too_many.exit_code, 1);
    EXPECT_NE(too_many.output.find("501 goals to cut: more than the 500 that one job cuts."),
              std::string::npos)
        << too_many.output;
    EXPECT_EQ(too_many.output.find("Step 3"), std::string::npos) << too_many.output;
    EXPECT_FALSE(fs::exists(out / "many" / "highlights.mp4"));
}

// A reviewed events file: the first goal trimmed to its own span, the opponent's marked to
// get no clip. The clips and the chapters follow the spans, and the goal left out still
// counts in the scores.
TEST_F(Session, TrimmedAndLeftOutGoalsOfAnEventsFile) {
    const nlohmann::json known = truth();
    ASSERT_EQ(known["goals"].size(), 3u);
    ASSERT_EQ(known["goals"][1]["team"], "OPP");
    nlohmann::json reviewed = {{"goals", known["goals"]}};
    reviewed["goals"][0]["pre"] = 1.5;
    reviewed["goals"][0]["post"] = 0.5;
    reviewed["goals"][1]["cut"] = false;
    TempDir out("velmora-e2e-out");
    const fs::path events = out / "reviewed.json";
    std::ofstream(events) << reviewed.dump(2);

    pipeline::JobParams p;
    p.input_video = to_utf8(recording_);
    p.output_dir = to_utf8(out / "highlights");
    p.my_pos = "oben";
    p.include_opponent_goals = true;
    p.pre_s = 3.0;
    p.post_s = 1.0;
    p.fade_s = 0.5;
    p.events_file = events;
    p.session_id = "e2e-trims-" + pipeline::local_timestamp();
    p.export_only_highlights = false;
    std::vector<std::string> log;
    const pipeline::JobResult result =
        pipeline::export_all(p, [&](const std::string& l) { log.push_back(l); }, {});
    EXPECT_EQ(result.goals_found, 3);
    EXPECT_EQ(result.goals_wanted, 2);
    EXPECT_EQ(result.goals_left_out, 1);
    EXPECT_EQ(result.goals_cut, 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "GOAL GUEST"), 0);

    // One clip per goal cut, each as long as its span: 1.5 + 0.5 s, and the job's 3 + 1 s.
    std::vector<fs::path> clips(fs::directory_iterator(result.run_dir / "clips"), {});
    std::sort(clips.begin(), clips.end());
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_NEAR(duration_of(clips[0]), 2.0, 0.25);
    EXPECT_NEAR(duration_of(clips[1]), 4.0, 0.25);
    const fs::path delivered = out / "highlights";
    EXPECT_NEAR(duration_of(delivered / "highlights.mp4"), 2.0 + 4.0 - 0.5, 0.3);
    // The second clip begins one fade before the short first one ends.
    EXPECT_EQ(read_file(delivered / "highlights_chapters.txt"),
              "00:00 Goal 1 \u2013 1:0 \u2013 Match 1\n00:01 Goal 2 \u2013 2:1 \u2013 Match 1\n");
    const std::string csv = read_file(delivered / "goals.csv");
    EXPECT_NE(csv.find(",0.000,1,MY,1:0\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",1.500,1,MY,2:1\n"), std::string::npos) << csv;
    EXPECT_EQ(csv.find(",OPP,"), std::string::npos) << csv;
    // The run's events file keeps both for the next export.
    const auto again = pipeline::read_events_file(result.run_dir / pipeline::EVENTS_FILE_NAME);
    ASSERT_EQ(again.goals.size(), 3u);
    EXPECT_EQ(again.goals[0].pre, 1.5);
    EXPECT_EQ(again.goals[0].post, 0.5);
    EXPECT_FALSE(again.goals[1].cut);
    EXPECT_TRUE(again.goals[2].cut);
    fs::remove_all(result.run_dir);

    // velmora-cli reads them so: with every goal left out, nothing is cut, and it says why.
    for (auto& g : reviewed["goals"]) {
        g["cut"] = false;
    }
    std::ofstream(events) << reviewed.dump(2);
    const CliRun none =
        run_cli({to_utf8(recording_), "-o", to_utf8(out / "none"), "--events", to_utf8(events)});
    EXPECT_EQ(none.exit_code, 0) << none.output;
    EXPECT_NE(none.output.find("Every goal of the chosen team is marked to get no clip "
                               "(\"cut\": false): nothing delivered."),
              std::string::npos)
        << none.output;
    EXPECT_EQ(none.output.find("GOAL HOME"), std::string::npos) << none.output;
    EXPECT_FALSE(fs::exists(out / "none" / "highlights.mp4"));
}

TEST_F(Session, ASecondJobOnTheSameRecordingReusesItsAnalysis) {
    TempDir out("velmora-e2e-out");
    const auto job = [&](const std::string& folder, const std::string& confirm) {
        return run_cli({to_utf8(recording_), "-o", to_utf8(out / folder), "--fps", "6", "--confirm",
                        confirm, "--pre", "3", "--post", "1"});
    };
    const CliRun first = job("first", "2");
    ASSERT_EQ(first.exit_code, 0) << first.output;
    EXPECT_NE(first.output.find("Step 1"), std::string::npos);
    EXPECT_EQ(first.output.find("Reused the analysis"), std::string::npos);

    const CliRun second = job("second", "2");
    ASSERT_EQ(second.exit_code, 0) << second.output;
    EXPECT_NE(second.output.find("Reused the analysis of session one.mp4 (same recording, same "
                                 "analysis settings): 3 goals."),
              std::string::npos)
        << second.output;
    EXPECT_EQ(second.output.find("Step 1"), std::string::npos); // no HUD crop, no analysis
    for (const char* file : {"goals.csv", "highlights_chapters.txt"}) {
        EXPECT_EQ(read_file(out / "second" / file), read_file(out / "first" / file)) << file;
    }
    EXPECT_NEAR(duration_of(out / "second" / "highlights.mp4"),
                duration_of(out / "first" / "highlights.mp4"), 0.05);

    // A setting of the analysis changed: analysed afresh.
    const CliRun other = job("other", "3");
    ASSERT_EQ(other.exit_code, 0) << other.output;
    EXPECT_NE(other.output.find("Step 1"), std::string::npos);

    // No home folder: nowhere to keep analyses, so the job analyses and stores nothing, not
    // even in the working folder.
    const std::string cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const std::optional<std::string> old_home =
        home ? std::optional<std::string>(home) : std::nullopt;
    ::unsetenv("XDG_CACHE_HOME");
    ::unsetenv("HOME");
    const fs::path cwd = fs::current_path();
    fs::current_path(out.path());
    const CliRun homeless = job("homeless", "2");
    fs::current_path(cwd);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    if (old_home) {
        ::setenv("HOME", old_home->c_str(), 1);
    }
    ASSERT_EQ(homeless.exit_code, 0) << homeless.output;
    EXPECT_NE(homeless.output.find("Step 1"), std::string::npos);
    EXPECT_FALSE(fs::exists(out / "OrdaneGroup"));
}

// A reused analysis writes the events file that the fresh one wrote, to the byte: the events
// in the order the analyser emitted them, each payload's keys in theirs.
TEST_F(Session, AReusedAnalysisWritesTheSameEventsFile) {
    TempDir work("velmora-e2e-cache");
    const auto job = [&](const std::string& run) {
        fs::create_directories(work / run);
        pipeline::JobParams p;
        p.input_video = to_utf8(recording_);
        p.output_dir = to_utf8(work / "out");
        p.my_pos = "oben";
        p.analysis_fps = 6;
        p.analysis_only = true;
        p.export_only_highlights = false; // keeps the run folder with its events file
        p.run_dir = work / run;
        p.analysis_cache = work / "analyses";
        std::vector<std::string> log;
        pipeline::export_all(p, [&](const std::string& l) { log.push_back(l); }, {});
        return log;
    };
    const auto analysed = [](const std::vector<std::string>& log) {
        return std::find(log.begin(), log.end(), "Step 1") != log.end();
    };
    ASSERT_TRUE(analysed(job("fresh")));
    ASSERT_FALSE(analysed(job("reused")));

    const std::string fresh = read_file(work / "fresh" / pipeline::EVENTS_FILE_NAME);
    // The recording gives what a reader that sorts would change: a payload whose keys are not
    // in alphabetical order.
    const auto doc = nlohmann::ordered_json::parse(fresh);
    ASSERT_FALSE(doc["goals"].empty());
    const bool unsorted_keys =
        std::any_of(doc["events"].begin(), doc["events"].end(), [](const auto& e) {
            std::vector<std::string> keys;
            for (const auto& [key, value] : e["payload"].items()) {
                keys.push_back(key);
            }
            return !std::is_sorted(keys.begin(), keys.end());
        });
    EXPECT_TRUE(unsorted_keys);
    EXPECT_EQ(read_file(work / "reused" / pipeline::EVENTS_FILE_NAME), fresh);
}

// Decoding on the graphics card: where none is (these machines), "auto" finds what the
// processor finds; a hardware decoder that fails is one warning and the processor's analysis,
// never a failed job.
TEST_F(Session, HardwareDecodingFindsTheSameAndFallsBackWithOneWarning) {
    TempDir work("velmora-e2e-hwaccel");
    // An ffmpeg whose hardware decoder fails at once, as a broken driver's does.
    const fs::path tools_dir = work / "tools";
    fs::create_directories(tools_dir);
    fs::create_symlink(ffprobe_path(), tools_dir / "ffprobe");
    std::ofstream(tools_dir / "ffmpeg")
        << "#!/bin/sh\nfor a in \"$@\"; do\n  if [ \"$a\" = -hwaccel ]; then\n"
           "    echo 'Device creation failed: -542398533.' >&2; exit 1\n  fi\ndone\nexec '"
        << testing::ffmpeg_path().string() << "' \"$@\"\n";
    fs::permissions(tools_dir / "ffmpeg", fs::perms::owner_all);

    const auto analyse = [&](const std::string& run, bool hwaccel, const fs::path& app_dir) {
        fs::create_directories(work / run);
        pipeline::JobParams p;
        p.app_dir = app_dir;
        p.input_video = to_utf8(recording_);
        p.output_dir = to_utf8(work / "out");
        p.my_pos = "oben";
        p.analysis_fps = 6;
        p.hwaccel = hwaccel;
        p.analysis_only = true;
        p.export_only_highlights = false; // keeps the run folder with its events file
        p.run_dir = work / run;
        std::vector<std::string> warnings;
        const auto result = pipeline::export_all(p,
                                                 [&](const std::string& l) {
                                                     if (l.rfind("WARN", 0) == 0) {
                                                         warnings.push_back(l);
                                                     }
                                                 },
                                                 {});
        EXPECT_FALSE(result.goals.empty()) << run;
        return std::pair{read_file(work / run / pipeline::EVENTS_FILE_NAME), warnings};
    };
    const auto [none, none_warnings] = analyse("none", false, fs::path());
    EXPECT_TRUE(none_warnings.empty());
    const auto [found, found_warnings] = analyse("auto", true, fs::path());
    EXPECT_TRUE(found_warnings.empty());
    EXPECT_EQ(found, none);

    const auto [fallen_back, warnings] = analyse("failing", true, tools_dir);
    EXPECT_EQ(fallen_back, none);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("decoding " + to_utf8(recording_) +
                               " on the graphics card failed (Device creation failed: "
                               "-542398533.); the recording is decoded on the processor instead."),
              std::string::npos)
        << warnings[0];
}

// A job cancelled after its analysis (while cutting) has stored it, and the next job on the
// recording cuts at once; one cancelled while analysing stores nothing, as it saw only a part
// of the recording.
TEST_F(Session, ACancelledJobLeavesItsFinishedAnalysisButNeverAPartOfOne) {
    TempDir work("velmora-e2e-cancel");
    const fs::path store = work / "analyses";
    // Runs a job that cancels itself at the first report for which `stop` holds: the start
    // of a stage, or the fraction done (-1 at a stage's start).
    const auto job = [&](const std::string& run,
                         const std::function<bool(model::StageKind, double)>& stop) {
        tools::CancelFlag cancel;
        model::StageKind stage = model::StageKind::checking_recording;
        pipeline::JobParams p;
        p.input_video = to_utf8(recording_);
        p.output_dir = to_utf8(work / "out" / run);
        p.my_pos = "oben";
        p.analysis_fps = 6;
        p.analysis_cache = store;
        p.cancel = &cancel;
        p.on_stage = [&](const model::Stage& s) {
            stage = s.kind;
            if (stop(stage, -1.0)) {
                cancel.cancel();
            }
        };
        std::vector<std::string> log;
        try {
            pipeline::export_all(
                p, [&](const std::string& l) { log.push_back(l); },
                [&](double f) {
                    if (stop(stage, f)) {
                        cancel.cancel();
                    }
                });
        } catch (const tools::Cancelled&) {
            log.push_back("(cancelled)");
        }
        return log;
    };
    const auto has = [](const std::vector<std::string>& log, const std::string& line) {
        return std::find(log.begin(), log.end(), line) != log.end();
    };
    const auto stored = [&] { return fs::exists(store) && !fs::is_empty(store); };

    const auto analysing = job("analysing", [](model::StageKind s, double f) {
        return s == model::StageKind::reading_score_display && f > 0.05;
    });
    ASSERT_TRUE(has(analysing, "(cancelled)"));
    ASSERT_TRUE(has(analysing, "Step 1"));
    EXPECT_FALSE(stored());

    const auto cutting = job(
        "cutting", [](model::StageKind s, double) { return s == model::StageKind::cutting_goal; });
    ASSERT_TRUE(has(cutting, "(cancelled)"));
    ASSERT_TRUE(has(cutting, "Step 1"));
    EXPECT_TRUE(stored());
    EXPECT_FALSE(fs::exists(work / "out" / "cutting" / "highlights.mp4"));

    const auto next = job("next", [](model::StageKind, double) { return false; });
    EXPECT_FALSE(has(next, "(cancelled)"));
    EXPECT_FALSE(has(next, "Step 1"));
    EXPECT_TRUE(has(next, "Reused the analysis of session one.mp4 (same recording, same "
                          "analysis settings): 3 goals."));
    EXPECT_TRUE(fs::exists(work / "out" / "next" / "highlights.mp4"));
}

TEST(CliWithoutGoals, LeavesTheOutputFolderUntouched) {
    TempDir dir("velmora-e2e");
    const fs::path rec = video_of(dir / "no hud.mp4", 1920, 1080, 6, true);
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

    const fs::path no_audio = video_of(dir / "silent.mp4", 640, 360, 1, false);
    const fs::path tiny = video_of(dir / "tiny.mp4", 320, 180, 1, true);
    const fs::path hd_ready = video_of(dir / "720p.mp4", 1280, 720, 1, true);
    const fs::path nhd = video_of(dir / "360p.mp4", 640, 360, 1, true);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
        int exit_code;
    } cases[] = {
        {"missing recording",
         {(dir / "missing.mp4").string(), "-o", out.string()},
         "ERROR: Recording not found: " + (dir / "missing.mp4").string() + "\n",
         1},
        {"a folder", {dir.path().string(), "-o", out.string()}, "is a folder", 1},
        {"not a video",
         {not_video.string(), "-o", out.string()},
         "ERROR: " + not_video.string() + " is not a video file that ffmpeg can read.",
         1},
        {"too small",
         {tiny.string(), "-o", out.string(), "--any-resolution"},
         "ERROR: " + tiny.string() +
             " is 320x180 pixels; below 640x360 the score digits are too small to tell apart.\n",
         1},
        {"a part that does not fit",
         {hd_ready.string(), nhd.string(), "-o", out.string()},
         "ERROR: " + nhd.string() + " does not fit the session's first part (" + hd_ready.string() +
             "): frame size 640x360 instead of 1280x720.\n",
         1},
        // A recording without sound is taken, but not as part of one with sound.
        {"a part without sound",
         {nhd.string(), no_audio.string(), "-o", out.string()},
         "ERROR: " + no_audio.string() + " does not fit the session's first part (" + nhd.string() +
             "): 0 audio tracks instead of 1.\n",
         1},
        {"the same recording twice",
         {nhd.string(), nhd.string(), "-o", out.string()},
         "ERROR: " + nhd.string() + " and " + nhd.string() +
             " are the same recording; a session takes each file only once.\n",
         1},
        // Read whole, an endless file would take all memory.
        {"an events file without end",
         {nhd.string(), "--events", "/dev/zero", "-o", out.string()},
         "ERROR: /dev/zero is larger than 8 MiB, far more than such a file holds; it is not "
         "read.\n",
         1},
        {"output folder impossible",
         {not_video.string(), "-o", (dir / "a file" / "sub").string()},
         "ERROR: ",
         1},
        {"output folder that takes no file",
         {nhd.string(), "-o", "/proc"},
         "ERROR: Nothing can be written into the output folder /proc (",
         1},
        {"an intro that is no video",
         {nhd.string(), "-o", out.string(), "--intro", not_video.string()},
         "ERROR: The intro " + not_video.string() + " is not a video that ffmpeg can read.",
         1},
        {"negative seconds",
         {not_video.string(), "-o", out.string(), "--pre", "-5"},
         "ERROR: Seconds before must be a number from 0 to 3600, not -5.\n",
         2},
        {"no number",
         {not_video.string(), "-o", out.string(), "--fade", "nan"},
         "ERROR: Crossfade must be a number from 0 to 3600, not nan.\n",
         2},
        {"crossfade longer than a clip",
         {not_video.string(), "-o", out.string(), "--fade", "10"},
         "ERROR: The crossfade (10 s) must be shorter than a clip (8 s before + 2 s after).\n",
         2},
        // Numbers are read strictly: nothing, a blank, hex or a comma is no number here.
        {"no seconds at all",
         {not_video.string(), "-o", out.string(), "--pre", ""},
         "ERROR: Seconds before must be a number from 0 to 3600, not \"\".\n",
         2},
        {"seconds after a blank",
         {not_video.string(), "-o", out.string(), "--pre", " 5"},
         "ERROR: Seconds before must be a number from 0 to 3600, not  5.\n",
         2},
        {"a frame rate in hex",
         {not_video.string(), "-o", out.string(), "--fps", "0x10"},
         "ERROR: Analysis FPS (--fps) must be a whole number from 1 to 120, not 0x10.\n",
         2},
        {"no output folder",
         {not_video.string(), "-o", ""},
         "ERROR: No output folder: -o needs a folder.\n",
         2},
        // With goals from a file nothing is analysed: an analysis setting would be ignored.
        {"an analysis setting with an events file",
         {not_video.string(), "-o", out.string(), "--events", not_video.string(), "--confirm", "3"},
         "ERROR: --confirm has no effect with --events: the goals come from the events file and "
         "nothing is analysed. Leave out --confirm.\n",
         2},
        {"faster analysis with an events file",
         {not_video.string(), "-o", out.string(), "--events", not_video.string(), "--fast"},
         "ERROR: --fast has no effect with --events",
         2},
    };
    for (const auto& c : cases) {
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << "\n" << r.output;
        // Said before the long work, and briefly.
        EXPECT_EQ(r.output.find("Step 1"), std::string::npos) << c.name << "\n" << r.output;
        EXPECT_LT(r.output.size(), 1000u) << c.name;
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

    // An ffprobe whose answer is no answer: its fault, not the recording's.
    const fs::path tools_dir = dir / "tools";
    fs::create_directories(tools_dir);
    fs::create_symlink(testing::ffmpeg_path(), tools_dir / "ffmpeg");
    // Its control bytes are shown as such, never sent to the terminal.
    std::ofstream(tools_dir / "ffprobe")
        << "#!/bin/sh\nprintf 'Segmentation fault \\033[2J\\a\\302\\233 {\\\"streams'\n";
    fs::permissions(tools_dir / "ffprobe", fs::perms::owner_all);
    ::setenv("PATH", tools_dir.c_str(), 1);
    const CliRun broken = run_cli({nhd.string(), "-o", out.string()});
    ::setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(broken.exit_code, 1) << broken.output;
    EXPECT_NE(broken.output.find("ERROR: ffprobe (" + (tools_dir / "ffprobe").string() +
                                 ") gave an answer that cannot be read: Segmentation fault "
                                 "\\x1b[2J\\x07\\xc2\\x9b {"),
              std::string::npos)
        << broken.output;
    EXPECT_EQ(broken.output.find_first_of("\x1b\x07"), std::string::npos) << broken.output;
    EXPECT_EQ(broken.output.find("is not a video"), std::string::npos) << broken.output;
    EXPECT_EQ(snapshot(out), before);

    const CliRun usage = run_cli({"--goals", "sometimes", not_video.string(), "-o", out.string()});
    EXPECT_EQ(usage.exit_code, 2) << usage.output;
}

// Sets an environment variable while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// An ffmpeg that ends with status 0 before the end of the recording (a real one cannot be made
// to): a failure with its reason, and the next job, with the real ffmpeg, finds nothing
// stored to reuse.
TEST(CliFailures, AnFfmpegThatStopsEarlyWithoutAWordFailsAndStoresNothing) {
    TempDir dir("velmora-e2e");
    const fs::path rec = video_of(dir / "rec.mp4", 1280, 720, 20, true);
    const fs::path out = dir / "out";
    const fs::path tools_dir = dir / "tools";
    fs::create_directories(tools_dir);
    fs::create_symlink(testing::ffprobe_path(), tools_dir / "ffprobe");
    const struct {
        const char* name;
        std::string body;
        std::string message;
    } cases[] = {
        {"no frame", "exit 0",
         "ERROR: ffmpeg delivered not a single frame of " + rec.string() +
             " yet reported success; without frames there is no analysis.\n"},
        // Before the input, -t ends the decode after 2 s of the 20, with status 0.
        {"2 s of 20", "exec '" + testing::ffmpeg_path().string() + "' -t 2 \"$@\"",
         " of " + rec.string() +
             " and reported success, but its video track holds 20.0 s; the analysis would be "
             "incomplete and is discarded.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(tools_dir / "ffmpeg");
        std::ofstream(tools_dir / "ffmpeg") << "#!/bin/sh\n" << c.body << "\n";
        fs::permissions(tools_dir / "ffmpeg", fs::perms::owner_all);
        const ScopedEnv path("PATH", tools_dir.c_str());
        const CliRun r = run_cli({rec.string(), "-o", out.string(), "--fps", "5"});
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("No goals found"), std::string::npos) << r.output;
    }
    const CliRun real = run_cli({rec.string(), "-o", out.string(), "--fps", "5"});
    EXPECT_EQ(real.exit_code, 0) << real.output;
    EXPECT_EQ(real.output.find("Reused the analysis"), std::string::npos) << real.output;
}

// The ranges of the help are those the job checks; whole numbers beyond them are refused
// before any work, and the help and messages are in the language of the environment.
TEST(CliOptions, RangesAndLanguage) {
    TempDir dir("velmora-e2e");
    const fs::path missing = dir / "missing.mp4";
    const CliRun help = run_cli({"--help"});
    EXPECT_EQ(help.exit_code, 0) << help.output;
    for (const char* shown : {"Seconds of a clip before its goal", "[0 - 3600]", "[1 - 120]",
                              "[1 - 8]", "[1 - 100]", "--hwaccel TEXT:{auto,none}=none"}) {
        EXPECT_NE(help.output.find(shown), std::string::npos) << shown << "\n" << help.output;
    }
    for (const auto& beyond : {std::vector<std::string>{"--fps", "121"},
                               {"--fps", "0"},
                               {"--scale", "9"},
                               {"--confirm", "101"},
                               {"--hwaccel", "cuda"}}) {
        std::vector<std::string> args{missing.string(), "-o", dir.path().string()};
        args.insert(args.end(), beyond.begin(), beyond.end());
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.exit_code, 2) << beyond[0] << " " << beyond[1] << "\n" << r.output;
        EXPECT_NE(r.output.find(beyond[0]), std::string::npos) << r.output;
    }

    const ScopedEnv german("LC_ALL", "de_DE.UTF-8");
    const CliRun hilfe = run_cli({"--help"});
    EXPECT_NE(hilfe.output.find("Sekunden eines Clips vor seinem Tor"), std::string::npos)
        << hilfe.output;
    // A German decimal comma is answered in German, not by the option parser in English.
    const CliRun komma = run_cli({missing.string(), "-o", dir.path().string(), "--pre", "7,5"});
    EXPECT_EQ(komma.exit_code, 2) << komma.output;
    EXPECT_EQ(komma.output,
              "ERROR: Sekunden davor muss eine Zahl von 0 bis 3600 sein, nicht 7,5.\n");
    const CliRun r = run_cli({missing.string(), "-o", dir.path().string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, "ERROR: Eingabedatei nicht gefunden: " + missing.string() + "\n");
}

// A short recording without any HUD and an intro: such a job finds no goal and delivers the
// intro alone as highlights.mp4, which makes its delivery quick to exercise.
class QuickJob : public ::testing::Test {
protected:
    void SetUp() override {
        video_of(recording_, 1920, 1080, 4, true);
        testing::make_test_video(intro_, {.seconds = 1, .fps = 5, .colour = "blue"});
        fs::create_directories(out_);
        // Run folders go to a temporary folder of this test alone.
        fs::create_directories(tmp_);
        if (const char* old = std::getenv("TMPDIR")) {
            old_tmpdir_ = old;
        }
        ::setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override {
        if (old_tmpdir_) {
            ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

    fs::path work_root() const { return tmp_ / "Velmora" / "work"; }
    std::vector<std::string> args(const fs::path& out) const {
        return {recording_.string(), "-o", out.string(), "--fps", "5", "--intro", intro_.string()};
    }

    TempDir dir_{"velmora-e2e"};
    fs::path recording_ = dir_ / "rec.mp4";
    fs::path intro_ = dir_ / "intro.mp4";
    fs::path out_ = dir_ / "out";
    fs::path tmp_ = dir_ / "tmp";
    std::optional<std::string> old_tmpdir_;
};

TEST_F(QuickJob, IntroAloneHasItsStagesAndMovesTheBarToTheEnd) {
    pipeline::JobParams p;
    p.input_video = to_utf8(recording_);
    p.output_dir = to_utf8(out_);
    p.intro_video = to_utf8(intro_);
    p.analysis_fps = 5;
    std::vector<model::Stage> reported;
    p.on_stage = [&](const model::Stage& s) { reported.push_back(s); };
    std::vector<double> progress;
    double analysed_at = -1.0; // the bar as the intro's stage begins
    const auto result = pipeline::export_all(p, {}, [&](double f) {
        if (reported.size() < 3) {
            analysed_at = f;
        }
        progress.push_back(f);
    });
    EXPECT_EQ(result.delivered, std::vector<fs::path>{out_ / "highlights.mp4"});
    using model::StageKind;
    EXPECT_EQ(reported, (std::vector<model::Stage>{{StageKind::checking_recording},
                                                   {StageKind::reading_score_display},
                                                   {StageKind::preparing_intro},
                                                   {StageKind::delivering}}));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    // No goal clips: the intro's copy is the work after the analysis, and moves the bar.
    EXPECT_GT(analysed_at, 0.0);
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(),
                            [&](double f) { return f > analysed_at && f < 1.0; }));
}

TEST_F(QuickJob, RecordingOrIntroAmongTheOutputsIsRefusedBeforeAnyWork) {
    const struct {
        const char* name;
        const char* moved;  // which input is moved into the output folder
        const char* target; // under which name
        std::vector<std::string> extra;
    } cases[] = {
        {"recording as highlights.mp4", "recording", "highlights.mp4", {}},
        {"recording as a per-match highlights", "recording", "highlights_match_001.mp4", {}},
        {"recording as a whole match", "recording", "match_002.mp4", {"--match-cuts"}},
        {"intro as highlights.mp4", "intro", "highlights.mp4", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out("velmora-e2e-out");
        const bool recording = std::string(c.moved) == "recording";
        const fs::path moved = out / c.target;
        fs::copy_file(recording ? recording_ : intro_, moved);
        const std::string bytes = read_file(moved);
        std::vector<std::string> a = {(recording ? moved : recording_).string(), "-o",
                                      out.path().string(), "--intro",
                                      (recording ? intro_ : moved).string()};
        a.insert(a.end(), c.extra.begin(), c.extra.end());
        const CliRun r = run_cli(a);
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find("would overwrite or delete"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Step 1"), std::string::npos) << r.output;
        EXPECT_EQ(read_file(moved), bytes);
        EXPECT_TRUE(fs::is_empty(work_root())) << "a refused start leaves no run folder";
    }
    // Parts of one session that do not fit: the refusal comes after the session's list of
    // parts was written into the run folder, which goes all the same.
    const fs::path small = dir_ / "small.mp4";
    video_of(small, 1280, 720, 4, true);
    const CliRun parts = run_cli({recording_.string(), small.string(), "-o", out_.string()});
    EXPECT_EQ(parts.exit_code, 1) << parts.output;
    EXPECT_EQ(parts.output.find("Run folder: "), std::string::npos) << parts.output;
    EXPECT_TRUE(fs::is_empty(work_root()));
    // A whole match named like a user's file is only at stake with match cuts.
    TempDir out("velmora-e2e-out");
    fs::copy_file(recording_, out / "match_002.mp4");
    const CliRun r =
        run_cli({(out / "match_002.mp4").string(), "-o", out.path().string(), "--fps", "5"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST_F(QuickJob, AFailedDeliveryIsAFailureThatNamesTheRunFolder) {
    fs::create_directories(out_ / "highlights.mp4" / "a folder in the way");
    std::ofstream(out_ / "highlights_match_003.mp4") << "older per-match highlights";
    const CliRun r = run_cli(args(out_));
    EXPECT_EQ(r.exit_code, 1) << r.output;
    const fs::path run_dir = from_utf8(run_folder_of(r.output));
    ASSERT_TRUE(fs::exists(run_dir / "highlights.mp4")) << r.output;
    EXPECT_NE(r.output.find("It is kept in: " + run_dir.string()), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("nothing delivered"), std::string::npos) << r.output;
    EXPECT_EQ(read_file(out_ / "highlights_match_003.mp4"), "older per-match highlights");
    // The HUD change was logged, but its clip was not cut: nobody asked to keep it.
    // (progress lines may come between the log's lines)
    const auto step3 = r.output.find("Step 3\n");
    ASSERT_NE(step3, std::string::npos) << r.output;
    EXPECT_LT(r.output.find("\nHUD\n", step3), r.output.find("Step 4\n", step3)) << r.output;
    EXPECT_TRUE(fs::is_empty(run_dir / "hud_events"));
}

// A goal found and wanted that gets no clip is named in the outcome with why: one before its
// match's kick-off (its clip would lie outside the match), one after the end of the recording
// (warned about, and never cut: its clip would be the last frames, not the goal).
TEST_F(QuickJob, GoalsWithoutAClipAreNamedWithWhy) {
    const fs::path events = dir_ / "goals.json";
    std::ofstream(events)
        << R"({"events": [{"t": 2.0, "type": "KICKOFF_1", "payload": {"match": 1}}],
        "goals": [{"t": 0.5, "team": "MY", "pre": 0.1, "post": 0.2},
                  {"t": 3.0, "team": "MY", "pre": 0.5, "post": 0.5},
                  {"t": 5.0, "team": "MY", "pre": 2.0, "post": 1.0}]})";
    const CliRun r =
        run_cli({recording_.string(), "-o", out_.string(), "--events", events.string()});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    const auto count = [&r](const std::string& text) {
        std::size_t n = 0;
        for (auto at = r.output.find(text); at != std::string::npos;
             at = r.output.find(text, at + 1)) {
            ++n;
        }
        return n;
    };
    // Logged as it happens, and again in the outcome after the job.
    EXPECT_EQ(count("The goal at 00:00 (match 1) was not cut: its clip lies outside its match "
                    "(kick-off 00:02 to full time 00:04).\n"),
              2u)
        << r.output;
    EXPECT_EQ(count("WARN: the goal at 00:05 lies after the end of the recording (00:04) and is "
                    "not cut.\n"),
              1u)
        << r.output;
    EXPECT_EQ(count("The goal at 00:05 (match 1) was not cut: it lies after the end of the "
                    "recording (00:04).\n"),
              1u)
        << r.output;
    EXPECT_EQ(count("GOAL HOME\n"), 1u) << r.output;
    EXPECT_NEAR(duration_of(out_ / "highlights.mp4"), 1.0, 0.3);
}

// The events file of one recording is refused for another (it names its recording's files
// with their content), unless the user says it is meant.
TEST_F(QuickJob, AnEventsFileOfAnotherRecordingIsRefusedUnlessAskedFor) {
    const CliRun first = run_cli(
        {recording_.string(), "-o", (dir_ / "first").string(), "--fps", "5", "--keep-work"});
    ASSERT_EQ(first.exit_code, 0) << first.output;
    const fs::path events = from_utf8(run_folder_of(first.output)) / "events.json";
    ASSERT_TRUE(fs::exists(events)) << first.output;
    // Another recording of the same name and length.
    const fs::path other = dir_ / "other" / "rec.mp4";
    fs::create_directories(other.parent_path());
    testing::TestVideo v;
    v.width = 1920;
    v.height = 1080;
    v.fps = 6;
    v.seconds = 4;
    v.audio_titles = {"Game"};
    testing::make_test_video(other, v);

    const CliRun refused =
        run_cli({other.string(), "-o", out_.string(), "--events", events.string()});
    EXPECT_EQ(refused.exit_code, 1) << refused.output;
    EXPECT_NE(refused.output.find("ERROR: The events file belongs to the recording rec.mp4, not to "
                                  "rec.mp4: rec.mp4 has other content."),
              std::string::npos)
        << refused.output;
    EXPECT_TRUE(fs::is_empty(out_));
    const CliRun taken = run_cli({other.string(), "-o", out_.string(), "--events", events.string(),
                                  "--events-any-recording"});
    EXPECT_EQ(taken.exit_code, 0) << taken.output;
    const CliRun own =
        run_cli({recording_.string(), "-o", out_.string(), "--events", events.string()});
    EXPECT_EQ(own.exit_code, 0) << own.output;
    // The flag is about --events alone.
    const CliRun alone =
        run_cli({recording_.string(), "-o", out_.string(), "--events-any-recording"});
    EXPECT_EQ(alone.exit_code, 2) << alone.output;
    fs::remove_all(events.parent_path());
}

// What cannot start is refused at once and leaves nothing behind: a FIFO as the recording
// (ffprobe would wait on it for two minutes), a new output folder for a refused job, and an
// events file of 100,000 goals (refused before a warning on each).
TEST_F(QuickJob, WhatCannotStartIsRefusedAtOnceAndLeavesNothingBehind) {
    const fs::path fifo = dir_ / "stuck.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string not_regular = fifo.string() + " is not a regular file (a pipe, a device or "
                                                    "a socket). Choose the video file.";
    const CliRun cli = run_cli({fifo.string(), "-o", out_.string()});
    EXPECT_EQ(cli.exit_code, 1) << cli.output;
    EXPECT_EQ(cli.output, "ERROR: " + not_regular + "\n");
    // The window's start, through the job's own checks; also as a later part of a session.
    for (const auto& next : {std::vector<std::string>{}, std::vector<std::string>{fifo.string()}}) {
        pipeline::JobParams p;
        p.input_video = to_utf8(next.empty() ? fifo : recording_);
        p.next_parts = next;
        p.output_dir = to_utf8(out_);
        try {
            pipeline::export_all(p, {}, {});
            ADD_FAILURE() << "started";
        } catch (const StartRefused& e) {
            EXPECT_EQ(e.what(), not_regular);
        }
    }

    const fs::path not_video = dir_ / "notes.mp4";
    std::ofstream(not_video) << "not a video";
    const CliRun refused = run_cli({not_video.string(), "-o", (dir_ / "new" / "sub").string()});
    EXPECT_EQ(refused.exit_code, 1) << refused.output;
    EXPECT_FALSE(fs::exists(dir_ / "new")) << "made for a job that never started";

    nlohmann::json many = {{"goals", nlohmann::json::array()}};
    for (int i = 0; i < 100000; ++i) {
        many["goals"].push_back({{"t", 100.0 + i}, {"team", "MY"}});
    }
    std::ofstream(dir_ / "many.json") << many.dump();
    const CliRun too_many = run_cli(
        {recording_.string(), "-o", out_.string(), "--events", (dir_ / "many.json").string()});
    EXPECT_EQ(too_many.exit_code, 1) << too_many.output.substr(0, 2000);
    EXPECT_NE(too_many.output.find("100000 goals to cut: more than the 500"), std::string::npos)
        << too_many.output.substr(0, 2000);
    EXPECT_EQ(too_many.output.find("WARN"), std::string::npos) << too_many.output.substr(0, 2000);
}

TEST_F(QuickJob, TwoJobsInParallelEachDeliverTheirOwn) {
    std::vector<tools::Process> jobs;
    for (const char* name : {"a", "b"}) {
        auto a = args(out_ / name);
        a.insert(a.begin(), VELMORA_CLI_PATH);
        tools::ProcessConfig cfg;
        cfg.err = tools::StderrMode::MergeIntoStdout;
        jobs.emplace_back(a, cfg);
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const std::string output = jobs[i].read_all();
        EXPECT_EQ(jobs[i].wait(), 0) << output;
        const fs::path mine = out_ / (i == 0 ? "a" : "b") / "highlights.mp4";
        EXPECT_NE(output.find(mine.string() + "\n"), std::string::npos) << output;
        EXPECT_TRUE(fs::exists(mine));
    }
    EXPECT_TRUE(fs::is_empty(work_root()));
}

TEST_F(QuickJob, FileFaultsAreErrorsThatNameThePath) {
    // A path below a regular file cannot be made by anyone, root included.
    const fs::path a_file = dir_ / "a file";
    std::ofstream(a_file) << "x";
    const fs::path run_dir = dir_ / "run";
    fs::create_directories(run_dir);
    std::ofstream(run_dir / "clips") << "a file where the clips folder goes";
    const struct {
        const char* name;
        std::optional<fs::path> tmpdir;  // for the job's own run folder
        std::optional<fs::path> run_dir; // given by the caller instead
        fs::path named;                  // the path the message must name
    } cases[] = {
        {"run folder cannot be made", a_file, std::nullopt, a_file},
        {"a folder of the run is a file", std::nullopt, run_dir, run_dir / "clips"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tmpdir) {
            ::setenv("TMPDIR", c.tmpdir->c_str(), 1);
        }
        pipeline::JobParams p;
        p.input_video = to_utf8(recording_);
        p.output_dir = to_utf8(out_);
        p.analysis_fps = 5;
        p.run_dir = c.run_dir;
        try {
            pipeline::export_all(p, {}, {});
            ADD_FAILURE() << "no error";
        } catch (const fs::filesystem_error& e) {
            ADD_FAILURE() << "a bare file system error: " << e.what();
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Cannot write " + c.named.string() + ": ", 0), 0u)
                << e.what();
            EXPECT_EQ(e.kind(), ErrorKind::other);
        }
        ::setenv("TMPDIR", tmp_.c_str(), 1);
    }
    // The CLI makes its run folder itself and says the same.
    ::setenv("TMPDIR", a_file.c_str(), 1);
    const CliRun r = run_cli(args(out_));
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("ERROR: Cannot write " + a_file.string() + ": "), std::string::npos)
        << r.output;
    EXPECT_TRUE(fs::is_empty(out_));
}

// Processes whose command line mentions `text` (Linux).
std::vector<std::string> processes_mentioning(const std::string& text) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string cmdline = read_file(e.path() / "cmdline");
        if (!cmdline.empty() && cmdline.find(text) != std::string::npos) {
            found.push_back(e.path().filename().string() + ": " + cmdline);
        }
    }
    return found;
}

TEST_F(QuickJob, AStopSignalStopsTheJobAndItsFfmpeg) {
    // An ffprobe that hangs on the recording (as on a dead network share) until it is stopped.
    const fs::path tools_dir = dir_ / "tools";
    fs::create_directories(tools_dir);
    fs::create_symlink(testing::ffmpeg_path(), tools_dir / "ffmpeg");
    std::ofstream(tools_dir / "ffprobe") << "#!/bin/sh\n/bin/sleep 600\n";
    fs::permissions(tools_dir / "ffprobe", fs::perms::owner_all);
    const ScopedEnv path("PATH", tools_dir.c_str());
    const fs::path stuck = recording_;
    const struct {
        int sig;
        bool keep_work;
        int exit_code;
    } cases[] = {{SIGINT, false, 130}, {SIGHUP, false, 129}, {SIGTERM, true, 143}}; // kept last
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sig);
        std::vector<std::string> a = {VELMORA_CLI_PATH, stuck.string(), "-o", out_.string()};
        if (c.keep_work) {
            a.push_back("--keep-work");
        }
        tools::ProcessConfig cfg;
        cfg.err = tools::StderrMode::MergeIntoStdout;
        tools::Process cli(a, cfg);
        std::string output, line;
        while (output.find("Step 0") == std::string::npos && cli.read_line(line)) {
            output += line + "\n";
        }
        // The first probe of the recording is stuck. A child counts once it runs the tool:
        // between fork and exec it still has the CLI's command line, and during the exec none
        // at all.
        const auto tool_is_waiting = [&] {
            for (const std::string& p : processes_mentioning(stuck.string())) {
                if (p.find(VELMORA_CLI_PATH) == std::string::npos) {
                    return true;
                }
            }
            return false;
        };
        const auto started = std::chrono::steady_clock::now();
        while (!tool_is_waiting() &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(tool_is_waiting()) << output;
        ::kill(static_cast<pid_t>(cli.pid()), c.sig);
        output += cli.read_all();
        EXPECT_EQ(cli.wait(), c.exit_code) << output;
        EXPECT_TRUE(processes_mentioning(stuck.string()).empty());
        EXPECT_NE(output.find("Cancelled."), std::string::npos) << output;
        EXPECT_EQ(output.find("fehlgeschlagen"), std::string::npos) << output;
        const std::string run_dir = run_folder_of(output);
        if (c.keep_work) {
            EXPECT_TRUE(fs::is_directory(from_utf8(run_dir))) << output;
        } else {
            EXPECT_TRUE(run_dir.empty()) << output;
            EXPECT_TRUE(fs::is_empty(work_root()));
        }
    }
}

TEST_F(QuickJob, PicturesNot16By9AndTruncatedRecordingsGiveWarnings) {
    const fs::path four_by_three = video_of(dir_ / "4x3.mp4", 960, 720, 2, true);
    // The index at the front promises 20 s; half of the data is gone.
    const fs::path whole = dir_ / "whole.mp4";
    testing::make_test_video(whole, {.seconds = 20,
                                     .width = 1920,
                                     .height = 1080,
                                     .fps = 5,
                                     .audio_titles = {""},
                                     .video = {"-c:v", "libx264", "-pix_fmt", "yuv420p"},
                                     .fast_start = true});
    const std::string bytes = read_file(whole);
    const fs::path truncated = dir_ / "truncated.mp4";
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);

    const struct {
        std::vector<std::string> args;
        const char* warning;
    } cases[] = {
        {{four_by_three.string(), "-o", out_.string(), "--fps", "5"},
         "WARN: the recording is 960x720, not 16:9; the score display is looked for in the "
         "top-left corner at the scale of the picture's height.\n"},
        {{truncated.string(), "-o", out_.string(), "--fps", "5"},
         "WARN: the recording states 20.0 s but only "},
    };
    for (const auto& c : cases) {
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        const auto at = r.output.find(c.warning);
        ASSERT_NE(at, std::string::npos) << r.output;
        EXPECT_EQ(at, r.output.rfind(c.warning)) << "said twice";
        if (c.args[0] == truncated.string()) {
            // Half of the bytes hold about half of the frames; where exactly the cut falls
            // depends on the encoder's build.
            const double readable = std::atof(r.output.c_str() + at + std::strlen(c.warning));
            EXPECT_GT(readable, 8.0) << r.output;
            EXPECT_LT(readable, 12.0) << r.output;
        }
    }
}

// `velmora-cli … | head`: the reader goes away, the job stops as on SIGPIPE, its ffmpeg with
// it, and the run folder goes.
TEST_F(QuickJob, AReaderThatGoesAwayStopsTheJob) {
    const fs::path rec = video_of(dir_ / "long.mp4", 1920, 1080, 40, true);
    const auto r =
        tools::run_capture({"bash", "-c",
                            "set -o pipefail; \"$0\" \"$1\" -o \"$2\" 2>&1 | head -n 2 >/dev/null; "
                            "echo \"cli exit ${PIPESTATUS[0]}\"",
                            VELMORA_CLI_PATH, rec.string(), out_.string()},
                           tools::StderrMode::MergeIntoStdout);
    ASSERT_TRUE(r);
    EXPECT_NE(r->output.find("cli exit 141"), std::string::npos) << r->output;
    EXPECT_TRUE(processes_mentioning(rec.string()).empty());
    EXPECT_TRUE(fs::is_empty(work_root()));
    EXPECT_FALSE(fs::exists(out_ / "highlights.mp4"));
}

// velmora-cli with `mount` a small tmpfs of `size` in a private mount namespace (root only),
// first filled with the files of `seed`; afterwards the tmpfs's files are copied to `after`.
// None when no mount namespace can be had here.
std::optional<CliRun> run_cli_on_small_disk(const fs::path& mount, const std::string& size,
                                            const fs::path& seed, const fs::path& after,
                                            const std::vector<std::string>& args) {
    const auto can = tools::run_capture({"unshare", "-m", "true"});
    if (!can || can->exit_code != 0) {
        return std::nullopt;
    }
    fs::create_directories(mount);
    fs::create_directories(after);
    const std::string script =
        "mount -t tmpfs -o size=\"$1\" tmpfs \"$2\" || exit 99; cp -a \"$3\"/. \"$2\"/; "
        "m=\"$2\"; a=\"$4\"; shift 4; \"$@\" 2>&1; rc=$?; cp -a \"$m\"/. \"$a\"/; exit $rc";
    std::vector<std::string> argv{
        "unshare", "-m",           "sh",          "-c",           script,          "sh",
        size,      mount.string(), seed.string(), after.string(), VELMORA_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    constexpr tools::ChildLimits JOB_LIMITS{std::chrono::seconds(0), std::chrono::seconds(600)};
    const auto r = tools::run_capture(argv, tools::StderrMode::MergeIntoStdout, JOB_LIMITS);
    if (!r || r->exit_code == 99) {
        return std::nullopt;
    }
    return CliRun{r->exit_code, r->output};
}

TEST_F(QuickJob, AFullDiskIsToldAndLeavesTheOutputFolderAsItWas) {
    const fs::path small = dir_ / "small disk";
    const fs::path seed = dir_ / "seed";
    fs::create_directories(seed);
    std::ofstream(seed / "highlights.mp4") << "last week's highlights";
    std::ofstream(seed / "goals.csv") << "last week's goals";
    const auto before = snapshot(seed);
    // Noise: an intro, and so highlights, of a few hundred KiB.
    const fs::path noisy = dir_ / "noisy intro.mp4";
    testing::make_test_video(noisy,
                             {.seconds = 1,
                              .fps = 5,
                              .filter = "geq=random(1)*255:128:128",
                              .video = {"-c:v", "libx264", "-crf", "0", "-pix_fmt", "yuv420p"}});
    auto job = args(out_);
    job.back() = noisy.string();

    // The run folder's disk fills while the job writes into it.
    fs::copy(seed, out_);
    ::setenv("TMPDIR", small.c_str(), 1);
    const fs::path empty = dir_ / "empty";
    fs::create_directories(empty);
    const auto temp_full = run_cli_on_small_disk(small, "32k", empty, dir_ / "temp after", job);
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    if (!temp_full) {
        GTEST_SKIP() << "needs root and a private mount namespace (unshare -m): skipped";
    }
    EXPECT_EQ(temp_full->exit_code, 1) << temp_full->output;
    const std::string headline = "ERROR: The disk that holds " + small.string() + "/Velmora/work/";
    EXPECT_NE(temp_full->output.find(headline), std::string::npos) << temp_full->output;
    EXPECT_NE(temp_full->output.find("No space left on device"), std::string::npos);
    EXPECT_EQ(temp_full->output.find("Run folder: "), std::string::npos) << "the folder goes";
    EXPECT_EQ(snapshot(out_), before);
    EXPECT_TRUE(snapshot(dir_ / "temp after").empty());

    // The output folder's disk holds the old files, but not the new highlights.
    job[2] = small.string();
    const auto out_full = run_cli_on_small_disk(small, "32k", seed, dir_ / "out after", job);
    ASSERT_TRUE(out_full);
    EXPECT_EQ(out_full->exit_code, 1) << out_full->output;
    EXPECT_NE(out_full->output.find("ERROR: The disk that holds " + small.string() + " is full."),
              std::string::npos)
        << out_full->output;
    // All or nothing: no new file, no old file replaced, no piece of a copy.
    EXPECT_EQ(snapshot(dir_ / "out after"), before);
    // The results wait in the run folder.
    const fs::path run_dir = from_utf8(run_folder_of(out_full->output));
    EXPECT_TRUE(fs::exists(run_dir / "highlights.mp4")) << out_full->output;
}

} // namespace
} // namespace velmora
