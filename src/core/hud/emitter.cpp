/*
 * Appends events to one list and passes each to the callbacks at once, or later if a hold is open.
 * A hold is just an index into that list, so waiting events are already stored and need no second
 * queue. Goals go to their own list and trigger no callback.
 */
#include "core/hud/emitter.h"

#include "core/model/time_format.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace velmora::hud {

namespace et = model::event_type;

void Emitter::emit(double t, std::string_view type, model::Payload payload) {
    events.push_back({t, std::string(type), std::move(payload)});
    if (!held_from_) {
        tell(events.back());
    }
}

void Emitter::tell(const model::Event& e) const {
    if (on_event) {
        on_event(e);
    }
    if (on_log) {
        if (auto line = log_line(e)) {
            on_log(*line);
        }
    }
}

void Emitter::hold() {
    // A second hold keeps the earlier index, so one release covers both.
    if (!held_from_) {
        held_from_ = events.size();
    }
}

void Emitter::release() {
    if (!held_from_) {
        return;
    }
    // Held events may have been removed: with a hold at 5 and 4 events left, from becomes 4 and
    // nothing is told.
    const std::size_t from = std::min(*held_from_, events.size());
    held_from_.reset();
    for (std::size_t i = from; i < events.size(); ++i) {
        tell(events[i]);
    }
}

void Emitter::drop_held() {
    // The events themselves stay in the list; only their callbacks are skipped.
    held_from_.reset();
}

void Emitter::add_goal(double t, std::string_view side, std::string_view team, int match) {
    model::GoalEvent g;
    g.t = t;
    g.side = std::string(side);
    g.team = std::string(team);
    g.match = match;
    goals.push_back(std::move(g));
}

std::optional<std::string> log_line(const model::Event& e) {
    const std::string stamp = "[" + model::fmt_time(e.t) + "] ";
    if (e.type == et::MATCH_START) {
        return stamp + "MATCH " + std::to_string(model::match_number_or_one(e.payload));
    }
    static constexpr std::array<std::string_view, 6> plain{
        et::HUD_ON, et::HUD_OFF, et::KICKOFF_1, et::KICKOFF_2, et::HT_START, et::FT};
    for (const auto type : plain) {
        if (e.type == type) {
            return stamp + e.type;
        }
    }
    if (e.type == et::GOAL) {
        return stamp + "GOAL HOME";
    }
    if (e.type == et::GOAL_OPP) {
        return stamp + "GOAL GUEST";
    }
    // Types without a line still reach on_event, which tell calls first.
    return std::nullopt;
}

model::Payload match_payload(int match) {
    return {{"match", static_cast<long long>(match)}};
}

} // namespace velmora::hud
