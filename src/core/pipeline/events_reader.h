// Reading an events file back: the one a run wrote, or one the user edited by hand (a goal
// removed, moved or added). Every fault is told with its line, and nothing is half read.
#pragma once

#include "core/pipeline/events_file.h"
#include "core/tools/atomic_file.h"

#include <filesystem>
#include <optional>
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

// Why the events file's recording (by `meta`) is not `ours`, as a line for the user, or none
// when it fits or the file does not say. The files' sizes and sampled content decide where the
// file names them; an older file is judged by its recording's name and, for a session in
// several files, their names and lengths.
std::optional<std::string> events_recording_mismatch(const EventsMeta& meta,
                                                     const std::vector<RecordedFile>& ours);

// Far above any events file a job writes (a goal takes a few hundred bytes).
inline constexpr std::uintmax_t MAX_EVENTS_FILE_BYTES = 8 * tools::MIB;

// Reads and parses the file at `path`; one larger than MAX_EVENTS_FILE_BYTES is refused unread.

EventsFile read_events_file(const std::filesystem::path& path);

} // namespace velmora::pipeline
