/*
 * Turns a flat list of session events into matches, in two independent ways. Spans are numbered by
 * the order of their kick-off times and need only a kick-off and some end; goals and clip windows
 * are then compared with them. Segments group the four half markers by the match number in each
 * event's payload, and a match that lacks one is left out.
 */
#include "core/pipeline/match_spans.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace velmora::pipeline {

using model::Event;
namespace et = model::event_type;

namespace {

// Drops times that are not finite first, since a NaN would break the ordering std::sort relies on.
// The caller needs sorted times to remove equal neighbours and to stop its scan early.
std::vector<double> times_of(const std::vector<Event>& events, std::string_view type) {
    std::vector<double> out;
    for (const auto& e : events) {
        if (e.type == type && std::isfinite(e.t)) {
            out.push_back(e.t);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

MatchSpans compute_match_spans(const std::vector<Event>& events, double duration) {
    std::vector<double> kickoffs = times_of(events, et::KICKOFF_1);
    kickoffs.erase(std::unique(kickoffs.begin(), kickoffs.end()), kickoffs.end());
    const std::vector<double> fulltimes = times_of(events, et::FT);

    MatchSpans spans;
    for (std::size_t i = 0; i < kickoffs.size(); ++i) {
        const double t0 = kickoffs[i];
        const int k = static_cast<int>(i) + 1;
        std::optional<double> window_end;
        if (i + 1 < kickoffs.size()) {
            window_end = kickoffs[i + 1];
        } else if (duration > 0.0) {
            window_end = duration;
        }
        std::optional<double> t1;
        // The last full time inside the window wins: kick-offs at 100 and 900 with full times at
        // 150 and 700 give 100 to 700.
        for (double ft : fulltimes) {
            if (ft <= t0) {
                continue;
            }
            if (window_end && ft >= *window_end) {
                break;
            }
            t1 = ft;
        }
        if (!t1) {
            t1 = window_end;
        }
        if (!t1) {
            continue;
        }
        if (*t1 - t0 < MIN_MATCH_SECONDS) {
            if (!window_end) {
                continue;
            }
            // With only the full time at 150 the span would last 50 s, under the minimum, so it
            // runs on to 900.
            t1 = window_end;
        }
        // A recording length before the kick-off gives no span, and the number k stays unused.
        if (*t1 > t0) {
            spans[k] = Span{t0, *t1};
        }
    }
    return spans;
}

void assign_goals_to_matches(std::vector<model::GoalEvent>& goals, const MatchSpans& spans) {
    for (auto& g : goals) {
        for (const auto& [k, span] : spans) {
            if (span.t0 <= g.t && g.t <= span.t1) {
                g.match = k;
                break;
            }
        }
    }
}

Span clamp_to_match(Span clip, int match, const MatchSpans& spans) {
    const auto it = spans.find(match);
    if (it != spans.end()) {
        clip.t0 = std::max(clip.t0, it->second.t0);
        clip.t1 = std::min(clip.t1, it->second.t1);
    }
    return clip;
}

int match_number_of(const Event& event) {
    return static_cast<int>(model::match_number_or_one(event.payload));
}

std::vector<MatchSegment> match_segments(const std::vector<Event>& events) {
    struct Markers {
        std::optional<double> k1, ht, k2, ft;
    };
    std::map<int, Markers> by_match;
    for (const auto& e : events) {
        // Points at the field to fill, so one finite check and one assignment serve all four
        // types.
        std::optional<double> Markers::*slot = nullptr;
        if (e.type == et::KICKOFF_1) {
            slot = &Markers::k1;
        } else if (e.type == et::HT_START) {
            slot = &Markers::ht;
        } else if (e.type == et::KICKOFF_2) {
            slot = &Markers::k2;
        } else if (e.type == et::FT) {
            slot = &Markers::ft;
        }
        if (slot && std::isfinite(e.t)) {
            // A later event of the same type and match replaces the earlier time.
            by_match[match_number_of(e)].*slot = e.t;
        }
    }
    std::vector<MatchSegment> out;
    for (const auto& [match, m] : by_match) {
        if (m.k1 && m.ht && m.k2 && m.ft && *m.ht > *m.k1 && *m.ft > *m.k2) {
            out.push_back({match, *m.k1, *m.ht, *m.k2, *m.ft});
        }
    }
    return out;
}

} // namespace velmora::pipeline
