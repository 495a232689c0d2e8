// One job from a recording to the files in the user's output folder: HUD crop, analysis,
// events file, clips, highlights, match cuts, delivery and clean-up.
#pragma once

#include "core/model/callbacks.h"
#include "core/model/defaults.h"
#include "core/model/session_part.h"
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
    // Decodes the recording faster for the analysis (the loop filter skipped, and frames
    // that no other frame refers to when the analysis rate is at most half the recording's).
    bool fast_analysis = false;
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
    // Where finished analyses are kept (velmora-cli and the window pass the per-user folder);
    // without one every job analyses.
    std::optional<std::filesystem::path> analysis_cache;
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

// What a finished job did, for the caller to print or show.
struct JobResult {
    std::filesystem::path run_dir; // removed at the end unless the caller asked to keep it
    bool run_dir_kept = false;
    std::vector<std::filesystem::path> delivered; // files written into the output folder
    int goals_found = 0;                          // goals of the analysis, both teams'
    int goals_wanted = 0;                         // those of the teams the job cuts
    int goals_cut = 0;                            // goal clips that made it into the highlights
    std::vector<std::string> warnings;            // the job's "WARN" log lines
    // What the analysis found (or the job was given), goals numbered by their matches.
    std::vector<model::Event> events;
    std::vector<model::GoalEvent> goals;
    // The recording's files with their places in the session (one for a single recording).
    std::vector<model::SessionPart> parts;
};

// The files of the job's recording, in order.
std::vector<std::filesystem::path> recording_files(const JobParams& params);

// Runs the whole job on the calling thread. Throws velmora::Error (or ProcessError) with a
// message for the user, also for a failed file operation (never a bare filesystem error),
// tools::Cancelled once `cancel` was set; a job without goals and
// without intro returns early, delivering nothing. A result that could not be delivered is
// an error that names the run folder where it lies.
JobResult export_all(const JobParams& params, const LogFn& log_fn, const ProgressFn& prog_fn);

} // namespace velmora::pipeline
