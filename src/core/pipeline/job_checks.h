// The checks a job makes before its long work: values that cannot work, and a recording that
// cannot give highlights. A user who would wait an hour for the analysis learns it at once.
#pragma once

#include "core/model/error.h"
#include "core/pipeline/job_params.h"
#include "core/tools/probe.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::pipeline {

// Throws velmora::Error naming the first value of `params` that cannot work: a value outside
// its range of model::LIMITS (or not a number), clips of no length, a crossfade as long as a
// clip. The window calls it at Start, the job before any work.
void check_job_values(const JobParams& params);

// What the probes said of a recording.
struct RecordingFacts {
    std::optional<double> duration;
    tools::VideoProps video;
    std::vector<tools::AudioStreamInfo> audio;
};

RecordingFacts probe_recording(const std::filesystem::path& ffprobe,
                               const std::filesystem::path& recording);

// Throws velmora::Error when the recording is no video, has no video track, or is too small to
// tell the score digits apart. Returns warning lines for the log (a picture that is not 16:9, no
// audio track).
std::vector<std::string> check_recording(const RecordingFacts& facts, const std::string& name);

// A warning line when the stated duration is much longer than what decoded.
std::optional<std::string> truncation_warning(std::optional<double> stated, double decoded);

// What the analysis may make of the frames ffmpeg delivered, `decoded` seconds of them.
struct DecodedVerdict {
    std::optional<std::string> warning; // the recording is cut short: its analysis stands
    bool storable = true;               // false when it could not be told whether it is whole
};

// Throws velmora::Error naming `name` when ffmpeg delivered no frame, or far less than the
// video track really holds: ffmpeg failed without saying so. A recording that states more
// than it holds (its recorder crashed) gives a warning. `readable` gives the seconds of video
// that can really be read (a demux to the end of the data), empty when unknown; it is asked
// only when `decoded` falls short of `stated`.
DecodedVerdict check_decoded(std::optional<double> stated, double decoded,
                             const std::function<std::optional<double>()>& readable,
                             const std::string& name);

} // namespace velmora::pipeline
