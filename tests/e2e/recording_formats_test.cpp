// The whole job on a recording in a demanding format: a short synthetic session transcoded as
// a game recorder writes it. The analysis must find the session's goals through the other
// decoder, and the highlights must play everywhere, whatever the recording's depth.
#include "core/model/utf8_path.h"
#include "core/pipeline/job.h"
#include "core/tools/probe.h"
#include "core/tools/process.h"
#include "short_session_job.h"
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

using testing::probe_streams;
using testing::stream_of;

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
        testing::render_short_session(session_, truth_);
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
    const pipeline::JobResult result =
        pipeline::export_all(testing::short_session_job(recording, out.path()), {}, {});
    const double n = static_cast<double>(testing::expect_truth_goals(result, truth_));

    // H.264 in 8-bit 4:2:0 (no High 10) with its sound, as long as the clips less the fades.
    const fs::path highlights = out / "highlights.mp4";
    const json probed = probe_streams(highlights);
    const json video = stream_of(probed, "video");
    EXPECT_EQ(video.value("codec_name", ""), "h264");
    EXPECT_EQ(video.value("pix_fmt", ""), "yuv420p");
    EXPECT_EQ(video.value("profile", ""), "High");
    EXPECT_FALSE(stream_of(probed, "audio").empty());
    EXPECT_NEAR(tools::ffprobe_duration_seconds(testing::ffprobe_path(), highlights).value_or(0),
                n * (testing::SHORT_SESSION_PRE_S + testing::SHORT_SESSION_POST_S) -
                    (n - 1) * testing::SHORT_SESSION_FADE_S,
                0.3);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DemandingRecording,
    ::testing::Values(Demanding{"hevc10bit_mkv", "session hevc 10 bit.mkv",
                                testing::hevc_encode(true), "hevc", "yuv420p10le"}),
    [](const ::testing::TestParamInfo<Demanding>& info) { return info.param.name; });

} // namespace
} // namespace velmora
