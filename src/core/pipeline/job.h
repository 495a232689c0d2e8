// One job from a recording to the files in the user's output folder: HUD crop, analysis,
// events file, clips, highlights, match cuts, delivery and clean-up.
#pragma once

#include "core/model/callbacks.h"
#include "core/model/defaults.h"
#include "core/model/session_part.h"
#include "core/pipeline/analysis_cache.h"
#include "core/pipeline/job_params.h"

#include "core/tools/cancel.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::pipeline {

// What a finished job did, for the caller to print or show.
struct JobResult {
    std::filesystem::path run_dir; // removed at the end unless the caller asked to keep it
    bool run_dir_kept = false;
    std::vector<std::filesystem::path> delivered; // files written into the output folder
    int goals_found = 0; // goals of the analysis (or given), both teams', cut or not
    // Of the goals of the teams the job cuts: those to cut, and those marked to get no clip.
    int goals_wanted = 0;
    int goals_left_out = 0;
    int goals_cut = 0; // goal clips that made it into the highlights
    // Goals of the teams the job cuts that got no clip although nobody left them out, each
    // with a line for the user that says why (also logged as a "WARN" line).
    struct GoalNotCut {
        model::GoalEvent goal;
        std::string why;
    };
    std::vector<GoalNotCut> goals_not_cut;
    std::vector<std::string> warnings; // the job's "WARN" log lines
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
