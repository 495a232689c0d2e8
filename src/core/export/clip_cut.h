// Cutting one clip out of the recording: seek, stop, keep the first video stream and the
// chosen audio (silence when the recording has none), re-encode with the settings every clip
// shares so that joins need no re-encoding.
#pragma once

#include "core/model/callbacks.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::exporter {

// The complete command line (program path first) of one cut. Start is raised to 0, end to
// at least start + 0.01 s; both are written with three decimals before the input, so they
// seek in it. `audio_stream_indices`: the recording's audio stream positions; without any,
// the clip gets a silent track (detail::SILENT_AUDIO_SOURCE) as long as its picture. With
// `key_frames_at` (seconds of the clip), the clip gets key frames there and no B-frames, so
// that a crossfade join can cut it at those frames without re-encoding. With a `seek_lead_s`,
// the seek goes that far before the start (not before 0) and the lead is decoded and dropped
// (an output -ss).
std::vector<std::string>
cut_clip_args(const std::filesystem::path& ffmpeg, const std::filesystem::path& input_video,
              double start_s, double end_s, const std::filesystem::path& out_path,
              std::string_view audio_mode = "0",
              const std::optional<std::vector<int>>& audio_stream_indices = std::nullopt,
              const std::vector<double>& key_frames_at = {}, double seek_lead_s = 0.0);

// Runs that command line, with ffmpeg's progress options; `on_progress` gets the fraction of
// the clip written. A recording where a seek lands on any frame is cut with tools::seek_lead_s. A
// non-zero exit of ffmpeg throws ProcessError; a partial output stays where it is.
void cut_clip(const std::filesystem::path& ffmpeg, const std::filesystem::path& input_video,
              double start_s, double end_s, const std::filesystem::path& out_path,
              std::string_view audio_mode = "0",
              const std::optional<std::vector<int>>& audio_stream_indices = std::nullopt,
              const std::vector<double>& key_frames_at = {}, const ProgressFn& on_progress = {});

} // namespace velmora::exporter
