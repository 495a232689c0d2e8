#include "core/pipeline/delivery.h"

#include "core/model/error.h"
#include "core/model/messages.h"
#include "core/model/text.h"
#include "core/model/utf8_path.h"
#include "core/pipeline/delivery_journal.h"
#include "core/pipeline/highlights_index.h"
#include "core/tools/atomic_file.h"
#include "core/tools/temp_file.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <iterator>
#include <string>

namespace velmora::pipeline {

namespace fs = std::filesystem;

namespace {

bool ends_with_mp4(const std::string& name) {
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".mp4") == 0;
}

bool is_match_highlights(const std::string& name) {
    return name.rfind("highlights_match_", 0) == 0 && name.size() >= 21 && ends_with_mp4(name);
}

bool is_match_cut(const std::string& name) {
    const std::string prefix = "match_";
    if (name.rfind(prefix, 0) != 0 || !ends_with_mp4(name)) {
        return false;
    }
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    return digits.size() >= 3 && model::all_digits(digits);
}

// The files that describe highlights.mp4: its chapters, its goal list, the session picture.
bool is_highlights_companion(const std::string& name) {
    return std::find(std::begin(HIGHLIGHTS_COMPANION_NAMES), std::end(HIGHLIGHTS_COMPANION_NAMES),
                     name) != std::end(HIGHLIGHTS_COMPANION_NAMES);
}

std::vector<fs::path> files_in(const fs::path& dir,
                               const std::function<bool(const std::string&)>& keep) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (keep(to_utf8(it->path().filename()))) {
            out.push_back(it->path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

std::vector<fs::path> match_highlights_in(const fs::path& dir) {
    return files_in(dir, is_match_highlights);
}

std::vector<fs::path> match_cuts_in(const fs::path& dir) {
    return files_in(dir, is_match_cut);
}

bool is_delivery_name(const std::string& name) {
    return name == "highlights.mp4" || is_highlights_companion(name) || is_match_highlights(name) ||
           is_match_cut(name);
}

std::vector<fs::path> delivery_targets_in(const fs::path& output_dir, bool with_match_results) {
    return files_in(output_dir, [with_match_results](const std::string& name) {
        return name == "highlights.mp4" || is_highlights_companion(name) ||
               is_match_highlights(name) || (with_match_results && is_match_cut(name));
    });
}

std::vector<fs::path> deliver_results(const fs::path& run_dir, const fs::path& output_dir,
                                      bool with_match_results, bool remove_run_dir,
                                      const DeliveryOptions& options) {
    std::error_code ec;
    // An earlier delivery here that was cut short is finished before this one looks at the
    // folder; then its copies are no leftovers.
    recover_delivery(output_dir);
    sweep_delivery_leftovers(output_dir);
    std::vector<fs::path> results;
    if (fs::exists(run_dir / "highlights.mp4", ec)) {
        results.push_back(run_dir / "highlights.mp4");
        for (const char* name : HIGHLIGHTS_COMPANION_NAMES) {
            if (fs::exists(run_dir / name, ec)) {
                results.push_back(run_dir / name);
            }
        }
    }
    if (with_match_results) {
        for (const auto& list :
             {match_highlights_in(run_dir), match_cuts_in(run_dir / "match_cut")}) {
            results.insert(results.end(), list.begin(), list.end());
        }
    }
    // All or nothing: every result is first copied beside its target under a temporary name,
    // and renamed over it only once all have arrived. A failed copy leaves the output folder
    // as it was, and the results stay in the run folder.
    std::deque<tools::TempFile> copies;
    for (const auto& file : results) {
        const fs::path target = output_dir / file.filename();
        copies.emplace_back(tools::temp_sibling(target));
        try {
            // A rename fails where a folder stands in the way: found before anything moves.
            if (fs::exists(target, ec) && !fs::is_regular_file(target, ec)) {
                throw file_error(target, std::make_error_code(std::errc::is_a_directory));
            }
            tools::copy_file_beside(file, copies.back().path(), target);
        } catch (const Error& e) {
            if (e.kind() == ErrorKind::disk_full) {
                throw DiskFull(output_dir, model::message(model::Msg::delivery_failed,
                                                          {to_utf8(run_dir), e.what()}));
            }
            throw Error(model::message(model::Msg::delivery_failed, {to_utf8(run_dir), e.what()}),
                        ErrorKind::output_folder);
        }
    }
    DeliveryJournal journal;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto size = fs::file_size(copies[i].path(), ec);
        journal.moves.push_back(
            {to_utf8(copies[i].path().filename()), to_utf8(results[i].filename()), ec ? 0 : size});
    }
    if (!with_match_results) {
        for (const auto& old : match_highlights_in(output_dir)) {
            journal.removals.push_back(to_utf8(old.filename()));
        }
    }
    try {
        begin_delivery(output_dir, journal, options.registry);
    } catch (const Error& e) {
        throw Error(model::message(model::Msg::delivery_failed, {to_utf8(run_dir), e.what()}),
                    e.kind() == ErrorKind::disk_full ? ErrorKind::disk_full
                                                     : ErrorKind::output_folder);
    }
    std::vector<fs::path> delivered;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const fs::path target = output_dir / results[i].filename();
        fs::rename(copies[i].path(), target, ec);
        if (ec) {
            // Renames within one folder fail only when something stands in the way. Those
            // done stay; the journal goes, as nothing could complete it.
            const Error error(model::message(model::Msg::delivery_failed,
                                             {to_utf8(run_dir), file_error(target, ec).what()}),
                              ErrorKind::output_folder);
            end_delivery(output_dir, options.registry);
            throw error;
        }
        delivered.push_back(target);
        if (options.after_rename) {
            options.after_rename(i);
        }
    }
    for (const auto& old : journal.removals) {
        fs::remove(output_dir / from_utf8(old), ec); // a leftover that cannot go does not fail
    }
    end_delivery(output_dir, options.registry);
    if (remove_run_dir) {
        fs::remove_all(run_dir, ec); // clean-up errors are not the user's problem
    }
    return delivered;
}

} // namespace velmora::pipeline
