// Times the crossfade join of N goal-like clips: 1080p30, 10 s each, alternating two distinct
// pictures and tones, cut like the job's clips. The clips are made once and
// reused from the cache folder; bench/job_speed.sh runs this under /usr/bin/time -v for the
// peak memory.
//
//   join_bench N [--cache DIR] [--fade S] [--only-clips]
#include "core/export/clip_cut.h"
#include "core/export/join.h"
#include "core/tools/locate.h"
#include "core/tools/probe.h"
#include "core/tools/process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace velmora;

constexpr double CLIP_S = 10.0;
constexpr double SOURCE_S = 60.0;

// One of two pictures with a moving box and a tone of its own: the clips' raw material.
std::vector<std::string> source_args(const fs::path& ffmpeg, int visual, const fs::path& out) {
    const std::string dur = std::to_string(SOURCE_S);
    const std::string pattern = visual == 0 ? "testsrc2" : "smptehdbars";
    return {ffmpeg.string(),
            "-y",
            "-v",
            "error",
            "-f",
            "lavfi",
            "-i",
            pattern + "=size=1920x1080:rate=30:duration=" + dur,
            "-f",
            "lavfi",
            "-i",
            "sine=frequency=" + std::to_string(visual == 0 ? 330 : 550) +
                ":sample_rate=48000:duration=" + dur,
            "-vf",
            "drawbox=x=mod(t*240\\,1700):y=440:w=200:h=200:color=white@0.8:t=fill",
            "-ac",
            "2",
            "-c:v",
            "libx264",
            "-preset",
            "ultrafast",
            "-c:a",
            "aac",
            out.string()};
}

// Written aside and renamed, so a stopped run leaves no half file in the cache.
template <typename Make> void make_once(const fs::path& file, Make make) {
    if (fs::exists(file) && fs::file_size(file) > 0) {
        return;
    }
    const fs::path part = file.parent_path() / (file.filename().string() + ".part.mp4");
    make(part);
    fs::rename(part, file);
}

// Clip i alternates between the two sources and starts at its own moment of the pattern;
// it is cut by the job's own clip cutter, with the key frames the job gives goal clips.
std::vector<fs::path> cached_clips(const fs::path& ffmpeg, const fs::path& ffprobe,
                                   const fs::path& cache, int n) {
    fs::create_directories(cache);
    const fs::path sources[] = {cache / "source_a.mp4", cache / "source_b.mp4"};
    for (int v = 0; v < 2; ++v) {
        make_once(sources[v],
                  [&](const fs::path& part) { tools::run_checked(source_args(ffmpeg, v, part)); });
    }
    std::vector<fs::path> clips;
    for (int i = 1; i <= n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "keyed_clip_%03d.mp4", i);
        const fs::path& source = sources[i % 2];
        const double start = (i * 7) % static_cast<int>(SOURCE_S - CLIP_S);
        make_once(cache / name, [&](const fs::path& part) {
            std::vector<int> positions;
            for (const auto& s : tools::ffprobe_list_audio_streams(ffprobe, source)) {
                positions.push_back(s.index);
            }
            exporter::cut_clip(ffmpeg, source, start, start + CLIP_S, part, "1", positions,
                               exporter::crossfade_key_frames(CLIP_S, exporter::DEFAULT_FADE_S));
        });
        clips.push_back(cache / name);
    }
    return clips;
}

int usage() {
    std::fprintf(stderr, "usage: join_bench N [--cache DIR] [--fade S] [--only-clips]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const int n = std::atoi(argv[1]);
    fs::path cache = "build/bench-cache/join_clips";
    double fade = exporter::DEFAULT_FADE_S;
    bool only_clips = false; // prepares the cache outside the timed run
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cache" && i + 1 < argc) {
            cache = argv[++i];
        } else if (a == "--fade" && i + 1 < argc) {
            fade = std::atof(argv[++i]);
        } else if (a == "--only-clips") {
            only_clips = true;
        } else {
            return usage();
        }
    }
    if (n < 1) {
        return usage();
    }
    const auto ffmpeg = tools::find_on_path("ffmpeg");
    const auto ffprobe = tools::find_on_path("ffprobe");
    if (!ffmpeg || !ffprobe) {
        std::fprintf(stderr, "join_bench: ffmpeg and ffprobe must be on the PATH\n");
        return 1;
    }
    try {
        const auto clips = cached_clips(*ffmpeg, *ffprobe, cache, n);
        if (only_clips) {
            return 0;
        }
        const fs::path out = cache / ("joined_" + std::to_string(n) + ".mp4");
        const auto t0 = std::chrono::steady_clock::now();
        exporter::build_highlights_crossfade(
            *ffmpeg, *ffprobe, clips, out, fade,
            [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
        const auto length = tools::ffprobe_duration_seconds(*ffprobe, out);
        std::printf("join of %d clips: %.2f s, output %.2f s (expected %.2f s)\n", n, took.count(),
                    length.value_or(0.0), n * CLIP_S - (n - 1) * fade);
        fs::remove(out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "join_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
