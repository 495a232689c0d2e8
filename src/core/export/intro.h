// The user's intro video: fitted to the highlights' picture size, frame rate and audio
// format and joined in front of them without re-encoding the highlights, or turned alone
// into the highlights file when a job found no goal.
#pragma once

#include "core/model/callbacks.h"
#include "core/tools/probe.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::exporter {

inline constexpr const char* INTRO_NORM_NAME = "_intro_norm.mp4";
inline constexpr const char* MAIN_NORM_NAME = "_main_norm.mp4";

// Writes the intro followed by `main_video` to `out_path`. The intermediate files
// "_intro_norm.mp4" and "_main_norm.mp4" beside the output are removed afterwards, also on
// failure. `on_progress` gets the fraction done, its three ffmpeg runs weighted by the
// seconds each writes. A failed ffmpeg run throws ProcessError.
void prepend_intro_to_video(const std::filesystem::path& ffmpeg,
                            const std::filesystem::path& ffprobe,
                            const std::filesystem::path& intro_video,
                            const std::filesystem::path& main_video,
                            const std::filesystem::path& out_path,
                            const ProgressFn& on_progress = {});

// Writes the intro alone to `out_path`: a stream copy, or when that fails a re-encode
// (CRF 23, yuv420p, width and height lowered to even numbers). `on_progress` gets the
// fraction written of `intro_seconds` (0: unknown, only the end is reported). Only a failed
// re-encode throws.
void export_intro_only_video(const std::filesystem::path& ffmpeg,
                             const std::filesystem::path& intro_video,
                             const std::filesystem::path& out_path,
                             const ProgressFn& on_progress = {}, double intro_seconds = 0.0);

namespace detail {
// What a join by stream copy needs the intro to share with the main video beyond size and
// rate: the concat demuxer keeps the first part's stream headers and does not convert time
// stamps between parts, so a differing video time base, sample rate or channel count breaks
// the main part (wrong speed, garbled sound). 0 means unknown.
struct StreamFormat {
    int video_timescale = 0; // denominator of the first video stream's time base "1/N"
    int sample_rate = 0;     // of the first audio stream
    int channels = 0;
    friend bool operator==(const StreamFormat&, const StreamFormat&) = default;
};

// Best effort: unknown fields stay 0.
StreamFormat probe_stream_format(const std::filesystem::path& ffprobe,
                                 const std::filesystem::path& video);
StreamFormat parse_stream_format(const std::string& json_text);

// "scale=W:H:force_original_aspect_ratio=decrease,pad=W:H:(ow-iw)/2:(oh-ih)/2", or "" when
// the size is unknown.
std::string fit_filter(int w, int h);

// The intro's re-encode. The known fields of `main_format` set the intro's video time base,
// sample rate and channels to the main video's.
std::vector<std::string> intro_norm_args(const std::filesystem::path& ffmpeg,
                                         const std::filesystem::path& intro_video,
                                         const tools::VideoProps& main_props, bool intro_has_audio,
                                         const StreamFormat& main_format,
                                         const std::filesystem::path& out_path);

std::vector<std::string> main_copy_args(const std::filesystem::path& ffmpeg,
                                        const std::filesystem::path& main_video,
                                        const std::filesystem::path& out_path);

std::vector<std::string> intro_reencode_args(const std::filesystem::path& ffmpeg,
                                             const std::filesystem::path& intro_video,
                                             const std::filesystem::path& out_path);
} // namespace detail

} // namespace velmora::exporter
