// Speed of the synthetic recordings: drawing a frame, and drawing plus encoding whole videos
// (the session video at 1080p and the direct HUD crop). Target: at least 60 frames per second
// for 1080p rendering plus encoding on a 2-core machine.
#include "synth/renderer.h"
#include "synth/scenario.h"
#include "synth/timeline.h"
#include "synth/video_writer.h"

#include "core/tools/locate.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <random>

namespace {

using namespace velmora::synth;
namespace fs = std::filesystem;

// 40 s of play with a goal and a replay: 600 frames at 15 fps.
Scenario bench_scenario() {
    return parse_scenario(R"({
      "seed": 3, "lead_in_s": 2,
      "matches": [{ "my_row": "oben", "tags": {"oben": "VEL", "unten": "ORD"},
        "first_half_s": 20, "half_time_s": 2, "second_half_s": 15, "menu_after_s": 1,
        "goals": [{"half": 1, "at_s": 5, "team": "MY", "hud": "replay", "replay_s": 3},
                  {"half": 2, "at_s": 4, "team": "OPP"}] }]
    })");
}

class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("velmora-synth-bench-" + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

EncodeOptions options() {
    EncodeOptions o;
    if (const auto ff = velmora::tools::find_on_path("ffmpeg")) {
        o.ffmpeg = *ff;
    }
    return o;
}

// One 1080p frame as the session writer makes it: picture, YUV conversion, noise.
void BM_RenderFrame1080p(benchmark::State& state) {
    const Timeline tl(bench_scenario(), 15);
    Renderer r(tl.scenario().seed);
    cv::Mat bgr;
    cv::Mat yuv;
    long long f = 0;
    for (auto _ : state) {
        const long long frame = f++ % tl.frame_count();
        r.render(tl.state(frame), bgr);
        cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YUV_I420);
        cv::Mat luma = yuv.rowRange(0, 1080);
        r.add_noise(luma, frame);
        benchmark::DoNotOptimize(yuv.data);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderFrame1080p)->Unit(benchmark::kMillisecond);

// The whole session video: render, pipe, encode (libx264 ultrafast) with both audio tracks.
void BM_SessionVideo1080p(benchmark::State& state) {
    TempFolder dir;
    const Timeline tl(bench_scenario(), 15);
    for (auto _ : state) {
        write_session_video(tl, dir.path() / "session.mp4", options());
    }
    state.counters["fps"] = benchmark::Counter(
        static_cast<double>(tl.frame_count() * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames"] = static_cast<double>(tl.frame_count());
}
BENCHMARK(BM_SessionVideo1080p)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

// The direct HUD crop at the job's defaults (12 fps, scale 3).
void BM_HudCropVideo(benchmark::State& state) {
    TempFolder dir;
    const Timeline tl(bench_scenario(), 12);
    for (auto _ : state) {
        write_hud_crop_video(tl, 3, dir.path() / "crop.mp4", options());
    }
    state.counters["fps"] = benchmark::Counter(
        static_cast<double>(tl.frame_count() * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames"] = static_cast<double>(tl.frame_count());
}
BENCHMARK(BM_HudCropVideo)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

} // namespace

BENCHMARK_MAIN();
