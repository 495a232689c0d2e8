// Reading an events file back: the one a run wrote, or one the user edited by hand (a goal
// removed, moved or added). Every fault is told with its line, and nothing is half read.
#pragma once

#include "core/pipeline/events_file.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::pipeline {

struct EventsFile {
    EventsMeta meta;
    std::vector<model::Event> events;
    std::vector<model::GoalEvent> goals; // sorted by time
};

// Parses the text of an events file; `name` is the file's name for messages. Required: an
// object with a "goals" array whose goals have a time "t" (seconds, not negative) and a
// "team" ("MY" or "OPP"); "side", "match", "before", "after", a goal's own clip seconds
// "pre" and "post", its "cut" (false: counted, no clip), "events" and "meta" may be left out.
// Throws velmora::Error naming the line and what is wrong.
EventsFile parse_events_file(std::string_view text, const std::string& name);

// Reads and parses the file at `path`.
EventsFile read_events_file(const std::filesystem::path& path);

} // namespace velmora::pipeline
