// Accuracy of the HUD analyser on synthetic sessions: renders each scenario's HUD-crop video
// with velmora-synth, analyses it like a job does, and compares the goals and matches found
// with the scenario's ground truth.
//
//   hud_accuracy [--fps N] [--scale N] [--confirm N] [--events DIR] [--crops DIR]
//                [--decode pipe|fast] [--styles DIR|FILE] [--set choose|check]
//                [scenario.json ...]
//
// --styles runs every scenario once per display style: a folder of style files (or one), each
// {"set": "choose"|"check", "description": "...", "look": {look fields}} whose look replaces
// the scenario's own. Without scenario files it then runs bench/hud_style_scenarios. Each
// styled run is named <scenario>@<style>; a table with one row per style and the totals of
// the choose and the check set closes the output. Styles are split by font family, so that
// constants chosen on the choose set are checked on fonts they never saw; --set runs only one.
//
// --crops DIR keeps the rendered HUD-crop videos in DIR and reuses them on the next run, named
// by the scenario's text, fps and scale, so that tuning the analyser does not render again.
//
// The crop videos are read as raw grey frames from ffmpeg's standard output, as a job reads a
// recording's corner; --decode fast does so with the job's faster decode (the loop filter
// skipped), to measure what it costs.
//
// --events DIR writes the analyser's events and goals of each scenario to DIR/<name>.json (the
// job's events file text), so that a change meant to keep the analysis can be checked by diff.
//
// Without scenario files it runs the ready scenarios of tools/synth/scenarios and
// bench/hud_scenarios. A detected goal matches a true goal of the same team within 2 s. The
// true time of a goal is the change of the digit, or for a goal scored while the HUD is hidden
// the moment the HUD hid. A goal counts as visible when the HUD shows the new score for at
// least 0.5 s before hiding, or its HUD gap lasts at most 6 s (at most 10 s between the
// analyser's HUD_OFF and HUD_ON).
//
// Beside recall and precision it counts per team the false goals (reported goals that match
// no true goal of that team within the 2 s) and the missed goals (true goals no reported goal
// matched), and the matches that came from no real match: found matches of which less than
// half (first to last of their kick-off, half-time and full-time events) lies in the true
// halves, as when menus between matches or at half time become a match of their own. A table
// of every scenario closes the output. False goals inside the corner menus of a scenario are
// counted apart as well, and so are the events that come before the one listed ahead of them
// (the events must be in time order).
//
// Matches: each true match is paired with the found match whose first kick-off is nearest to
// its own (within 15 s); a true match counts as found when exactly one found match pairs with
// it. Per match the harness prints the error (found minus true, seconds) of the first kick-off,
// half time, second kick-off and full time. The analyser's HUD_ON comes about 3 s after the HUD
// is back, its HUD_OFF a third of a second after it hid.
#include "core/hud/analyser.h"
#include "core/pipeline/events_file.h"
#include "core/tools/atomic_file.h"
#include "core/tools/locate.h"
#include "synth/crop_reader.h"
#include "synth/scenario.h"
#include "synth/timeline.h"
#include "synth/video_writer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace velmora;

constexpr double MATCH_WINDOW_S = 2.0;
constexpr double KICKOFF_PAIR_S = 15.0;
constexpr int PHASES = 4;
constexpr const char* PHASE_NAMES[PHASES] = {"KO1", "HT", "KO2", "FT"};
constexpr const char* PHASE_EVENTS[PHASES] = {"KICKOFF_1", "HT_START", "KICKOFF_2", "FT"};

struct TrueGoal {
    double t = 0.0;
    std::string team;
    std::string row;
    int match = 1;
    bool visible = true;
    std::string hud;
    bool found = false;
};

struct Tally {
    int truth = 0;
    int found = 0;    // true goals matched
    int detected = 0; // goals reported
    int correct = 0;  // reported goals that matched a true goal
    int in_menus = 0; // false goals inside the truth's corner-menu stretches
    int visible = 0;
    int visible_found_right = 0; // visible goals found with the right team and match
    std::vector<double> errors;

    void add(const Tally& o) {
        truth += o.truth;
        found += o.found;
        detected += o.detected;
        correct += o.correct;
        in_menus += o.in_menus;
        visible += o.visible;
        visible_found_right += o.visible_found_right;
        errors.insert(errors.end(), o.errors.begin(), o.errors.end());
    }
};

std::string pct(int a, int b) {
    if (b == 0) {
        return "   -  ";
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%5.1f%%", 100.0 * a / b);
    return buf;
}

double median(std::vector<double> v) {
    if (v.empty()) {
        return 0.0;
    }
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

std::vector<TrueGoal> true_goals(const synth::Timeline& tl) {
    std::vector<TrueGoal> out;
    for (const auto& g : tl.goals()) {
        TrueGoal t;
        t.team = g.team;
        t.row = g.row;
        t.match = g.match;
        t.hud = std::string(synth::to_string(g.hud));
        if (g.hud == synth::GoalHud::Hidden) {
            t.t = tl.time_of(g.hud_off);
        } else {
            t.t = tl.time_of(g.change_frame);
        }
        if (g.hud != synth::GoalHud::On) {
            const double shown = tl.time_of(g.hud_off) - tl.time_of(g.change_frame);
            const double gap = tl.time_of(g.hud_on) - tl.time_of(g.hud_off);
            t.visible = (g.hud == synth::GoalHud::Replay && shown >= 0.5) || gap <= 6.0;
        }
        out.push_back(t);
    }
    return out;
}

// Phase errors over matches: the largest error by size per phase and the phases missed.
struct PhaseTally {
    double max_abs[PHASES] = {0, 0, 0, 0};
    int measured[PHASES] = {0, 0, 0, 0};
    int missed[PHASES] = {0, 0, 0, 0};
    int matches_once = 0; // true matches paired with exactly one found match
    int extra = 0;        // found matches paired with no true match
    int phantom = 0;      // found matches that lie mostly outside the true halves

    void add(const PhaseTally& o) {
        for (int p = 0; p < PHASES; ++p) {
            max_abs[p] = std::max(max_abs[p], o.max_abs[p]);
            measured[p] += o.measured[p];
            missed[p] += o.missed[p];
        }
        matches_once += o.matches_once;
        extra += o.extra;
        phantom += o.phantom;
    }

    std::string summary() const {
        std::string s;
        for (int p = 0; p < PHASES; ++p) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s%s max %5.2f s", p ? " | " : "", PHASE_NAMES[p],
                          max_abs[p]);
            s += buf;
            if (missed[p] > 0) {
                std::snprintf(buf, sizeof buf, " (%d missed)", missed[p]);
                s += buf;
            }
        }
        return s;
    }
};

void print_phases(const PhaseTally& t, int matches_true) {
    std::printf("%-24s          | matches once %d/%d, extra %d, from no real match %d | %s\n", "",
                t.matches_once, matches_true, t.extra, t.phantom, t.summary().c_str());
}

struct FoundMatch {
    long long match = 0;
    std::optional<double> phase[PHASES];
    int paired = 0;

    // From the first to the last of its phase events.
    std::pair<double, double> span() const {
        double lo = 1e18;
        double hi = -1e18;
        for (const auto& p : phase) {
            if (p) {
                lo = std::min(lo, *p);
                hi = std::max(hi, *p);
            }
        }
        return {lo, hi};
    }
};

// Whether less than half of a found match lies in the true halves; a match of one event is
// judged by a second around it.
bool from_no_real_match(const FoundMatch& f, const synth::Timeline& tl) {
    auto [lo, hi] = f.span();
    if (hi - lo < 1.0) {
        lo -= 0.5;
        hi += 0.5;
    }
    double inside = 0.0;
    for (const auto& m : tl.matches()) {
        const std::pair<long long, long long> halves[] = {{m.kickoff_1, m.ht_start},
                                                          {m.kickoff_2, m.ft}};
        for (const auto& [a, b] : halves) {
            inside += std::max(0.0, std::min(hi, tl.time_of(b)) - std::max(lo, tl.time_of(a)));
        }
    }
    return inside < 0.5 * (hi - lo);
}

std::vector<FoundMatch> found_matches(const std::vector<model::Event>& events) {
    std::map<long long, FoundMatch> by_number;
    for (const auto& e : events) {
        for (int p = 0; p < PHASES; ++p) {
            if (e.type != PHASE_EVENTS[p]) {
                continue;
            }
            const long long n = model::match_number_or_one(e.payload);
            FoundMatch& f = by_number[n];
            f.match = n;
            if (!f.phase[p]) {
                f.phase[p] = e.t;
            }
        }
    }
    std::vector<FoundMatch> out;
    for (auto& [n, f] : by_number) {
        out.push_back(f);
    }
    return out;
}

PhaseTally match_phases(const synth::Timeline& tl, const std::vector<model::Event>& events,
                        std::vector<std::string>& notes) {
    PhaseTally tally;
    std::vector<FoundMatch> found = found_matches(events);
    for (const auto& m : tl.matches()) {
        const double truth[PHASES] = {tl.time_of(m.kickoff_1), tl.time_of(m.ht_start),
                                      tl.time_of(m.kickoff_2), tl.time_of(m.ft)};
        FoundMatch* best = nullptr;
        int pairs = 0;
        for (auto& f : found) {
            if (f.phase[0] && std::fabs(*f.phase[0] - truth[0]) <= KICKOFF_PAIR_S) {
                ++pairs;
                ++f.paired;
                if (best == nullptr ||
                    std::fabs(*f.phase[0] - truth[0]) < std::fabs(*best->phase[0] - truth[0])) {
                    best = &f;
                }
            }
        }
        tally.matches_once += pairs == 1 ? 1 : 0;
        std::string line = "    match " + std::to_string(m.match) + ":";
        char buf[64];
        for (int p = 0; p < PHASES; ++p) {
            if (best == nullptr || !best->phase[p]) {
                ++tally.missed[p];
                std::snprintf(buf, sizeof buf, " %s    none", PHASE_NAMES[p]);
            } else {
                const double err = *best->phase[p] - truth[p];
                tally.max_abs[p] = std::max(tally.max_abs[p], std::fabs(err));
                ++tally.measured[p];
                std::snprintf(buf, sizeof buf, " %s %+7.2f", PHASE_NAMES[p], err);
            }
            line += buf;
        }
        if (best != nullptr) {
            std::snprintf(buf, sizeof buf, "  (found match %lld", best->match);
            line += buf;
            line += pairs > 1 ? ", found " + std::to_string(pairs) + " times)" : ")";
        } else {
            line += "  (not found)";
        }
        notes.push_back(line);
    }
    for (const auto& f : found) {
        const bool phantom = from_no_real_match(f, tl);
        tally.phantom += phantom ? 1 : 0;
        if (f.paired == 0 || phantom) {
            tally.extra += f.paired == 0 ? 1 : 0;
            const auto [lo, hi] = f.span();
            char buf[200];
            std::snprintf(buf, sizeof buf,
                          "    %s match %lld (first kick-off at %.2f s, events %.2f to %.2f s)%s",
                          f.paired == 0 ? "extra" : "paired", f.match,
                          f.phase[0] ? *f.phase[0] : -1.0, lo, hi,
                          phantom ? ", from no real match" : "");
            notes.push_back(buf);
        }
    }
    return tally;
}

struct ScenarioResult {
    std::string name;
    double duration_s = 0.0;
    Tally my;
    Tally opp;
    int matches_true = 0;
    int matches_found = 0;
    PhaseTally phases;
    double hud_true_s = 0.0; // the truth's HUD time
    double hud_seen_s = 0.0; // of it, the time between the analyser's HUD_ON and HUD_OFF
    int out_of_order = 0;    // events earlier than the event listed before them
};

// How much of the true HUD time the analyser held the HUD for shown: a style that its presence
// test misses shows here before it shows as missed goals. HUD_ON comes about 3 s after the
// HUD returns, so a perfect analysis stays somewhat below the whole.
double hud_seen_s(const synth::Timeline& tl, const std::vector<model::Event>& events) {
    double seen = 0.0;
    const auto add = [&](double a, double b) {
        for (const auto& h : tl.hud_intervals()) {
            seen += std::max(0.0, std::min(b, tl.time_of(h.off)) - std::max(a, tl.time_of(h.on)));
        }
    };
    double on = -1.0; // below 0: the HUD is off
    for (const auto& e : events) {
        if (e.type == "HUD_ON" && on < 0.0) {
            on = e.t;
        } else if (e.type == "HUD_OFF" && on >= 0.0) {
            add(on, e.t);
            on = -1.0;
        }
    }
    if (on >= 0.0) {
        add(on, tl.duration_s());
    }
    return seen;
}

void print_goal_errors(const Tally& my, const Tally& opp) {
    std::printf("%-24s          | false goals MY %d OPP %d (in corner menus %d) | missed goals MY "
                "%d OPP %d\n",
                "", my.detected - my.correct, opp.detected - opp.correct,
                my.in_menus + opp.in_menus, my.truth - my.found, opp.truth - opp.found);
}

std::string phase_cell(const PhaseTally& t, int p) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", t.max_abs[p]);
    std::string s = t.measured[p] > 0 ? buf : "-";
    if (t.missed[p] > 0) {
        s += " (" + std::to_string(t.missed[p]) + " missed)";
    }
    return s;
}

// One row per scenario and the total, as a Markdown table.
void print_table(const std::vector<ScenarioResult>& rows, const ScenarioResult& total) {
    std::printf("\n| scenario | s | matches once | extra | from no real match | HT max err s | "
                "FT max err s | MY found | MY false | OPP found | OPP false | false in menus | "
                "events out of order |\n");
    std::printf("|---|---:|---:|---:|---:|---|---|---:|---:|---:|---:|---:|---:|\n");
    std::vector<const ScenarioResult*> all;
    for (const auto& r : rows) {
        all.push_back(&r);
    }
    all.push_back(&total);
    for (const ScenarioResult* r : all) {
        std::printf(
            "| %s | %.0f | %d/%d | %d | %d | %s | %s | %d/%d | %d | %d/%d | %d | %d | %d |\n",
            r->name.c_str(), r->duration_s, r->phases.matches_once, r->matches_true,
            r->phases.extra, r->phases.phantom, phase_cell(r->phases, 1).c_str(),
            phase_cell(r->phases, 3).c_str(), r->my.found, r->my.truth,
            r->my.detected - r->my.correct, r->opp.found, r->opp.truth,
            r->opp.detected - r->opp.correct, r->my.in_menus + r->opp.in_menus, r->out_of_order);
    }
}

struct Folders {
    fs::path work;
    fs::path events; // empty: not written
    fs::path crops;  // empty: not kept
};

hud::HudAnalysis analyse(const fs::path& video, const std::string& my_row, int fps, int scale,
                         int confirm, bool fast, const fs::path& ffmpeg) {
    const auto frames = synth::open_hud_crop_video(
        ffmpeg, video, {.scale = scale, .fps = fps, .skip_loop_filter = fast});
    hud::HudAnalysisParams p;
    p.my_pos = my_row;
    p.analysis_fps = fps;
    p.confirm_frames = confirm;
    p.include_opponent_goals = true;
    return hud::analyze_hud_frames(*frames, p);
}

// A display style of --styles.
struct Style {
    std::string name; // the file's stem
    std::string set;  // "choose" or "check"
    std::string look; // JSON object of look fields
    std::string summary;
};

// One scenario to run: a file, maybe drawn in a style.
struct Run {
    fs::path file;
    const Style* style = nullptr;
};

ScenarioResult evaluate(const Run& run, int fps, int scale, int confirm, bool fast,
                        const Folders& folders, const fs::path& ffmpeg) {
    const std::string text = tools::read_file_bytes(run.file, tools::MIB).value_or("");
    synth::Scenario sc = synth::load_scenario(run.file);
    // The crop cache's key: the scenario's text, and the style's look when there is one (so
    // that older cached crops of unstyled runs keep their names).
    std::string key_text = text;
    if (run.style != nullptr) {
        const std::string name = sc.name;
        sc = synth::parse_scenario_with_look(text, run.style->look);
        sc.name = name + "@" + run.style->name;
        key_text += "\n" + run.style->look;
    }
    const synth::Timeline tl(sc, fps);
    fs::path video = folders.work / (sc.name + ".mp4");
    if (!folders.crops.empty()) {
        char key[17];
        std::snprintf(key, sizeof key, "%016zx", std::hash<std::string>{}(key_text));
        video = folders.crops / (sc.name + "-" + std::to_string(fps) + "x" + std::to_string(scale) +
                                 "-" + key + ".mp4");
    }
    if (!fs::exists(video)) {
        synth::EncodeOptions options;
        options.ffmpeg = ffmpeg;
        synth::write_hud_crop_video(tl, scale, video, options); // written whole or not at all
    }
    const hud::HudAnalysis r =
        analyse(video, sc.matches.front().my_row, fps, scale, confirm, fast, ffmpeg);
    if (folders.crops.empty()) {
        fs::remove(video);
    }
    const fs::path& events_dir = folders.events;
    if (!events_dir.empty()) {
        pipeline::EventsMeta meta;
        meta.input = sc.name;
        meta.my_pos = sc.matches.front().my_row;
        meta.analysis_fps = fps;
        meta.scale = scale;
        meta.include_opponent_goals = true;
        std::ofstream(events_dir / (sc.name + ".json"), std::ios::binary)
            << pipeline::events_json_text(meta, r.events, r.goals);
    }

    auto truth = true_goals(tl);
    ScenarioResult res;
    res.name = sc.name;
    res.duration_s = tl.duration_s();
    res.matches_true = static_cast<int>(tl.matches().size());
    std::set<long long> kicked_off;
    for (const auto& e : r.events) {
        if (e.type == "KICKOFF_1") {
            kicked_off.insert(std::get<long long>(*e.payload.find("match")));
        }
    }
    res.matches_found = static_cast<int>(kicked_off.size());

    for (const auto& h : tl.hud_intervals()) {
        res.hud_true_s += tl.time_of(h.off) - tl.time_of(h.on);
    }
    res.hud_seen_s = hud_seen_s(tl, r.events);
    std::vector<std::string> notes;
    for (std::size_t i = 1; i < r.events.size(); ++i) {
        if (r.events[i].t < r.events[i - 1].t) {
            ++res.out_of_order;
            char buf[160];
            std::snprintf(buf, sizeof buf, "    out of order: %s at %.2f s after %s at %.2f s",
                          r.events[i].type.c_str(), r.events[i].t, r.events[i - 1].type.c_str(),
                          r.events[i - 1].t);
            notes.push_back(buf);
        }
    }
    res.phases = match_phases(tl, r.events, notes);
    for (const auto& d : r.goals) {
        Tally& tally = d.team == "MY" ? res.my : res.opp;
        ++tally.detected;
        TrueGoal* best = nullptr;
        for (auto& t : truth) {
            if (!t.found && t.team == d.team && std::fabs(t.t - d.t) <= MATCH_WINDOW_S &&
                (best == nullptr || std::fabs(t.t - d.t) < std::fabs(best->t - d.t))) {
                best = &t;
            }
        }
        if (best == nullptr) {
            char buf[160];
            bool in_menus = false;
            for (const auto& c : tl.corner_menus()) {
                in_menus = in_menus || (d.t >= tl.time_of(c.begin) && d.t < tl.time_of(c.end));
            }
            tally.in_menus += in_menus ? 1 : 0;
            std::snprintf(buf, sizeof buf, "    extra %s goal at %.2f s (%s, match %d)%s",
                          d.team.c_str(), d.t, d.side.c_str(), d.match,
                          in_menus ? " in corner menus" : "");
            notes.push_back(buf);
            continue;
        }
        best->found = true;
        ++tally.correct;
        ++tally.found;
        tally.errors.push_back(std::fabs(best->t - d.t));
        if (best->visible && d.match == best->match && d.side == best->row) {
            ++tally.visible_found_right;
        } else if (d.match != best->match || d.side != best->row) {
            char buf[160];
            std::snprintf(buf, sizeof buf,
                          "    %s goal at %.2f s found as %s in match %d (truth: %s, match %d)",
                          best->team.c_str(), best->t, d.side.c_str(), d.match, best->row.c_str(),
                          best->match);
            notes.push_back(buf);
        }
    }
    for (const auto& t : truth) {
        Tally& tally = t.team == "MY" ? res.my : res.opp;
        ++tally.truth;
        tally.visible += t.visible ? 1 : 0;
        if (!t.found) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "    missed %s goal at %.2f s (%s, %s, match %d)",
                          t.team.c_str(), t.t, t.hud.c_str(), t.visible ? "visible" : "not visible",
                          t.match);
            notes.push_back(buf);
        }
    }
    std::vector<double> all = res.my.errors;
    all.insert(all.end(), res.opp.errors.begin(), res.opp.errors.end());
    std::printf("%-24s %6.0f s | MY %2d/%2d rec %s prec %s | OPP %2d/%2d rec %s prec %s | "
                "err med %.2f max %.2f s | matches %d/%d | visible right %d/%d\n",
                sc.name.c_str(), tl.duration_s(), res.my.found, res.my.truth,
                pct(res.my.found, res.my.truth).c_str(),
                pct(res.my.correct, res.my.detected).c_str(), res.opp.found, res.opp.truth,
                pct(res.opp.found, res.opp.truth).c_str(),
                pct(res.opp.correct, res.opp.detected).c_str(), median(all),
                all.empty() ? 0.0 : *std::max_element(all.begin(), all.end()), res.matches_found,
                res.matches_true, res.my.visible_found_right + res.opp.visible_found_right,
                res.my.visible + res.opp.visible);
    print_phases(res.phases, res.matches_true);
    print_goal_errors(res.my, res.opp);
    if (run.style != nullptr) {
        std::printf(
            "%-24s          | HUD on for %s of the true HUD time\n", "",
            pct(static_cast<int>(res.hud_seen_s * 10), static_cast<int>(res.hud_true_s * 10))
                .c_str());
    }
    for (const auto& n : notes) {
        std::printf("%s\n", n.c_str());
    }
    std::fflush(stdout);
    return res;
}

void add_to(ScenarioResult& total, const ScenarioResult& r) {
    total.my.add(r.my);
    total.opp.add(r.opp);
    total.matches_true += r.matches_true;
    total.matches_found += r.matches_found;
    total.phases.add(r.phases);
    total.duration_s += r.duration_s;
    total.hud_true_s += r.hud_true_s;
    total.hud_seen_s += r.hud_seen_s;
    total.out_of_order += r.out_of_order;
}

void print_total_line(const ScenarioResult& total) {
    std::vector<double> all = total.my.errors;
    all.insert(all.end(), total.opp.errors.begin(), total.opp.errors.end());
    std::printf("%-24s          | MY %2d/%2d rec %s prec %s | OPP %2d/%2d rec %s prec %s | "
                "err med %.2f max %.2f s | matches %d/%d | visible right %d/%d\n",
                total.name.c_str(), total.my.found, total.my.truth,
                pct(total.my.found, total.my.truth).c_str(),
                pct(total.my.correct, total.my.detected).c_str(), total.opp.found, total.opp.truth,
                pct(total.opp.found, total.opp.truth).c_str(),
                pct(total.opp.correct, total.opp.detected).c_str(), median(all),
                all.empty() ? 0.0 : *std::max_element(all.begin(), all.end()), total.matches_found,
                total.matches_true, total.my.visible_found_right + total.opp.visible_found_right,
                total.my.visible + total.opp.visible);
    print_phases(total.phases, total.matches_true);
    print_goal_errors(total.my, total.opp);
}

// A style file: {"set": ..., "description": ..., "look": {...}}; its look is checked when the
// first scenario is drawn in it.
Style load_style(const fs::path& file) {
    const auto text = tools::read_file_bytes(file, tools::MIB);
    if (!text) {
        throw std::runtime_error("cannot read " + file.string());
    }
    const auto j = nlohmann::ordered_json::parse(*text);
    Style st;
    st.name = file.stem().string();
    for (const auto& [key, value] : j.items()) {
        if (key != "set" && key != "description" && key != "look") {
            throw std::runtime_error(file.string() + ": " + key + ": unknown field");
        }
    }
    st.set = j.value("set", "");
    if (st.set != "choose" && st.set != "check") {
        throw std::runtime_error(file.string() + ": set: expected \"choose\" or \"check\"");
    }
    if (!j.contains("look") || !j["look"].is_object()) {
        throw std::runtime_error(file.string() + ": look: expected an object");
    }
    const auto& look = j["look"];
    st.look = look.dump();
    const auto num = [&](const char* key, double def) {
        return look.contains(key) && look[key].is_number() ? look[key].get<double>() : def;
    };
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s %s/%s h%.2f%s op%.2f %s g%.0f crf%s%s",
                  look.value("digit_font", std::string("Hershey")).c_str(),
                  look.value("polarity", std::string("dark_on_light")) == "light_on_dark" ? "light"
                                                                                          : "dark",
                  look.value("score_box", std::string("disc")).c_str(), num("digit_height", 0.91),
                  num("digit_outline", 0) > 0 ? " outline" : "", num("hud_opacity", 1.0),
                  look.value("background", std::string("plain")).c_str(), num("grain", 0.0),
                  look.contains("crf") ? std::to_string(look["crf"].get<int>()).c_str() : "-",
                  num("goal_banner_s", 0.0) > 0.0
                      ? (" " + look.value("goal_banner", std::string("strip"))).c_str()
                      : "");
    st.summary = buf;
    return st;
}

std::vector<fs::path> json_files(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".json") {
            found.push_back(e.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// One row per style, then the choose set, the check set and all of them.
void print_style_table(const std::vector<Style>& styles,
                       const std::map<std::string, ScenarioResult>& by_style) {
    std::printf(
        "\n| style | set | look | s | HUD on | MY found | MY false | OPP found | OPP false | "
        "matches once | extra | from no real match | HT max err s | FT max err s |\n");
    std::printf("|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---|\n");
    std::map<std::string, ScenarioResult> sets;
    ScenarioResult all;
    all.name = "all styles";
    const auto row = [](const std::string& name, const std::string& set, const std::string& summary,
                        const ScenarioResult& r) {
        std::printf(
            "| %s | %s | %s | %.0f | %s | %d/%d | %d | %d/%d | %d | %d/%d | %d | %d | %s | "
            "%s |\n",
            name.c_str(), set.c_str(), summary.c_str(), r.duration_s,
            pct(static_cast<int>(r.hud_seen_s * 10), static_cast<int>(r.hud_true_s * 10)).c_str(),
            r.my.found, r.my.truth, r.my.detected - r.my.correct, r.opp.found, r.opp.truth,
            r.opp.detected - r.opp.correct, r.phases.matches_once, r.matches_true, r.phases.extra,
            r.phases.phantom, phase_cell(r.phases, 1).c_str(), phase_cell(r.phases, 3).c_str());
    };
    for (const Style& st : styles) {
        const auto it = by_style.find(st.name);
        if (it == by_style.end()) {
            continue;
        }
        row(st.name, st.set, st.summary, it->second);
        add_to(sets[st.set], it->second);
        add_to(all, it->second);
    }
    for (const char* set : {"choose", "check"}) {
        if (sets.count(set)) {
            row(std::string("**") + set + " set**", set, "", sets[set]);
        }
    }
    row("**all styles**", "", "", all);
}

} // namespace

int main(int argc, char** argv) {
    int fps = 12;
    int scale = 3;
    int confirm = 2;
    Folders folders;
    bool fast = false; // the job's faster decode
    std::vector<fs::path> files;
    fs::path styles_path;
    std::string only_set; // empty: both
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> int {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return std::atoi(argv[++i]);
        };
        if (a == "--fps") {
            fps = value();
        } else if (a == "--scale") {
            scale = value();
        } else if (a == "--confirm") {
            confirm = value();
        } else if (a == "--events" || a == "--crops") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a folder\n", a.c_str());
                return 2;
            }
            fs::path& dir = a == "--events" ? folders.events : folders.crops;
            dir = argv[++i];
            fs::create_directories(dir);
        } else if (a == "--set") {
            if (i + 1 >= argc ||
                (std::string(argv[i + 1]) != "choose" && std::string(argv[i + 1]) != "check")) {
                std::fprintf(stderr, "--set takes choose or check\n");
                return 2;
            }
            only_set = argv[++i];
        } else if (a == "--styles") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "--styles needs a folder or a file\n");
                return 2;
            }
            styles_path = argv[++i];
        } else if (a == "--decode" && i + 1 < argc) {
            const std::string d = argv[++i];
            if (d != "pipe" && d != "fast") {
                std::fprintf(stderr, "--decode takes pipe or fast\n");
                return 2;
            }
            fast = d == "fast";
        } else if (a == "-h" || a == "--help") {
            std::printf("usage: hud_accuracy [--fps N] [--scale N] [--confirm N] [--events DIR] "
                        "[--crops DIR] [--decode pipe|fast] [--styles DIR|FILE] "
                        "[--set choose|check] [scenario.json ...]\n");
            return 0;
        } else {
            files.emplace_back(a);
        }
    }
    if (fps < 1 || scale < 1 || confirm < 1) {
        std::fprintf(stderr, "--fps, --scale and --confirm must be at least 1\n");
        return 2;
    }
    std::vector<Style> styles;
    if (!styles_path.empty()) {
        try {
            const std::vector<fs::path> style_files = fs::is_directory(styles_path)
                                                          ? json_files(styles_path)
                                                          : std::vector<fs::path>{styles_path};
            for (const auto& f : style_files) {
                Style st = load_style(f);
                if (only_set.empty() || st.set == only_set) {
                    styles.push_back(std::move(st));
                }
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "--styles: %s\n", e.what());
            return 2;
        }
        if (styles.empty()) {
            std::fprintf(stderr, "--styles: no style files in %s\n", styles_path.string().c_str());
            return 2;
        }
    }
    if (files.empty()) {
        const std::vector<const char*> dirs =
            styles.empty()
                ? std::vector<const char*>{"tools/synth/scenarios", "bench/hud_scenarios"}
                : std::vector<const char*>{"bench/hud_style_scenarios"};
        for (const char* dir : dirs) {
            const auto found = json_files(fs::path(VELMORA_SOURCE_DIR) / dir);
            files.insert(files.end(), found.begin(), found.end());
        }
    }
    std::vector<Run> runs;
    if (styles.empty()) {
        for (const auto& f : files) {
            runs.push_back({f, nullptr});
        }
    } else {
        for (const Style& st : styles) {
            for (const auto& f : files) {
                runs.push_back({f, &st});
            }
        }
    }
    const auto ffmpeg = tools::find_on_path("ffmpeg");
    if (!ffmpeg) {
        std::fprintf(stderr, "ffmpeg not found on PATH\n");
        return 1;
    }
    folders.work = fs::temp_directory_path() /
                   ("velmora-hud-accuracy-" + std::to_string(std::random_device{}()));
    fs::create_directories(folders.work);
    std::printf("HUD analyser accuracy: %d fps, scale %d, confirm_frames %d, opponents recorded\n",
                fps, scale, confirm);
    const auto started = std::chrono::steady_clock::now();
    ScenarioResult total;
    total.name = "TOTAL";
    std::vector<ScenarioResult> rows;
    std::map<std::string, ScenarioResult> by_style;
    int status = 0;
    const Style* current = nullptr;
    for (const Run& run : runs) {
        if (run.style != current) {
            current = run.style;
            std::printf("\n== style %s (%s set): %s\n", current->name.c_str(), current->set.c_str(),
                        current->summary.c_str());
        }
        try {
            const ScenarioResult r = evaluate(run, fps, scale, confirm, fast, folders, *ffmpeg);
            add_to(total, r);
            if (run.style != nullptr) {
                ScenarioResult& s = by_style[run.style->name];
                s.name = run.style->name;
                add_to(s, r);
            }
            rows.push_back(r);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s%s: %s\n", run.file.string().c_str(),
                         run.style ? ("@" + run.style->name).c_str() : "", e.what());
            status = 1;
        }
    }
    std::error_code ec;
    fs::remove_all(folders.work, ec);
    std::printf("\n");
    print_total_line(total);
    print_table(rows, total);
    if (!styles.empty()) {
        print_style_table(styles, by_style);
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("\n%zu runs in %.0f s\n", runs.size(), took);
    return status;
}
