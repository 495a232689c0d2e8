// Recordings as players make them: other sizes than 1080p, and one session split over
// several files. Both must give what the 1080p original in one file gives.
#include "cli_run.h"
#include "core/model/utf8_path.h"
#include "core/pipeline/job.h"
#include "core/tools/probe.h"
#include "core/tools/process.h"
#include "support/media.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::ffprobe_path;
using testing::read_file;
using testing::run_cli;
using testing::run_folder_of;
using testing::TempDir;

// Renders one synthetic session for the whole suite, analyses it once and holds each variant of it
// against that result. The rescaled copies go through pipeline::export_all in this process; their
// events and goals are reduced to a Found and compared pairwise by expect_same. The split session
// goes through the command line instead, once as a whole and once as parts, and the files both
// runs leave behind are compared. The fixture's static members must be filled before a test runs,
// and the tests only read them.
constexpr int ANALYSIS_FPS = 6;
// At 6 frames per second this is about 0.1667 s. The extra 1e-6 lets a difference of exactly one
// frame pass despite rounding.
constexpr double ONE_FRAME = 1.0 / ANALYSIS_FPS + 1e-6;

// What a job found: the times of the match phases and of the goals.
struct Found {
    std::vector<std::pair<std::string, double>> phases;
    std::vector<std::pair<std::string, double>> goals; // team and time
};

// Keeps the order of the input and drops every other event type, so that two results can be
// compared index by index.
Found found_in(const std::vector<model::Event>& events,
               const std::vector<model::GoalEvent>& goals) {
    Found f;
    for (const auto& e : events) {
        if (e.type == "KICKOFF_1" || e.type == "HT_START" || e.type == "KICKOFF_2" ||
            e.type == "FT") {
            f.phases.emplace_back(e.type, e.t);
        }
    }
    for (const auto& g : goals) {
        f.goals.emplace_back(g.team, g.t);
    }
    return f;
}

// The size check guards the indexing below. When it fails it leaves only this helper, so the
// calling test goes on to its next statement.
void expect_same(const std::vector<std::pair<std::string, double>>& got,
                 const std::vector<std::pair<std::string, double>>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first) << i;
        EXPECT_NEAR(got[i].second, want[i].second, ONE_FRAME) << got[i].first;
    }
}

// Writes to "out" beside the recording, so recordings that must not share output need folders of
// their own. Opponent goals are included so that both teams' goals are compared.
Found analyse(const fs::path& recording) {
    pipeline::JobParams p;
    p.input_video = to_utf8(recording);
    p.output_dir = to_utf8(recording.parent_path() / "out");
    p.my_pos = "oben";
    p.include_opponent_goals = true;
    p.analysis_fps = ANALYSIS_FPS;
    p.analysis_only = true;
    const auto result = pipeline::export_all(p, {}, {});
    return found_in(result.events, result.goals);
}

// Gives -1 when no duration can be read, which is further from any real length than the tolerance
// used below.
double duration_of(const fs::path& p) {
    return tools::ffprobe_duration_seconds(ffprobe_path(), p).value_or(-1.0);
}

class Recordings : public ::testing::Test {
protected:
    // A 1080p session at 12 frames per second with its key frames every 250 frames, and what
    // the analysis finds in it.
    static void SetUpTestSuite() {
        dir_ = new TempDir("velmora-recordings");
        whole_ = dir_->path() / "whole.mp4";
        tools::run_checked(
            {VELMORA_SYNTH_PATH, "--scenario",
             (testing::source_dir() / "tests/e2e/scenarios/two_halves.json").string(), "--out",
             whole_.string(), "--truth", (dir_->path() / "truth.json").string(), "--quiet"});
        original_ = new Found(analyse(whole_));
    }
    static void TearDownTestSuite() {
        delete original_;
        delete dir_;
    }

    // GoogleTest builds a new fixture object for each test, so what the tests share has to be
    // static.
    static inline TempDir* dir_ = nullptr;
    static inline fs::path whole_;
    static inline Found* original_ = nullptr;
};

// Without fixed counts, two empty results would compare as equal. The split test also relies on a
// third goal when it reads index 2.
TEST_F(Recordings, TheOriginalHasItsMatchAndGoals) {
    ASSERT_EQ(original_->phases.size(), 4u);
    ASSERT_EQ(original_->goals.size(), 3u);
}

TEST_F(Recordings, CopiesOfOtherSizesFindWhatTheOriginalFinds) {
    for (const auto& [w, h] :
         {std::pair{1280, 720}, std::pair{2560, 1440}, std::pair{3840, 2160}}) {
        SCOPED_TRACE(std::to_string(h) + "p");
        const fs::path copy = dir_->path() / (std::to_string(h) + "p") / "copy.mp4";
        fs::create_directories(copy.parent_path());
        // Only the picture is encoded again; the sound is copied as it is.
        testing::run_ffmpeg({"-i", whole_.string(), "-map", "0", "-vf",
                             "scale=" + std::to_string(w) + ":" + std::to_string(h), "-c:v",
                             "libx264", "-preset", "ultrafast", "-crf", "18", "-c:a", "copy",
                             copy.string()});
        const Found found = analyse(copy);
        expect_same(found.phases, original_->phases);
        expect_same(found.goals, original_->goals);
        // Removed before the next size is made, so the large copies don't pile up on disk.
        fs::remove_all(copy.parent_path());
    }
}

TEST_F(Recordings, ASessionSplitIntoThreeFilesIsOneSession) {
    // Split as a recorder does, at key frames, every file starting at zero.
    const fs::path parts_dir = dir_->path() / "parts";
    fs::create_directories(parts_dir);
    testing::run_ffmpeg({"-i", whole_.string(), "-map", "0", "-c", "copy", "-f", "segment",
                         "-segment_times", "25,55", "-reset_timestamps", "1",
                         (parts_dir / "part%d.mp4").string()});
    std::vector<std::string> parts;
    for (int k = 0; k < 3; ++k) {
        parts.push_back(to_utf8(parts_dir / ("part" + std::to_string(k) + ".mp4")));
        ASSERT_TRUE(fs::exists(parts.back())) << parts.back();
    }
    ASSERT_FALSE(fs::exists(parts_dir / "part3.mp4"));

    const auto job = [&](std::vector<std::string> inputs, const std::string& out) {
        inputs.insert(inputs.end(), {"-o", to_utf8(dir_->path() / out), "--fps",
                                     std::to_string(ANALYSIS_FPS), "--keep-work"});
        return run_cli(inputs);
    };
    const CliRun one = job({to_utf8(whole_)}, "out_whole");
    ASSERT_EQ(one.exit_code, 0) << one.output;
    const CliRun three = job(parts, "out_parts");
    ASSERT_EQ(three.exit_code, 0) << three.output;
    const fs::path run_one = from_utf8(run_folder_of(one.output));
    const fs::path run_three = from_utf8(run_folder_of(three.output));

    // The same goals at the same session times, and highlights of the same length.
    const auto events = nlohmann::json::parse(read_file(run_three / "events.json"));
    const auto whole_events = nlohmann::json::parse(read_file(run_one / "events.json"));
    ASSERT_EQ(events["goals"].size(), whole_events["goals"].size());
    const auto& listed = events["meta"]["parts"];
    ASSERT_EQ(listed.size(), 3u);
    for (std::size_t i = 0; i < events["goals"].size(); ++i) {
        const auto& g = events["goals"][i];
        EXPECT_NEAR(g["t"].get<double>(), whole_events["goals"][i]["t"].get<double>(), ONE_FRAME);
        // Each goal names its file and its time there.
        const auto part = std::find_if(listed.begin(), listed.end(),
                                       [&](const auto& p) { return p["path"] == g["file"]; });
        ASSERT_NE(part, listed.end()) << g.dump();
        EXPECT_NEAR(g["file_t"].get<double>() + (*part)["offset"].get<double>(),
                    g["t"].get<double>(), 1e-6);
    }
    // The first goal lies in the first file, the others in the last.
    EXPECT_EQ(events["goals"][0]["file"], parts[0]);
    EXPECT_EQ(events["goals"][2]["file"], parts[2]);
    EXPECT_NEAR(duration_of(dir_->path() / "out_parts/highlights.mp4"),
                duration_of(dir_->path() / "out_whole/highlights.mp4"), 0.3);
    const std::string csv = read_file(dir_->path() / "out_parts/goals.csv");
    EXPECT_EQ(csv.rfind("recording_time,highlights_time,match,team,score,file,file_time\n", 0), 0u)
        << csv;
    EXPECT_NE(csv.find(",part2.mp4,"), std::string::npos) << csv;

    // Out of order, the score goes back from 2:1 to 0:0 at the first join, inside what the
    // analysis takes for one match: the job stops before cutting and names the join.
    const CliRun shuffled = job({parts[2], parts[0], parts[1]}, "out_shuffled");
    EXPECT_EQ(shuffled.exit_code, 1) << shuffled.output;
    EXPECT_NE(shuffled.output.find("ERROR: " + parts[0] + " cannot follow " + parts[2] +
                                   " in this session: at their join at 01:05 the score changes"),
              std::string::npos)
        << shuffled.output;
    EXPECT_EQ(shuffled.output.find("Step 3"), std::string::npos) << shuffled.output;
    EXPECT_FALSE(fs::exists(dir_->path() / "out_shuffled" / "highlights.mp4"));
    fs::remove_all(from_utf8(run_folder_of(shuffled.output)));

    fs::remove_all(run_one);
    fs::remove_all(run_three);
}

} // namespace
} // namespace velmora
