#include "core/export/join.h"

#include "core/export/arg_text.h"
#include "core/export/temp_file.h"
#include "core/model/error.h"
#include "core/model/utf8_path.h"
#include "core/tools/atomic_file.h"
#include "core/tools/path_arg.h"
#include "core/tools/probe.h"
#include "core/tools/process.h"

#include <algorithm>

namespace velmora::exporter {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr const char* LINE_END = "\r\n";
#else
constexpr const char* LINE_END = "\n";
#endif

std::string label(const char* prefix, std::size_t i, const char* suffix = "") {
    return prefix + std::to_string(i) + suffix;
}

} // namespace

std::vector<std::string> detail::copy_args(const fs::path& ffmpeg, const fs::path& clip,
                                           const fs::path& out_path) {
    return {to_utf8(ffmpeg),          "-y", "-i", tools::path_arg(clip), "-c", "copy",
            tools::path_arg(out_path)};
}

std::string detail::concat_list_text(const std::vector<fs::path>& resolved_clips) {
    std::string text;
    for (const auto& clip : resolved_clips) {
        const std::string p = to_utf8(clip);
        if (p.find_first_of("\r\n") != std::string::npos) {
            throw Error("Dateiname mit Zeilenumbruch kann nicht zusammengefügt werden: " + p);
        }
        text += "file " + tools::single_quoted(p);
        text += LINE_END;
    }
    return text;
}

std::vector<std::string> detail::concat_args(const fs::path& ffmpeg, const fs::path& list_file,
                                             const fs::path& out_path) {
    return {to_utf8(ffmpeg),
            "-y",
            "-f",
            "concat",
            "-safe",
            "0",
            "-i",
            tools::path_arg(list_file),
            "-c",
            "copy",
            "-movflags",
            "+faststart",
            tools::path_arg(out_path)};
}

void detail::run_concat(const std::vector<std::string>& argv) {
    tools::ProcessConfig cfg;
    cfg.err = tools::StderrMode::MergeIntoStdout;
    cfg.limits = tools::ENCODE_LIMITS;
    tools::Process p(argv, cfg);
    tools::OutputTail tail; // the end of the output says what went wrong
    std::string unopened;
    for (std::string line; p.read_line(line);) {
        if (line.empty()) {
            continue;
        }
        // Only the demuxer's own message counts, not a path that happens to hold its words.
        if (unopened.empty() && line.starts_with("[concat @") &&
            line.find(CONCAT_OPEN_FAILURE) != std::string::npos) {
            unopened = line;
        }
        tail.add(line);
    }
    const int code = p.wait();
    if (code != 0) {
        throw ProcessError(tools::command_line_text(argv), code, tail.text());
    }
    if (!unopened.empty()) {
        // ffmpeg ends such a join with status 0, and the output lacks every clip from there on.
        throw Error("Zusammenfügen unvollständig, eine Datei ließ sich nicht öffnen:\n" + unopened +
                    "\nBefehl: " + tools::command_line_text(argv));
    }
}

void concat_clips(const fs::path& ffmpeg, const std::vector<fs::path>& clips,
                  const fs::path& out_path) {
    if (clips.empty()) {
        throw Error(NO_CLIPS_MESSAGE);
    }
    if (clips.size() == 1) {
        tools::run_checked(detail::copy_args(ffmpeg, clips.front(), out_path));
        return;
    }
    std::vector<fs::path> inputs;
    inputs.reserve(clips.size());
    for (const auto& c : clips) {
        inputs.push_back(detail::resolved(c));
    }
    const std::string text = detail::concat_list_text(inputs);
    const fs::path folder = detail::resolved(out_path).parent_path();
    fs::create_directories(folder);
    const fs::path list_file = folder / CONCAT_LIST_NAME;
    const detail::TempFile cleanup(list_file);
    tools::write_file_atomically(list_file, text);
    detail::run_concat(detail::concat_args(ffmpeg, list_file, out_path));
}

std::vector<double> detail::clamped_fades(const std::vector<double>& durations, double fade_s) {
    std::vector<double> fades;
    for (std::size_t i = 1; i < durations.size(); ++i) {
        const double room = MAX_FADE_SHARE * std::min(durations[i - 1], durations[i]);
        fades.push_back(std::max(0.0, std::min(fade_s, room)));
    }
    return fades;
}

std::string detail::crossfade_graph(const std::vector<double>& durations,
                                    const std::vector<double>& fades) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < durations.size(); ++i) {
        parts.push_back("[" + std::to_string(i) + ":v]setpts=PTS-STARTPTS,format=yuv420p[v" +
                        std::to_string(i) + "]");
        parts.push_back("[" + std::to_string(i) + ":a]asetpts=PTS-STARTPTS[a" + std::to_string(i) +
                        "]");
    }
    std::string prev_v = "v0";
    std::string prev_a = "a0";
    double total = durations.empty() ? 0.0 : durations.front();
    for (std::size_t i = 1; i < durations.size(); ++i) {
        const double fade_s = i - 1 < fades.size() ? fades[i - 1] : 0.0;
        const std::string fade = fixed3(fade_s);
        const double offset = std::max(0.0, total - fade_s);
        parts.push_back("[" + prev_v + "][" + label("v", i) + "]xfade=transition=fade:duration=" +
                        fade + ":offset=" + fixed3(offset) + "[" + label("v", i, "x") + "]");
        parts.push_back("[" + prev_a + "][" + label("a", i) + "]acrossfade=d=" + fade + "[" +
                        label("a", i, "x") + "]");
        prev_v = label("v", i, "x");
        prev_a = label("a", i, "x");
        total = total + durations[i] - fade_s;
    }
    parts.push_back("[" + prev_v + "]format=yuv420p[vout]");
    std::string graph;
    for (const auto& p : parts) {
        if (!graph.empty()) {
            graph += ';';
        }
        graph += p;
    }
    return graph;
}

std::string detail::crossfade_graph(const std::vector<double>& durations, double fade_s) {
    return crossfade_graph(
        durations, std::vector<double>(durations.empty() ? 0 : durations.size() - 1, fade_s));
}

std::vector<std::string> detail::crossfade_args(const fs::path& ffmpeg,
                                                const std::vector<fs::path>& clips,
                                                const std::vector<double>& durations,
                                                const fs::path& out_path,
                                                const std::vector<double>& fades) {
    std::vector<std::string> a{to_utf8(ffmpeg), "-y"};
    for (const auto& c : clips) {
        a.insert(a.end(), {"-i", tools::path_arg(c)});
    }
    const std::string last_audio =
        clips.size() > 1 ? label("[a", clips.size() - 1, "x]") : std::string("[a0]");
    a.insert(a.end(), {"-filter_complex",
                       crossfade_graph(durations, fades),
                       "-map",
                       "[vout]",
                       "-map",
                       last_audio,
                       "-c:v",
                       "libx264",
                       "-preset",
                       "veryfast",
                       "-crf",
                       "18",
                       "-pix_fmt",
                       "yuv420p",
                       "-profile:v",
                       "high",
                       "-level",
                       "4.2",
                       "-c:a",
                       "aac",
                       "-b:a",
                       "192k",
                       "-movflags",
                       "+faststart",
                       tools::path_arg(out_path)});
    return a;
}

void build_highlights_crossfade(const fs::path& ffmpeg, const fs::path& ffprobe,
                                const std::vector<fs::path>& clips, const fs::path& out_path,
                                double fade_s, const LogFn& on_log) {
    if (clips.empty()) {
        throw Error(NO_CLIPS_MESSAGE);
    }
    if (clips.size() == 1) {
        tools::run_checked(detail::copy_args(ffmpeg, clips.front(), out_path));
        return;
    }
    // Written with three decimals, a shorter fade reads 0, and acrossfade takes d=0 for its
    // default of 44100 samples: sound would run ahead of the picture. Such joins need none.
    if (!(fade_s >= MIN_FADE_S)) {
        concat_clips(ffmpeg, clips, out_path);
        return;
    }
    std::vector<double> durations;
    durations.reserve(clips.size());
    for (const auto& c : clips) {
        durations.push_back(tools::ffprobe_stream_duration(ffprobe, fs::absolute(c)));
    }
    // A fade longer than a clip makes acrossfade drop the sound and still succeed.
    const std::vector<double> fades = detail::clamped_fades(durations, fade_s);
    bool too_short = false;
    for (std::size_t i = 0; i < fades.size(); ++i) {
        if (fades[i] < MIN_FADE_S) {
            too_short = true;
        }
        if (fades[i] < fade_s && on_log) {
            on_log("WARN: \u00dcberblendung zwischen Clip " + std::to_string(i + 1) + " und " +
                   std::to_string(i + 2) + " auf " + detail::fixed3(fades[i]) +
                   " s gek\u00fcrzt, die Clips sind zu kurz f\u00fcr " + detail::fixed3(fade_s) +
                   " s.");
        }
    }
    if (too_short) {
        concat_clips(ffmpeg, clips, out_path);
        return;
    }
    tools::run_checked(detail::crossfade_args(ffmpeg, clips, durations, out_path, fades));
}

} // namespace velmora::exporter
