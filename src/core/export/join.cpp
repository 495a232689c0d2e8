/*
 * Builds ffmpeg command lines that join clips or add chapters by stream copy, and runs them.
 * concat_clips first lets joined_without_join deal with an empty list or a single clip; for two or
 * more it writes a list file into the output's folder and passes the command from concat_args to
 * run_concat, which also watches ffmpeg's log. The list file's name is fixed, so two joins into
 * one folder must not run at the same time. add_chapters is a separate pass over an existing
 * video, and clamped_fades is plain arithmetic that touches no file.
 */
#include "core/export/join.h"

#include "core/export/arg_text.h"
#include "core/model/error.h"
#include "core/model/messages.h"
#include "core/model/progress_split.h"
#include "core/model/utf8_path.h"
#include "core/tools/atomic_file.h"
#include "core/tools/ffmpeg_runner.h"
#include "core/tools/media_input.h"
#include "core/tools/path_arg.h"
#include "core/tools/probe.h"
#include "core/tools/process.h"
#include "core/tools/temp_file.h"

#include <algorithm>

namespace velmora::exporter {

namespace fs = std::filesystem;

std::vector<std::string> detail::copy_args(const fs::path& ffmpeg, const fs::path& clip,
                                           const fs::path& out_path) {
    return {to_utf8(ffmpeg),          "-y", "-i", tools::path_arg(clip), "-c", "copy",
            tools::path_arg(out_path)};
}

std::string detail::concat_list_text(const std::vector<fs::path>& resolved_clips) {
    std::string text;
    for (const auto& clip : resolved_clips) {
        text += tools::concat_list_entry(clip);
    }
    return text;
}

std::vector<std::string> detail::concat_args(const fs::path& ffmpeg, const fs::path& list_file,
                                             const fs::path& out_path) {
    // "-safe 0" lets the demuxer accept absolute paths in the list, which it refuses by default.
    std::vector<std::string> a{
        to_utf8(ffmpeg), "-y", "-f", "concat", "-safe", "0", "-i", tools::path_arg(list_file), "-c",
        "copy"};
    // ffmpeg applies output options to the next output named, so these must come before the path.
    append(a, faststart_args());
    a.push_back(tools::path_arg(out_path));
    return a;
}

void detail::run_concat(const std::vector<std::string>& argv, double out_seconds,
                        const ProgressFn& on_progress) {
    // Keeps the first matching line only. It is looked at after the run returns, so a run that
    // throws by itself never reaches the check below.
    std::string unopened;
    tools::run_ffmpeg_checked(argv, out_seconds, on_progress, [&unopened](const std::string& line) {
        // Only the demuxer's own message counts, not a path that happens to hold its words.
        if (unopened.empty() && line.starts_with("[concat @") &&
            line.find(CONCAT_OPEN_FAILURE) != std::string::npos) {
            unopened = line;
        }
    });
    if (!unopened.empty()) {
        // ffmpeg ends such a join with status 0, and the output lacks every clip from there on.
        throw Error(model::message(model::Msg::join_incomplete,
                                   {unopened, tools::command_line_text(argv)}));
    }
}

bool detail::joined_without_join(const fs::path& ffmpeg, const std::vector<fs::path>& clips,
                                 const fs::path& out_path, const ProgressFn& on_progress,
                                 double out_seconds) {
    if (clips.empty()) {
        throw Error(NO_CLIPS_MESSAGE);
    }
    if (clips.size() == 1) {
        tools::run_ffmpeg_to_end(copy_args(ffmpeg, clips.front(), out_path), out_seconds,
                                 on_progress);
        return true;
    }
    return false;
}

void add_chapters(const fs::path& ffmpeg, const fs::path& video, const fs::path& chapters,
                  const fs::path& out_path) {
    // "-map 0" keeps every stream of the video, where ffmpeg would otherwise pick one per type;
    // "-map_chapters 1" takes the chapters from the second input, so the order of the two inputs
    // matters.
    std::vector<std::string> args{to_utf8(ffmpeg),
                                  "-y",
                                  "-i",
                                  tools::path_arg(video),
                                  "-i",
                                  tools::path_arg(chapters),
                                  "-map",
                                  "0",
                                  "-map_chapters",
                                  "1",
                                  "-c",
                                  "copy"};
    detail::append(args, detail::faststart_args());
    args.push_back(tools::path_arg(out_path));
    tools::run_checked(args);
}

void concat_clips(const fs::path& ffmpeg, const std::vector<fs::path>& clips,
                  const fs::path& out_path, const ProgressFn& on_progress, double out_seconds) {
    if (detail::joined_without_join(ffmpeg, clips, out_path, on_progress, out_seconds)) {
        return;
    }
    std::vector<fs::path> inputs;
    inputs.reserve(clips.size());
    for (const auto& c : clips) {
        // The demuxer reads relative entries from the list file's folder, not from the working
        // directory.
        inputs.push_back(detail::resolved(c));
    }
    const std::string text = detail::concat_list_text(inputs);
    const fs::path folder = detail::resolved(out_path).parent_path();
    fs::create_directories(folder);
    const fs::path list_file = folder / CONCAT_LIST_NAME;
    // Set up before the write, so the list also goes when the write or the join throws.
    const tools::TempFile cleanup(list_file);
    tools::write_file_atomically(list_file, text);
    model::ProgressSplit done(on_progress, {1.0});
    detail::run_concat(detail::concat_args(ffmpeg, list_file, out_path), out_seconds, done.step(0));
    done.report(0, 1.0);
}

// The result has one entry fewer than `durations`, and none for zero or one clip. Durations 10, 4
// and 20 with a fade of 2 give 1.8 and 1.8 (0.45 * 4): together 3.6 s of the middle clip's 4. A
// negative fade or duration yields 0.
std::vector<double> clamped_fades(const std::vector<double>& durations, double fade_s) {
    std::vector<double> fades;
    for (std::size_t i = 1; i < durations.size(); ++i) {
        const double room = MAX_FADE_SHARE * std::min(durations[i - 1], durations[i]);
        fades.push_back(std::max(0.0, std::min(fade_s, room)));
    }
    return fades;
}

} // namespace velmora::exporter
