// The whole job on a recording in a demanding format: a short synthetic session transcoded as
// a game recorder writes it. The analysis must find the session's goals through the other
// decoder, and the highlights must play everywhere, whatever the recording's depth.
#include "core/model/utf8_path.h"
#include "core/pipeline/job.h"
#include "core/tools/probe.h"
#include "core/tools/process.h"
#include "support/media.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

json probe_streams(const fs::path& file) {
    const auto r = tools::run_capture({to_utf8(testing::ffprobe_path()), "-v", "error",
                                       "-show_streams", "-of", "json", to_utf8(file)},
                                      tools::StderrMode::Null);
    return r && r->exit_code == 0 ? json::parse(r->output, nullptr, false) : json::object();
}

// The first stream of `type`; an empty object when there is none.
json stream_of(const json& probed, const std::string& type) {
    for (const auto& s : probed.value("streams", json::array())) {
        if (s.value("codec_type", "") == type) {
            return s;
        }
    }
    return json::object();
}

struct Demanding {
    const char* name;
    const char* file;
    std::vector<std::string> video;
    const char* codec;
    const char* pix_fmt;
};

std::ostream& operator<<(std::ostream& os, const Demanding& d) {
    return os << d.name;
}

class DemandingRecording : public ::testing::TestWithParam<Demanding> {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir("velmora-e2e-formats");
        session_ = dir_->path() / "session.mp4";
        truth_ = dir_->path() / "truth.json";
        tools::run_checked(
            {VELMORA_SYNTH_PATH, "--scenario",
             (testing::source_dir() / "tests/e2e/scenarios/short_session.json").string(), "--out",
             session_.string(), "--truth", truth_.string(), "--quiet"});
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static inline TempDir* dir_ = nullptr;
    static inline fs::path session_, truth_;
};

TEST_P(DemandingRecording, TheJobFindsTheGoalsAndDeliversPlayableHighlights) {
    const Demanding& d = GetParam();
    const fs::path recording = testing::transcode(session_, dir_->path() / d.file, d.video);
    const json source = stream_of(probe_streams(recording), "video");
    ASSERT_EQ(source.value("codec_name", ""), d.codec) << "the fixture is not what it claims";
    ASSERT_EQ(source.value("pix_fmt", ""), d.pix_fmt) << "the fixture is not what it claims";

    TempDir out("velmora-e2e-formats-out");
    pipeline::JobParams p;
    p.input_video = to_utf8(recording);
    p.output_dir = to_utf8(out.path());
    p.my_pos = "oben";
    p.include_opponent_goals = true;
    p.analysis_fps = FPS;
    p.pre_s = PRE_S;
    p.post_s = POST_S;
    p.fade_s = FADE_S;
    const pipeline::JobResult result = pipeline::export_all(p, {}, {});

    // The goals of the synthetic truth, each at its time and for its team.
    const json truth = json::parse(testing::read_file(truth_));
    const json& goals = truth["goals"];
    ASSERT_EQ(result.goals.size(), goals.size());
    for (std::size_t i = 0; i < goals.size(); ++i) {
        SCOPED_TRACE("goal " + std::to_string(i + 1));
        EXPECT_NEAR(result.goals[i].t, goals[i]["t"].get<double>(), 1.0);
        EXPECT_EQ(result.goals[i].team, goals[i]["team"].get<std::string>());
    }
    EXPECT_EQ(result.goals_cut, static_cast<int>(goals.size()));

    // H.264 in 8-bit 4:2:0 (no High 10) with its sound, as long as the clips less the fades.
    const fs::path highlights = out / "highlights.mp4";
    const json probed = probe_streams(highlights);
    const json video = stream_of(probed, "video");
    EXPECT_EQ(video.value("codec_name", ""), "h264");
    EXPECT_EQ(video.value("pix_fmt", ""), "yuv420p");
    EXPECT_EQ(video.value("profile", ""), "High");
    EXPECT_FALSE(stream_of(probed, "audio").empty());
    const double n = static_cast<double>(goals.size());
    EXPECT_NEAR(tools::ffprobe_duration_seconds(testing::ffprobe_path(), highlights).value_or(0),
                n * (PRE_S + POST_S) - (n - 1) * FADE_S, 0.3);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DemandingRecording,
    ::testing::Values(Demanding{"hevc10bit_mkv", "session hevc 10 bit.mkv",
                                testing::hevc_encode(true), "hevc", "yuv420p10le"}),
    [](const ::testing::TestParamInfo<Demanding>& info) { return info.param.name; });

} // namespace
} // namespace velmora
