// Delivery of a job's results: the highlights files leave the run folder for the user's
// output folder, and the run folder goes once nothing in it is needed any more.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmora::pipeline {

// highlights_match_*.mp4 files in `dir`, ascending by name.
std::vector<std::filesystem::path> match_highlights_in(const std::filesystem::path& dir);

// Copies "highlights.mp4" and, with `with_match_highlights`, every highlights_match_*.mp4 of
// `run_dir` into `output_dir`; without it, older highlights_match_*.mp4 files are removed from
// `output_dir` first. Each copy replaces its target only when complete. When every result
// arrived and `remove_run_dir` is set, the run folder is removed; when a copy failed, the run
// folder stays and a warning says where the result is.
void deliver_results(const std::filesystem::path& run_dir, const std::filesystem::path& output_dir,
                     bool with_match_highlights, bool remove_run_dir,
                     const std::function<void(const std::string&)>& log);

} // namespace velmora::pipeline
