// What a job is asked to do: the recording, the output folder and every setting of the cut,
// in one struct that the window and the command line fill and the job's checks read.
#pragma once

#include "core/model/callbacks.h"
#include "core/model/defaults.h"
#include "core/model/time_left.h"
#include "core/pipeline/analysis_cache.h"
#include "core/tools/cancel.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::pipeline {

struct JobParams {
    std::filesystem::path app_dir; // where shipped ffmpeg/ffprobe are looked for
    std::string input_video;
    // Further files of the same session, in order (a recorder that split the recording, or
    // one started again): analysed and cut as one recording with `input_video`.
    std::vector<std::string> next_parts;
    std::string output_dir;
    std::string my_pos = "unten"; // HUD row of the user's team: "oben" or "unten"
    std::string team_label;       // recorded in the events file only
    double pre_s = model::DEFAULT_PRE_S;
    double post_s = model::DEFAULT_POST_S;
    double fade_s = model::DEFAULT_FADE_S;
    int analysis_fps = model::DEFAULT_ANALYSIS_FPS;
    int scale = model::DEFAULT_SCALE;
    int confirm_frames = model::DEFAULT_CONFIRM_FRAMES;
    // Decodes the recording faster for the analysis: also skips the frames that no other frame
    // refers to when the analysis rate is at most half the recording's (the loop filter is
    // skipped always). A goal may then be seen up to a second apart.
    bool fast_analysis = false;
    // Lets ffmpeg decode the recording for the analysis on a graphics card where it finds one;
    // a hardware decode that fails is done again on the processor, with a warning.
    bool hwaccel = false;
    bool make_match_cut = false;
    bool include_opponent_goals = false; // cut the opponent's goals too (both are always found)
    std::string audio_mode = "1";
    std::string intro_video;
    std::optional<std::string> session_id;
    // A run folder that the caller made with make_session_workdir (to keep its own log in
    // it); without one the job makes its own from the session id.
    std::optional<std::filesystem::path> run_dir;
    bool export_only_highlights = true; // false keeps the run folder
    // Goals (and events) from an events file of an earlier run, maybe edited by hand: the job
    // then cuts without reading the score display again.
    std::optional<std::filesystem::path> events_file;
    // Takes an events file that names another recording (another name, length or content);
    // without it such a file is refused before any work.
    bool events_any_recording = false;
    // Where finished analyses are kept (velmora-cli and the window pass the per-user folder);
    // without one every job analyses.
    std::optional<std::filesystem::path> analysis_cache;
    // Where a delivery under way is noted for the next start (pipeline::deliveries_folder).
    std::optional<std::filesystem::path> deliveries_registry;
    // Goals (and events) already known, say reviewed by the user: cut without analysing.
    std::optional<StoredAnalysis> analysis;
    // Stop after the analysis: the result carries its events and goals; nothing is cut.
    bool analysis_only = false;
    // Set from another thread to stop the job: it then ends with tools::Cancelled at its
    // next log line, stage or progress report, and its running child process is killed.
    tools::CancelFlag* cancel = nullptr;
    // Told each stage of the job as it begins, on the job's thread (model::stage_text names it).
    StageFn on_stage;
    // Told the job's work in seconds of media as it goes, on the job's thread: for an
    // estimate of the time left (model::TimeLeft).
    std::function<void(const model::Work&)> on_work;
};

} // namespace velmora::pipeline
