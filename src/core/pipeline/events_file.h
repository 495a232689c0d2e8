// The events file "events.json": what one run's analysis found, written once per run right
// after the analysis. Its exact bytes are fixed (key order, indentation, number forms).
#pragma once

#include "core/model/events.h"
#include "core/model/session_part.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::pipeline {

// One file of the recording an events file was written for: what tells it from another
// recording (its name, its length and a sample of its content) without reading it whole.
struct RecordedFile {
    std::string name; // the file's name, without its folder
    double duration = 0.0;
    std::uintmax_t size = 0;
    std::string sample_hash; // hex; pipeline::RecordingFingerprint::sample_hash
    friend bool operator==(const RecordedFile&, const RecordedFile&) = default;
};

struct EventsMeta {
    std::string input; // as passed; made absolute when written
    std::string team_label;
    std::string my_pos;
    int analysis_fps = 12;
    int scale = 3;
    double pre_s = 0.0;
    double post_s = 0.0;
    double fade_s = 0.0;
    bool include_opponent_goals = false;
    std::string audio_mode;
    std::string intro_video;
    // A session in several files: "meta" lists them, and each goal names its file and its
    // time within it. Times stay those of the whole session.
    std::vector<model::SessionPart> parts;
    // The files the analysis read, in order; written only when known, as "recording".
    std::vector<RecordedFile> recording;
};

inline constexpr const char* EVENTS_FILE_NAME = "events.json";

// The file's text, with "\n" line endings.
std::string events_json_text(const EventsMeta& meta, const std::vector<model::Event>& events,
                             const std::vector<model::GoalEvent>& goals);

// Writes <run_dir>/events.json (replacing it), with the platform's line endings.
std::filesystem::path write_events_json(const std::filesystem::path& run_dir,
                                        const EventsMeta& meta,
                                        const std::vector<model::Event>& events,
                                        const std::vector<model::GoalEvent>& goals);

} // namespace velmora::pipeline
