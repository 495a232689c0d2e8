// Finished analyses kept per recording, so that a new job on the same recording with the same
// analysis settings cuts at once instead of reading the score display for tens of minutes.
// Only the cutting settings (clip lengths, fade, audio, intro, match cuts) may differ.
#pragma once

#include "core/model/events.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::pipeline {

// What identifies a recording without reading all of it: its size, its modification time
// and a hash of its first and last mebibyte.
struct RecordingFingerprint {
    std::uintmax_t size = 0;
    long long modified_ns = 0;
    std::uint64_t head_tail_hash = 0;
    friend bool operator==(const RecordingFingerprint&, const RecordingFingerprint&) = default;
};

// Throws velmora::Error naming the file when it cannot be read.
RecordingFingerprint fingerprint_of(const std::filesystem::path& recording);

// The settings that change what the analysis finds.
struct AnalysisSettings {
    std::string my_pos;
    int analysis_fps = 0;
    int scale = 0;
    int confirm_frames = 0;
    bool include_opponent_goals = false;
    // The score display's corner in the recording when it is not the 1080p one ("560x213"):
    // analyses of such recordings made before the corner scaled with the picture are not
    // taken.
    std::string corner;
    // Decoded the faster way, which may see a goal a frame apart.
    bool fast = false;
    friend bool operator==(const AnalysisSettings&, const AnalysisSettings&) = default;
};

struct StoredAnalysis {
    std::vector<model::Event> events;
    std::vector<model::GoalEvent> goals;
};

// One small JSON file per recording in `folder` (the events file's form with the fingerprint
// and the settings beside it). The store never fails a job: a file that cannot be read or
// written is no stored analysis.
class AnalysisCache {
public:
    // How many recordings' analyses are kept; the least recently stored go first.
    static constexpr std::size_t MAX_FILES = 200;

    explicit AnalysisCache(std::filesystem::path folder);

    // The analysis stored for this recording (its files, in order) with these settings, if
    // any.
    std::optional<StoredAnalysis> find(const std::vector<std::filesystem::path>& recording,
                                       const AnalysisSettings& settings) const;
    // Stores it, replacing what was stored for the recording; true when written.
    bool store(const std::vector<std::filesystem::path>& recording,
               const AnalysisSettings& settings, const StoredAnalysis& analysis) const;

    // The file that holds the recording's analysis.
    std::filesystem::path file_for(const std::vector<RecordingFingerprint>& fps) const;

private:
    void prune() const;
    std::filesystem::path folder_;
};

} // namespace velmora::pipeline
