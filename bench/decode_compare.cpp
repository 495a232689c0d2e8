// Whether a decoder shortcut changes what the analysis finds: decodes each recording the way the
// job does (ffmpeg's one pass, the analyser looking on), once in full (every frame, with the
// loop filter) and once per shortcut, and compares the goals and match phases of each
// shortcut with those of the full decode.
//
//   decode_compare [--fps N] [--scale N] [--confirm N] [--variants a,b,...] RECORDING ...
//
// The variants: "loop" (the loop filter skipped: the job's decode), "noref" (only the frames
// no other frame refers to skipped, where the analysis takes at most every second frame),
// "fast" (both: the job's --fast), "hwaccel" (the job's decode with -hwaccel auto).
// Default: loop,fast.
//
// A goal of a variant pairs with the nearest unpaired goal of the full decode of the same team
// within 2 s; what stays unpaired is lost (the full decode's) or gained (the variant's). A phase
// (KICKOFF_1, HT_START, KICKOFF_2, FT) pairs by its type and match number. The table gives per
// recording and variant the goals of both, lost and gained goals and phases, the largest shift
// of a paired goal and of a paired phase (seconds), and each decode's wall time as a ratio to
// the full one's (the machine is shared: only a rough figure). Each moved goal or phase is
// named on standard error. A RECORDING.truth.json beside a
// recording (velmora-synth's --truth of that name) gives the user's row and the true goals.
#include "core/hud/analyser.h"
#include "core/pipeline/hud_pass.h"
#include "core/tools/ffmpeg_runner.h"
#include "core/tools/locate.h"
#include "core/tools/probe.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace velmora;
namespace fs = std::filesystem;

constexpr double PAIR_WINDOW_S = 2.0;
constexpr const char* PHASES[] = {"KICKOFF_1", "HT_START", "KICKOFF_2", "FT"};

struct Decoded {
    hud::HudAnalysis analysis;
    double seconds = 0.0;
};

// The job's command line for the pass, with a variant's decoder options.
std::vector<std::string> variant_argv(const fs::path& ffmpeg, const fs::path& recording,
                                      tools::HudCropPass pass, const std::string& variant) {
    pass.loop_filter = variant == "full" || variant == "noref";
    pass.fast = variant == "fast" || variant == "noref";
    pass.hwaccel = variant == "hwaccel";
    return tools::hud_crop_pipe_argv(ffmpeg, recording, pass);
}

Decoded decode(const fs::path& ffmpeg, const fs::path& recording, const tools::HudCropPass& pass,
               const std::string& variant, const std::string& my_row, int confirm,
               double duration) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto frames = pipeline::open_grey_frames(
        variant_argv(ffmpeg, recording, pass, variant), {pass.frame_width(), pass.frame_height()},
        pass.analysis_fps, std::llround(duration * pass.analysis_fps));
    hud::HudAnalysisParams p;
    p.my_pos = my_row;
    p.analysis_fps = pass.analysis_fps;
    p.confirm_frames = confirm;
    p.include_opponent_goals = true;
    Decoded d{hud::analyze_hud_frames(*frames, p), 0.0};
    d.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return d;
}

struct Comparison {
    int lost = 0;
    int gained = 0;
    double max_shift = 0.0;
};

Comparison compare_goals(const std::vector<model::GoalEvent>& base,
                         const std::vector<model::GoalEvent>& other) {
    Comparison c;
    std::vector<bool> taken(base.size(), false);
    for (const auto& g : other) {
        std::size_t best = base.size();
        for (std::size_t i = 0; i < base.size(); ++i) {
            if (!taken[i] && base[i].team == g.team &&
                std::fabs(base[i].t - g.t) <= PAIR_WINDOW_S &&
                (best == base.size() ||
                 std::fabs(base[i].t - g.t) < std::fabs(base[best].t - g.t))) {
                best = i;
            }
        }
        if (best == base.size()) {
            ++c.gained;
            continue;
        }
        taken[best] = true;
        c.max_shift = std::max(c.max_shift, std::fabs(base[best].t - g.t));
        if (base[best].t != g.t) {
            std::fprintf(stderr, "  %s goal at %.3f s moved to %.3f s\n", g.team.c_str(),
                         base[best].t, g.t);
        }
    }
    c.lost = static_cast<int>(std::count(taken.begin(), taken.end(), false));
    return c;
}

// Phase type and match number -> time; a later event of the same key replaces an earlier.
std::map<std::string, double> phases_of(const std::vector<model::Event>& events) {
    std::map<std::string, double> out;
    for (const auto& e : events) {
        if (std::find(std::begin(PHASES), std::end(PHASES), e.type) == std::end(PHASES)) {
            continue;
        }
        long long match = 0;
        if (const auto* value = e.payload.find("match")) {
            if (const auto* m = std::get_if<long long>(value)) {
                match = *m;
            }
        }
        out[e.type + " " + std::to_string(match)] = e.t;
    }
    return out;
}

Comparison compare_phases(const std::vector<model::Event>& base,
                          const std::vector<model::Event>& other) {
    const auto a = phases_of(base);
    const auto b = phases_of(other);
    Comparison c;
    for (const auto& [key, t] : a) {
        const auto it = b.find(key);
        if (it == b.end()) {
            ++c.lost;
        } else {
            c.max_shift = std::max(c.max_shift, std::fabs(it->second - t));
            if (it->second != t) {
                std::fprintf(stderr, "  %s at %.3f s moved to %.3f s\n", key.c_str(), t,
                             it->second);
            }
        }
    }
    for (const auto& [key, t] : b) {
        c.gained += a.count(key) == 0 ? 1 : 0;
    }
    return c;
}

// The recording's truth file, if velmora-synth wrote one beside it.
nlohmann::json truth_of(const fs::path& recording) {
    fs::path t = recording;
    t.replace_extension(".truth.json");
    std::ifstream in(t);
    if (!in) {
        return {};
    }
    try {
        return nlohmann::json::parse(in);
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        out.push_back(item);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    int fps = 12;
    int scale = 3;
    int confirm = 2;
    std::vector<std::string> variants{"loop", "fast"};
    std::vector<fs::path> recordings;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--fps" && has_value) {
            fps = std::atoi(argv[++i]);
        } else if (a == "--scale" && has_value) {
            scale = std::atoi(argv[++i]);
        } else if (a == "--confirm" && has_value) {
            confirm = std::atoi(argv[++i]);
        } else if (a == "--variants" && has_value) {
            variants = split(argv[++i]);
        } else if (!a.empty() && a[0] != '-') {
            recordings.emplace_back(a);
        } else {
            std::fprintf(stderr, "usage: decode_compare [--fps N] [--scale N] [--confirm N] "
                                 "[--variants fast,loop,noref,hwaccel] RECORDING ...\n");
            return 2;
        }
    }
    for (const auto& v : variants) {
        if (v != "fast" && v != "loop" && v != "noref" && v != "hwaccel") {
            std::fprintf(stderr, "decode_compare: unknown variant %s\n", v.c_str());
            return 2;
        }
    }
    const auto ffmpeg = tools::find_on_path("ffmpeg");
    const auto ffprobe = tools::find_on_path("ffprobe");
    if (!ffmpeg || !ffprobe) {
        std::fprintf(stderr, "decode_compare: ffmpeg and ffprobe are needed on the PATH\n");
        return 1;
    }
    std::printf("| recording | variant | true goals | goals full / variant | goals lost | "
                "goals gained | max goal shift s | phases lost | phases gained | "
                "max phase shift s | time variant / full |\n");
    std::printf("|---|---|---:|---|---:|---:|---:|---:|---:|---:|---:|\n");
    int faults = 0;
    double worst = 0.0;
    for (const auto& rec : recordings) {
        const auto video = tools::ffprobe_video_props(*ffprobe, rec);
        const double duration = tools::ffprobe_duration_seconds(*ffprobe, rec).value_or(0.0);
        const auto truth = truth_of(rec);
        std::string my_row = "oben";
        std::string true_goals = "-";
        if (truth.is_object() && truth.contains("matches") && !truth["matches"].empty()) {
            my_row = truth["matches"][0].value("my_row", my_row);
            true_goals = std::to_string(truth.value("goals", nlohmann::json::array()).size());
        }
        tools::HudCropPass pass;
        pass.analysis_fps = fps;
        pass.scale = scale;
        pass.recording_height = video.h > 0 ? video.h : model::HUD_REFERENCE_HEIGHT;
        pass.recording_fps = video.fps;
        try {
            const Decoded base = decode(*ffmpeg, rec, pass, "full", my_row, confirm, duration);
            for (const auto& v : variants) {
                const Decoded other = decode(*ffmpeg, rec, pass, v, my_row, confirm, duration);
                const auto goals = compare_goals(base.analysis.goals, other.analysis.goals);
                const auto phases = compare_phases(base.analysis.events, other.analysis.events);
                faults += goals.lost + goals.gained + phases.lost + phases.gained;
                worst = std::max({worst, goals.max_shift, phases.max_shift});
                std::printf(
                    "| %s | %s | %s | %zu / %zu | %d | %d | %.3f | %d | %d | %.3f | %.2f |\n",
                    rec.filename().string().c_str(), v.c_str(), true_goals.c_str(),
                    base.analysis.goals.size(), other.analysis.goals.size(), goals.lost,
                    goals.gained, goals.max_shift, phases.lost, phases.gained, phases.max_shift,
                    other.seconds / base.seconds);
                std::fflush(stdout);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "decode_compare: %s: %s\n", rec.string().c_str(), e.what());
            ++faults;
        }
    }
    std::printf("\ngoals or phases lost or gained: %d; largest shift: %.3f s\n", faults, worst);
    return 0;
}
