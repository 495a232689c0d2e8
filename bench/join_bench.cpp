// Times the crossfade join of N goal-like clips: 1080p30, about 10 s each, alternating two
// distinct pictures and tones, encoded like the job's clips. The clips are made once and
// reused from the cache folder; bench/job_speed.sh runs this under /usr/bin/time -v for the
// peak memory.
//
//   join_bench N [--cache DIR] [--fade S] [--only-clips]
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

// Clip i shows one of two pictures, each starting at a different moment of its pattern, so
// every clip differs from its neighbours and from the other clips.
std::vector<std::string> clip_args(const fs::path& ffmpeg, int i, const fs::path& out) {
    const std::string dur = std::to_string(CLIP_S);
    const std::string video = i % 2 == 0 ? "testsrc2=size=1920x1080:rate=30:duration=" + dur
                                         : "smptehdbars=size=1920x1080:rate=30:duration=" + dur;
    const std::string motion = "drawbox=x=mod(t*240+" + std::to_string(i * 97) +
                               "\\,1700):y=440:w=200:h=200:color=white@0.8:t=fill";
    const std::string audio = "sine=frequency=" + std::to_string(i % 2 == 0 ? 330 : 550) +
                              ":sample_rate=48000:duration=" + dur;
    return {ffmpeg.string(),
            "-y",
            "-v",
            "error",
            "-f",
            "lavfi",
            "-i",
            video,
            "-f",
            "lavfi",
            "-i",
            audio,
            "-vf",
            motion,
            "-ac",
            "2",
            "-c:v",
            "libx264",
            "-preset",
            "veryfast",
            "-crf",
            "18",
            "-pix_fmt",
            "yuv420p",
            "-c:a",
            "aac",
            "-b:a",
            "192k",
            "-movflags",
            "+faststart",
            out.string()};
}

std::vector<fs::path> cached_clips(const fs::path& ffmpeg, const fs::path& cache, int n) {
    fs::create_directories(cache);
    std::vector<fs::path> clips;
    for (int i = 1; i <= n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "clip_%03d.mp4", i);
        const fs::path clip = cache / name;
        if (!fs::exists(clip) || fs::file_size(clip) == 0) {
            // Written aside and renamed, so a stopped run leaves no half clip in the cache.
            const fs::path part = cache / (std::string(name) + ".part.mp4");
            tools::run_checked(clip_args(ffmpeg, i, part));
            fs::rename(part, clip);
        }
        clips.push_back(clip);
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
        const auto clips = cached_clips(*ffmpeg, cache, n);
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
