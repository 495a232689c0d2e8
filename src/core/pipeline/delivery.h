// Delivery of a job's results: the highlights files and the whole-match cuts leave the run
// folder for the user's output folder, and the run folder goes once nothing in it is needed
// any more.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::pipeline {

// highlights_match_*.mp4 files in `dir`, ascending by name.
std::vector<std::filesystem::path> match_highlights_in(const std::filesystem::path& dir);

// match_NNN.mp4 files (three or more digits) in `dir`, ascending by name: the whole matches.
std::vector<std::filesystem::path> match_cuts_in(const std::filesystem::path& dir);

// Whether a delivery writes files of this name: highlights.mp4 and its companions, the
// per-match highlights and the whole matches.
bool is_delivery_name(const std::string& name);

// The existing files of `output_dir` that a delivery may replace or remove.
std::vector<std::filesystem::path> delivery_targets_in(const std::filesystem::path& output_dir,
                                                       bool with_match_results);

struct DeliveryOptions {
    // Where a note of a delivery under way is kept for the next start (pending deliveries).
    std::optional<std::filesystem::path> registry;
    // Told after each rename into the output folder, by its number from 0: for the tests of
    // a delivery cut short.
    std::function<void(std::size_t)> after_rename;
};

// Copies "highlights.mp4" of `run_dir` into `output_dir` and, with `with_match_results`, every
// highlights_match_*.mp4 of `run_dir` and every whole match of `run_dir`/match_cut, all or
// nothing: the copies replace their targets only once every one is complete. Only then are
// older highlights_match_*.mp4 files removed (without `with_match_results`) and, with
// `remove_run_dir`, the run folder. Returns the delivered files. When a copy fails, the
// output folder stays as it was, the run folder stays and velmora::Error names it
// (velmora::DiskFull naming the output folder when that is full). The renames and removals
// run under a journal (delivery_journal.h): a delivery of an earlier job cut short there is
// finished first, and the temporary copies that ended processes left there are removed.
std::vector<std::filesystem::path> deliver_results(const std::filesystem::path& run_dir,
                                                   const std::filesystem::path& output_dir,
                                                   bool with_match_results, bool remove_run_dir,
                                                   const DeliveryOptions& options = {});

} // namespace velmora::pipeline
