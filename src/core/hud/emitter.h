// The output of one analysis run: events in emission order, goals in the order found, and the
// few log lines the analyser writes.
#pragma once

#include "core/model/callbacks.h"

#include "core/model/events.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::hud {

struct Emitter {
    std::vector<model::Event> events;
    std::vector<model::GoalEvent> goals;
    LogFn on_log;
    // Each event when its log line goes out (held ones once released), line or not.
    std::function<void(const model::Event&)> on_event;

    // Every event goes through here; only the half times of a complete match may move later
    // (revise_half_times), and a half time that a new match replaces goes (the tag check).
    void emit(double t, std::string_view type, model::Payload payload = {});
    void add_goal(double t, std::string_view side, std::string_view team, int match);

    // Log lines wait from hold() until release() writes those of the events still listed, or
    // drop_held() forgets them, for events that may yet be taken back.
    void hold();
    void release();
    void drop_held();
    // Tells on_event and on_log of `e` now.
    void tell(const model::Event& e) const;

private:
    std::optional<std::size_t> held_from_; // the first event whose line waits
};

// The payload of the events that name their match: {"match": n}.
model::Payload match_payload(int match);

// The log line of an event ("[12:34] KICKOFF_1"), or none for the silent types.
std::optional<std::string> log_line(const model::Event& e);

} // namespace velmora::hud
