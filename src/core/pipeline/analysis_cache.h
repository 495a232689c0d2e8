// Finished analyses kept per recording, so that a new job on the same recording with the same
// analysis settings cuts at once instead of reading the score display for tens of minutes.
// Only the cutting settings (clip lengths, fade, audio, intro, match cuts) may differ.
#pragma once

#include "core/model/events.h"
#include "core/tools/atomic_file.h"
#include "core/tools/probe.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::pipeline {

// What identifies a recording: its size, its modification time and a hash of its first and
// last mebibyte and of 64 stretches spread evenly between them (the whole file when it is
// small), quick to take; and the hash of its whole content, which sees a change anywhere and
// takes a read of the file.
struct RecordingFingerprint {
    std::uintmax_t size = 0;
    long long modified_ns = 0;
    std::uint64_t sample_hash = 0;
    std::string content_hash; // empty until the file was read whole
    friend bool operator==(const RecordingFingerprint&, const RecordingFingerprint&) = default;
    // The same quick part: size, time and samples.
    bool same_samples(const RecordingFingerprint& o) const {
        return size == o.size && modified_ns == o.modified_ns && sample_hash == o.sample_hash;
    }
};

// The quick part. Throws velmora::Error naming the file when it cannot be read.
RecordingFingerprint fingerprint_of(const std::filesystem::path& recording);
// Of each file of a recording, in order; throws like fingerprint_of.
std::vector<RecordingFingerprint> fingerprints_of(const std::vector<std::filesystem::path>& files);
// `fps` (of `files`, in order) with the content hash of each, reading every file whole.
// Throws like fingerprint_of; tools::Cancelled once `stop` is set.
std::vector<RecordingFingerprint>
with_content_hashes(const std::vector<std::filesystem::path>& files,
                    std::vector<RecordingFingerprint> fps, const std::atomic<bool>* stop = nullptr);

// The settings that change what the analysis finds.
struct AnalysisSettings {
    std::string my_pos;
    int analysis_fps = 0;
    int scale = 0;
    int confirm_frames = 0;
    bool include_opponent_goals = false;
    // The score display's corner in the recording when it is not the 1080p one ("560x213").
    std::string corner;
    // Decoded the faster way, which may see a goal a frame apart.
    bool fast = false;
    // The decoder and the filter that make the frames the analyser sees: another ffmpeg, or
    // another crop, may give other frames.
    std::string ffmpeg_version;
    std::string crop_filter;
    // Decoded on a graphics card where one was found: it skips no loop filter, so with `fast`
    // its frames differ from the processor's.
    bool hwaccel = false;
    friend bool operator==(const AnalysisSettings&, const AnalysisSettings&) = default;
};

struct StoredAnalysis {
    std::vector<model::Event> events;
    std::vector<model::GoalEvent> goals;
};

// One small JSON file per recording in `folder`: the events file's form, with the key beside
// it (the analyser's version, the fingerprints, the picture as probed, the settings). What
// is found is exactly what was stored: events in their order, payload keys in theirs. The
// store never fails a job: a file that cannot be read or written, or that another version
// wrote, is no stored analysis.
class AnalysisCache {
public:
    // How many recordings' analyses are kept; the least recently stored go first.
    static constexpr std::size_t MAX_FILES = 200;
    // A stored analysis of a day-long session is tens of kilobytes; a larger file is no
    // stored analysis and is not read.
    static constexpr std::uintmax_t MAX_STORED_BYTES = 8 * tools::MIB;

    explicit AnalysisCache(std::filesystem::path folder);

    // The analysis stored for `files` with these fingerprints (in order) and this picture as
    // the job probed it, with these settings, if any. The files are read whole only when an
    // analysis is stored under their quick fingerprints (and `recording` lacks the content
    // hashes); `hashed` then gets the fingerprints with them, for a store after all.
    std::optional<StoredAnalysis> find(const std::vector<std::filesystem::path>& files,
                                       const std::vector<RecordingFingerprint>& recording,
                                       const tools::VideoProps& video,
                                       const AnalysisSettings& settings,
                                       std::vector<RecordingFingerprint>* hashed = nullptr) const;
    // Stores the analysis of `files`, whose fingerprints were `analysed` when the analysis
    // began (read whole here when they lack the content hashes), replacing what was stored
    // for the recording. True when written; false also when the files changed since (a
    // recording still being written), as the analysis may not have seen all of it.
    bool store(const std::vector<std::filesystem::path>& files,
               const std::vector<RecordingFingerprint>& analysed, const tools::VideoProps& video,
               const AnalysisSettings& settings, const StoredAnalysis& analysis) const;

    // The file that holds the recording's analysis.
    std::filesystem::path file_for(const std::vector<RecordingFingerprint>& fps) const;

private:
    void prune() const;
    std::filesystem::path folder_;
};

} // namespace velmora::pipeline
