#include "core/pipeline/delivery.h"

#include "core/model/utf8_path.h"
#include "core/tools/atomic_file.h"

#include <algorithm>

namespace velmora::pipeline {

namespace fs = std::filesystem;

std::vector<fs::path> match_highlights_in(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = to_utf8(it->path().filename());
        if (name.rfind("highlights_match_", 0) == 0 && name.size() >= 21 &&
            name.compare(name.size() - 4, 4, ".mp4") == 0) {
            out.push_back(it->path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

void deliver_results(const fs::path& run_dir, const fs::path& output_dir,
                     bool with_match_highlights, bool remove_run_dir,
                     const std::function<void(const std::string&)>& log) {
    std::error_code ec;
    if (!with_match_highlights) {
        for (const auto& old : match_highlights_in(output_dir)) {
            fs::remove(old, ec); // a leftover that cannot go does not stop delivery
        }
    }
    std::vector<fs::path> results;
    if (fs::exists(run_dir / "highlights.mp4", ec)) {
        results.push_back(run_dir / "highlights.mp4");
    }
    if (with_match_highlights) {
        const auto per_match = match_highlights_in(run_dir);
        results.insert(results.end(), per_match.begin(), per_match.end());
    }
    bool all_delivered = true;
    for (const auto& file : results) {
        // Written beside the target and renamed over it: a failed copy never costs the user
        // the older file of that name.
        try {
            tools::copy_file_atomically(file, output_dir / file.filename());
        } catch (const std::exception&) {
            all_delivered = false;
        }
    }
    if (!all_delivered) {
        // The result exists only in the run folder now; keep it and say where.
        log("WARN: Kopieren in den Ausgabeordner fehlgeschlagen, Ergebnis liegt in: " +
            to_utf8(run_dir));
        return;
    }
    if (remove_run_dir) {
        fs::remove_all(run_dir, ec); // clean-up errors are not the user's problem
    }
}

} // namespace velmora::pipeline
