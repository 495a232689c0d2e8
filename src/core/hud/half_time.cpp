/*
 * Pairs HUD_OFF and HUD_ON events into gaps, scores the gaps inside each match as its half time
 * and rewrites the caller's event list where one wins. The gaps are gathered once, before any
 * edit, and stay valid because the edits only take out and put in HT_START and KICKOFF_2. Event
 * positions do shift, so they are looked up afresh for each match.
 */
#include "core/hud/half_time.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora::hud {

namespace et = model::event_type;

namespace {

struct Gap {
    double off = 0.0;
    double on = 0.0;
};

// The difference of the two halves as a share of the longer one; 1 when one is empty.
double imbalance(double kickoff_1, double ft, double ht, double kickoff_2) {
    // With kick-off at 0, a break from 300 to 360 and full time at 960, the halves are 300 and
    // 600, which gives 300 / 600 = 0.5.
    const double first = ht - kickoff_1;
    const double second = ft - kickoff_2;
    const double longer = std::max(first, second);
    return first > 0.0 && second > 0.0 ? std::fabs(first - second) / longer : 1.0;
}

std::optional<std::size_t> find(const std::vector<model::Event>& events, std::string_view type,
                                long long match) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].type == type && model::match_number_or_one(events[i].payload) == match) {
            return i;
        }
    }
    return std::nullopt;
}

std::vector<Gap> hud_gaps(const std::vector<model::Event>& events) {
    std::vector<Gap> gaps;
    bool hidden = false;
    double off = 0.0;
    for (const auto& e : events) {
        if (e.type == et::HUD_OFF) {
            hidden = true;
            // A second HUD_OFF before the next HUD_ON moves the start, so the gap runs from the
            // latest one; a HUD_OFF without a return yields no gap.
            off = e.t;
        } else if (e.type == et::HUD_ON && hidden) {
            gaps.push_back({off, e.t});
            hidden = false;
        }
    }
    return gaps;
}

std::vector<long long> matches_of(const std::vector<model::Event>& events) {
    std::vector<long long> matches;
    for (const auto& e : events) {
        if (e.type == et::KICKOFF_1) {
            matches.push_back(model::match_number_or_one(e.payload));
        }
    }
    return matches;
}

} // namespace

std::vector<model::Event> revise_half_times(std::vector<model::Event>& events, double min_break_s) {
    std::vector<model::Event> placed;
    const auto gaps = hud_gaps(events);
    for (const long long match : matches_of(events)) {
        const auto ko1 = find(events, et::KICKOFF_1, match);
        const auto ft = find(events, et::FT, match);
        const auto ht = find(events, et::HT_START, match);
        const auto ko2 = find(events, et::KICKOFF_2, match);
        if (!ko1 || !ft || !ht || !ko2) {
            continue;
        }
        const double k1 = events[*ko1].t;
        const double f = events[*ft].t;
        const double now = imbalance(k1, f, events[*ht].t, events[*ko2].t);
        std::optional<Gap> best;
        double best_imbalance = now;
        for (const auto& g : gaps) {
            if (g.off <= k1 || g.on >= f || g.on - g.off < min_break_s) {
                continue;
            }
            const double i = imbalance(k1, f, g.off, g.on);
            // Strictly smaller, so among equally even gaps the first one stays.
            if (i < best_imbalance) {
                best = g;
                best_imbalance = i;
            }
        }
        // From 0.5, a gap at 0.3 gains only 0.2 and changes nothing, while one at 0.1 gains 0.4
        // and wins.
        if (!best || now - best_imbalance < HALF_TIME_REVISE_MARGIN) {
            continue;
        }
        // Copied rather than referenced, because the erasures below shift or destroy the element
        // it comes from.
        const model::Payload payload = events[*ht].payload;
        // The later index first, so that the earlier one stays valid.
        events.erase(events.begin() + static_cast<std::ptrdiff_t>(std::max(*ht, *ko2)));
        events.erase(events.begin() + static_cast<std::ptrdiff_t>(std::min(*ht, *ko2)));
        // Searched only after the erasures, which invalidate iterators. Exact equality works
        // because best->on was copied from a HUD_ON event.
        const auto on = std::find_if(events.begin(), events.end(), [&](const model::Event& e) {
            return e.type == et::HUD_ON && e.t == best->on;
        });
        const model::Event new_ht{best->off, std::string(et::HT_START), payload};
        const model::Event new_ko2{best->on, std::string(et::KICKOFF_2), payload};
        events.insert(on, {new_ht, new_ko2});
        placed.insert(placed.end(), {new_ht, new_ko2});
    }
    return placed;
}

} // namespace velmora::hud
