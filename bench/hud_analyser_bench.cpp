// Throughput of the HUD analyser on long HUD-crop videos (1260x480 grey H.264 at 12 fps, as
// the crop stage makes them) read as a job reads its frames, next to the rate of the same read
// without the analysis, and the analyser's peak memory for a 10-minute and a 60-minute video.
//
// The videos are rendered by velmora-synth on first use (several minutes for 60 minutes of
// video). Set VELMORA_BENCH_MEDIA to a folder to keep them there and reuse them next time.
#include "core/hud/analyser.h"
#include "core/tools/locate.h"
#include "synth/crop_reader.h"
#include "synth/scenario.h"
#include "synth/timeline.h"
#include "synth/video_writer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace velmora;

constexpr int FPS = 12;
constexpr int SCALE = 3;

// Matches of about ten minutes (4:25 halves, 40 s half time, 20 s menus) with goals on and
// off the HUD, replays and free kicks; the user's row alternates.
std::string session_json(int minutes) {
    const int matches = std::max(1, minutes / 10);
    std::ostringstream j;
    j << R"({"seed": 9, "lead_in_s": 10, "matches": [)";
    for (int m = 0; m < matches; ++m) {
        const bool top = m % 2 == 0;
        j << (m ? "," : "") << R"({"my_row": ")" << (top ? "oben" : "unten") << R"(",)"
          << R"("tags": {"oben": ")" << (top ? "VEL" : "RMA") << R"(", "unten": ")"
          << (top ? "KSV" : "VEL") << R"("},)"
          << R"("first_half_s": 265, "half_time_s": 40, "second_half_s": 265, "menu_after_s": 20,
              "goals": [{"half": 1, "at_s": 40, "team": "MY"},
                        {"half": 1, "at_s": 120, "team": "OPP", "hud": "replay", "replay_s": 5},
                        {"half": 2, "at_s": 60, "team": "MY", "hud": "hidden", "hidden_s": 6},
                        {"half": 2, "at_s": 200, "team": "OPP"}],
              "gaps": [{"half": 1, "at_s": 180, "length_s": 8},
                       {"half": 2, "at_s": 120, "length_s": 12, "kind": "replay"}]})";
    }
    j << "]}";
    return j.str();
}

class Media {
public:
    Media() {
        if (const char* keep = std::getenv("VELMORA_BENCH_MEDIA")) {
            dir_ = keep;
        } else {
            dir_ = fs::temp_directory_path() /
                   ("velmora-hud-bench-" + std::to_string(std::random_device{}()));
            owned_ = true;
        }
        fs::create_directories(dir_);
        if (const auto ff = tools::find_on_path("ffmpeg")) {
            ffmpeg_ = *ff;
        }
    }
    ~Media() {
        if (owned_) {
            std::error_code ec;
            fs::remove_all(dir_, ec);
        }
    }
    const fs::path& video(int minutes) {
        auto& p = videos_[minutes];
        if (p.empty()) {
            p = dir_ / ("hud_crop_" + std::to_string(minutes) + "min.mp4");
            if (!fs::exists(p)) {
                const synth::Timeline tl(synth::parse_scenario(session_json(minutes)), FPS);
                synth::EncodeOptions o;
                o.ffmpeg = ffmpeg_;
                synth::write_hud_crop_video(tl, SCALE, p, o);
            }
        }
        return p;
    }
    // The video's frames as a job reads them.
    std::unique_ptr<hud::FrameSource> frames(int minutes) {
        return synth::open_hud_crop_video(ffmpeg_, video(minutes), {.scale = SCALE, .fps = FPS});
    }

private:
    fs::path ffmpeg_ = "ffmpeg";
    fs::path dir_;
    bool owned_ = false;
    std::map<int, fs::path> videos_;
};

Media& media() {
    static Media m;
    return m;
}

long status_kb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(f, line)) {
        if (line.rfind(k, 0) == 0) {
            return std::stol(line.substr(k.size()));
        }
    }
    return -1;
}

// Resets the peak resident size to the current one (Linux), so that the peak of one run can
// be read afterwards.
void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_PlainDecode(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    media().video(minutes);
    long long frames = 0;
    for (auto _ : state) {
        const auto source = media().frames(minutes);
        cv::Mat f;
        frames = 0;
        while (source->read(f)) {
            ++frames;
        }
    }
    using benchmark::Counter;
    state.counters["frames_per_s"] = Counter(static_cast<double>(frames), Counter::kIsRate);
    state.counters["video_s_per_s"] = Counter(static_cast<double>(frames) / FPS, Counter::kIsRate);
}

void BM_Analyse(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    media().video(minutes);
    hud::HudAnalysis r;
    long base_kb = 0;
    long peak_kb = 0;
    for (auto _ : state) {
        reset_peak();
        base_kb = status_kb("VmRSS");
        hud::HudAnalysisParams p;
        p.my_pos = "oben";
        p.analysis_fps = FPS;
        p.confirm_frames = 2;
        const auto source = media().frames(minutes);
        r = hud::analyze_hud_frames(*source, p);
        peak_kb = status_kb("VmHWM");
    }
    using benchmark::Counter;
    state.counters["examined_per_s"] = Counter(static_cast<double>(r.examined), Counter::kIsRate);
    state.counters["video_s_per_s"] =
        Counter(static_cast<double>(r.frames) / FPS, Counter::kIsRate);
    state.counters["examined_share"] = static_cast<double>(r.examined) / r.frames;
    state.counters["peak_rss_MB"] = peak_kb / 1024.0;
    state.counters["peak_growth_MB"] = (peak_kb - base_kb) / 1024.0;
    state.counters["goals"] = static_cast<double>(r.goals.size());
}

BENCHMARK(BM_PlainDecode)->Arg(10)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Analyse)->Arg(10)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
