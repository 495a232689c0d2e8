#include "core/pipeline/part_order.h"

#include "core/hud/box_look.h"
#include "core/hud/geometry.h"

#include <algorithm>
#include <array>

namespace velmora::pipeline {

namespace {

using model::Event;

// Looks around a join: a few frames, far enough from a fade of the display.
constexpr std::array<double, 3> FRAME_STEPS = {0.0, 0.25, 0.5};
constexpr double SETTLE_S = 1.0; // after the display came back
constexpr double BEFORE_S = 0.8; // before it went, or before the join
// Pixels of a 24x24 look apart that mean another digit: a digit changed moves a hundred or
// more; the same digit over two frames of compression noise a handful. Chosen on velmora-synth's
// default look; checked on lower_row_close_match drawn with the check_liberation_serif style
// (translucent at 65 %, grain 12) and the choose_dejavu_condensed_bold style (55 %, a flashing
// row), each cut by stream copy into four parts: in order both deliver, shuffled both refuse.
constexpr int APART_LIMIT = 24;

struct Shown {
    double from = 0.0;
    double to = 0.0;
};

// The stretches in which the display is shown.
std::vector<Shown> shown_stretches(const std::vector<Event>& events) {
    std::vector<std::pair<double, bool>> changes;
    for (const auto& e : events) {
        if (e.type == model::event_type::HUD_ON || e.type == model::event_type::HUD_OFF) {
            changes.emplace_back(e.t, e.type == model::event_type::HUD_ON);
        }
    }
    std::stable_sort(changes.begin(), changes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Shown> out;
    std::optional<double> on;
    for (const auto& [t, shown] : changes) {
        if (shown && !on) {
            on = t;
        } else if (!shown && on) {
            out.push_back({*on, t});
            on.reset();
        }
    }
    if (on) {
        out.push_back({*on, 1e300});
    }
    return out;
}

// The two score boxes' looks over a few frames from `t`; none when a frame is missing.
std::optional<std::array<hud::BoxLook, 2>> score_looks(const CornerAt& corner_at, double t) {
    std::array<hud::LookWindow, 2> windows;
    for (const double step : FRAME_STEPS) {
        const cv::Mat grey = corner_at(t + step);
        if (grey.empty()) {
            return std::nullopt;
        }
        const hud::RoisCrop rois = hud::rois_for_crop(grey.cols, grey.rows);
        windows[0].add(t + step, hud::box_patch(grey, rois.oben_score));
        windows[1].add(t + step, hud::box_patch(grey, rois.unten_score));
    }
    return std::array<hud::BoxLook, 2>{windows[0].look(), windows[1].look()};
}

// The match running at `t` by the analysis: the number of the last MATCH_START at or before.
int match_at(const std::vector<Event>& events, double t) {
    int match = 0;
    double latest = -1.0;
    for (const auto& e : events) {
        if (e.type == model::event_type::MATCH_START && e.t <= t && e.t >= latest) {
            latest = e.t;
            match = static_cast<int>(model::match_number_or_one(e.payload));
        }
    }
    return match;
}

} // namespace

std::optional<OutOfOrderJoin> find_out_of_order_join(const std::vector<model::SessionPart>& parts,
                                                     const std::vector<Event>& events,
                                                     const std::vector<model::GoalEvent>& goals,
                                                     const CornerAt& corner_at) {
    const auto shown = shown_stretches(events);
    for (std::size_t k = 1; k < parts.size(); ++k) {
        const double join = parts[k].offset;
        // The last moment shown before the join, and the first settled one after it.
        std::optional<double> before;
        std::optional<double> after;
        for (const auto& s : shown) {
            const double end = std::min(s.to, join);
            if (end - BEFORE_S >= s.from + SETTLE_S) {
                before = end - BEFORE_S;
            }
            const double start = std::max(s.from, join) + (s.from >= join ? SETTLE_S : 0.0);
            if (!after && start + FRAME_STEPS.back() < s.to && start >= join) {
                after = start;
            }
        }
        if (!before || !after) {
            continue;
        }
        const int match = match_at(events, *before);
        if (match_at(events, *after) != match) {
            continue; // a new match: its score starts again
        }
        const bool goal_between = std::any_of(goals.begin(), goals.end(), [&](const auto& g) {
            return g.t > *before && g.t <= *after + FRAME_STEPS.back();
        });
        if (goal_between) {
            continue;
        }
        const auto a = score_looks(corner_at, *before);
        const auto b = score_looks(corner_at, *after);
        if (!a || !b) {
            continue; // a check that cannot look passes: the analysis stands as it is
        }
        for (std::size_t box = 0; box < 2; ++box) {
            if (hud::looks_apart((*a)[box], (*b)[box]) > APART_LIMIT) {
                return OutOfOrderJoin{k, *before, *after, match};
            }
        }
    }
    return std::nullopt;
}

} // namespace velmora::pipeline
