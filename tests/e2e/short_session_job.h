// The short synthetic session as the end-to-end tests run the job on it, transcoded or
// stripped of its sound, and what they check of the result: the session's goals against its
// truth, and the streams of what was delivered.
#pragma once

#include "core/model/utf8_path.h"
#include "core/pipeline/job.h"
#include "core/tools/process.h"
#include "support/media.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace velmora::testing {

inline constexpr int SHORT_SESSION_FPS = 6; // the scenario's
inline constexpr double SHORT_SESSION_PRE_S = 3.0;
inline constexpr double SHORT_SESSION_POST_S = 1.0;
inline constexpr double SHORT_SESSION_FADE_S = 0.5;

// Renders the scenario into `recording`, its truth into `truth`.
inline void render_short_session(const std::filesystem::path& recording,
                                 const std::filesystem::path& truth) {
    tools::run_checked({VELMORA_SYNTH_PATH, "--scenario",
                        (source_dir() / "tests/e2e/scenarios/short_session.json").string(), "--out",
                        recording.string(), "--truth", truth.string(), "--quiet"});
}

// Short clips around every goal of both teams, at the scenario's own frame rate.
inline pipeline::JobParams short_session_job(const std::filesystem::path& recording,
                                             const std::filesystem::path& out) {
    pipeline::JobParams p;
    p.input_video = to_utf8(recording);
    p.output_dir = to_utf8(out);
    p.my_pos = "oben";
    p.include_opponent_goals = true;
    p.analysis_fps = SHORT_SESSION_FPS;
    p.pre_s = SHORT_SESSION_PRE_S;
    p.post_s = SHORT_SESSION_POST_S;
    p.fade_s = SHORT_SESSION_FADE_S;
    return p;
}

// The goals of the truth, each found at its time and for its team, and each cut. Returns how
// many the truth holds.
inline std::size_t expect_truth_goals(const pipeline::JobResult& result,
                                      const std::filesystem::path& truth_file) {
    const nlohmann::json truth = nlohmann::json::parse(read_file(truth_file));
    const nlohmann::json& goals = truth["goals"];
    EXPECT_EQ(result.goals.size(), goals.size());
    for (std::size_t i = 0; i < goals.size() && i < result.goals.size(); ++i) {
        SCOPED_TRACE("goal " + std::to_string(i + 1));
        EXPECT_NEAR(result.goals[i].t, goals[i]["t"].get<double>(), 1.0);
        EXPECT_EQ(result.goals[i].team, goals[i]["team"].get<std::string>());
    }
    EXPECT_EQ(result.goals_cut, static_cast<int>(goals.size()));
    return goals.size();
}

// What ffprobe says of the streams of `file`; an empty object when it fails.
inline nlohmann::json probe_streams(const std::filesystem::path& file) {
    const auto r = tools::run_capture(
        {to_utf8(ffprobe_path()), "-v", "error", "-show_streams", "-of", "json", to_utf8(file)},
        tools::StderrMode::Null);
    return r && r->exit_code == 0 ? nlohmann::json::parse(r->output, nullptr, false)
                                  : nlohmann::json::object();
}

// The probed streams of one type ("video", "audio"), in order.
inline nlohmann::json streams_of(const nlohmann::json& probed, const std::string& type) {
    nlohmann::json found = nlohmann::json::array();
    for (const auto& s : probed.value("streams", nlohmann::json::array())) {
        if (s.value("codec_type", "") == type) {
            found.push_back(s);
        }
    }
    return found;
}

// The first of them; an empty object when there is none.
inline nlohmann::json stream_of(const nlohmann::json& probed, const std::string& type) {
    const nlohmann::json found = streams_of(probed, type);
    return found.empty() ? nlohmann::json::object() : found[0];
}

} // namespace velmora::testing
