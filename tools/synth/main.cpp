// velmora-synth: renders a synthetic gaming-session recording (or its HUD-crop video) from a
// JSON scenario, with the ground truth of every kick-off, break, goal and HUD interval.
#include "synth/scenario.h"
#include "synth/timeline.h"
#include "synth/video_writer.h"

#include "core/model/error.h"
#include "core/model/utf8_path.h"
#include "core/tools/atomic_file.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <optional>

namespace {

using namespace velmora;

// Under quiet the result is an empty ProgressFn rather than a printer that prints nothing.
// Otherwise the returned callable owns its own copy of `what`, so it stays usable after the
// caller's string is gone.
synth::ProgressFn progress_printer(const std::string& what, bool quiet) {
    if (quiet) {
        return {};
    }
    // `last` lives inside the callable, which is why the lambda is mutable. Starting at -1 makes
    // the first report print even when it is 0%.
    return [what, last = -1](double f) mutable {
        // The cast truncates, so 0.999 still shows 99% and the closing newline comes only once f
        // reaches 1.0.
        const int pct = static_cast<int>(f * 100.0);
        // A long render may report far more often than once per percent; only a changed whole
        // percent reaches the terminal.
        if (pct != last) {
            last = pct;
            std::fprintf(stderr, "\r%s: %3d%%", what.c_str(), pct);
            if (pct >= 100) {
                std::fprintf(stderr, "\n");
            }
            std::fflush(stderr);
        }
    };
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"velmora-synth: renders a synthetic 1920x1080 gaming-session recording whose\n"
                 "top-left corner shows a football game's score HUD, scripted by a JSON scenario\n"
                 "(format: tools/synth/README.md), together with its ground truth.\n\n"
                 "Examples:\n"
                 "  velmora-synth --scenario tools/synth/scenarios/demo.json --out demo.mp4 "
                 "--truth demo_truth.json\n"
                 "  velmora-synth --scenario s.json --hud-crop crop.mp4 --analysis-fps 12 "
                 "--scale 3 --truth t.json\n"};
    std::string scenario_path;
    std::string out_path;
    std::string truth_path;
    std::string crop_path;
    // Left empty when the option is absent, so that a value given on the command line can be told
    // from one the scenario should supply. `seed` and `crf` work the same way.
    std::optional<int> fps;
    int analysis_fps = 12;
    int scale = 3;
    std::optional<long long> seed;
    std::optional<int> crf;
    synth::EncodeOptions enc;
    std::string ffmpeg = "ffmpeg";
    std::string recorder = "plain";
    bool quiet = false;

    app.add_option("--scenario", scenario_path, "Scenario file (JSON)")->required();
    app.add_option("--out", out_path,
                   "Write the full recording here (MP4: H.264 1920x1080, "
                   "AAC tracks \"Game\" and \"Mic\")");
    app.add_option("--truth", truth_path,
                   "Write the ground truth here (JSON). Its times are frames of --out, or of "
                   "--hud-crop when --out is not given");
    app.add_option("--hud-crop", crop_path,
                   "Write the grey HUD-crop video here, as the crop stage would make it from the "
                   "recording (420x160 corner times --scale, at --analysis-fps)");
    app.add_option("--fps", fps, "Frame rate of --out (default: the scenario's, else 15)")
        ->check(CLI::Range(1, 120));
    app.add_option("--analysis-fps", analysis_fps, "Frame rate of --hud-crop")
        ->check(CLI::Range(1, 120))
        ->capture_default_str();
    app.add_option("--scale", scale, "Enlargement of --hud-crop")
        ->check(CLI::Range(1, 10))
        ->capture_default_str();
    app.add_option("--seed", seed, "Seed for motion and noise (default: the scenario's)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--preset", enc.preset, "libx264 preset of --out")
        ->check(CLI::IsMember({"ultrafast", "superfast", "veryfast", "faster", "fast", "medium"}))
        ->capture_default_str();
    app.add_option("--crf", crf, "libx264 CRF of --out (default: the scenario's crf, else 23)")
        ->check(CLI::Range(0, 51));
    app.add_option("--recorder", recorder,
                   "Encoding of --out: plain (libx264 at --preset), screen (as screen recorders "
                   "encode: libx264 veryfast with 2 B-frames, a key frame every 2 s) or "
                   "screen-hevc (libx265 with 2 B-frames, a key frame every 2 s)")
        ->check(CLI::IsMember({"plain", "screen", "screen-hevc"}))
        ->capture_default_str();
    app.add_option("--ffmpeg", ffmpeg, "ffmpeg program")->capture_default_str();
    app.add_flag("-q,--quiet", quiet, "No progress output");

    // This macro returns from main on a parse error or --help, so the code below sees only values
    // that passed the checks above.
    CLI11_PARSE(app, argc, argv);

    // --scenario alone is a usage error and ends with 2 before the scenario is read; failures
    // while working end with 1.
    if (out_path.empty() && crop_path.empty() && truth_path.empty()) {
        std::cerr << "velmora-synth: nothing to do: give --out, --hud-crop and/or --truth\n";
        return 2;
    }
    try {
        synth::Scenario scenario = synth::load_scenario(from_utf8(scenario_path));
        // The seed must be replaced before a Timeline is built from the scenario below. The option
        // accepts no negative number, so the cast keeps the value.
        if (seed) {
            scenario.seed = static_cast<std::uint64_t>(*seed);
        }
        enc.ffmpeg = from_utf8(ffmpeg);
        // The dereference relies on the IsMember list of --recorder: a name added there must also
        // be known to recorder_named.
        enc.recorder = *synth::recorder_named(recorder);
        // The command line wins over the scenario's look, which wins over the default in
        // EncodeOptions: --crf 18 with a scenario crf of 28 encodes at 18.
        enc.crf = crf.value_or(scenario.look.crf.value_or(enc.crf));
        const int video_fps = fps.value_or(scenario.fps);
        std::optional<synth::Timeline> truth_timeline;
        // Built at the recording's rate when there is a recording, and also when only --truth is
        // asked for. With --hud-crop but no --out it stays empty here and is filled from the
        // crop's timeline below.
        if (!out_path.empty() || crop_path.empty()) {
            truth_timeline.emplace(scenario, video_fps);
        }
        if (!out_path.empty()) {
            synth::write_session_video(*truth_timeline, from_utf8(out_path), enc,
                                       progress_printer("video", quiet));
        }
        if (!crop_path.empty()) {
            // The crop has its own timeline because its frame rate differs from the recording's;
            // both come from the same scenario, including any replaced seed.
            const synth::Timeline crop_timeline(scenario, analysis_fps);
            synth::write_hud_crop_video(crop_timeline, scale, from_utf8(crop_path), enc,
                                        progress_printer("hud crop", quiet));
            // Without --out the truth has to count crop frames: ten seconds are 120 frames at 12
            // fps, but 150 at 15 fps. When --out was given, the recording's timeline is kept.
            if (!truth_timeline) {
                truth_timeline.emplace(crop_timeline);
            }
        }
        // Written last, so an exception from either render skips it. The timeline is always set by
        // now: one of the two branches above has filled it for each combination of outputs.
        if (!truth_path.empty()) {
            tools::write_file_atomically(from_utf8(truth_path),
                                         truth_timeline->truth_json().dump(2) + "\n");
        }
    } catch (const std::exception& e) {
        std::cerr << "velmora-synth: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
