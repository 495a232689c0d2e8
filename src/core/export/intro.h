// The user's intro video: fitted to the highlights' picture size, frame rate and audio
// format and joined in front of them without re-encoding the highlights, or turned alone
// into the highlights file when a job found no goal.
#pragma once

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
// failure. A failed ffmpeg run throws ProcessError.
void prepend_intro_to_video(const std::filesystem::path& ffmpeg,
                            const std::filesystem::path& ffprobe,
                            const std::filesystem::path& intro_video,
                            const std::filesystem::path& main_video,
                            const std::filesystem::path& out_path);

// Writes the intro alone to `out_path`: a stream copy, or when that fails a re-encode
// (CRF 23, width and height lowered to even numbers). Only a failed re-encode throws.
void export_intro_only_video(const std::filesystem::path& ffmpeg,
                             const std::filesystem::path& intro_video,
                             const std::filesystem::path& out_path);

namespace detail {
struct AudioFormat {
    int sample_rate = 0;
    int channels = 0;
    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// Sample rate and channels of the first audio stream; no value when unknown.
std::optional<AudioFormat> probe_audio_format(const std::filesystem::path& ffprobe,
                                              const std::filesystem::path& video);
std::optional<AudioFormat> parse_audio_format(const std::string& json_text);

// "scale=W:H:force_original_aspect_ratio=decrease,pad=W:H:(ow-iw)/2:(oh-ih)/2", or "" when
// the size is unknown.
std::string fit_filter(int w, int h);

// The intro's re-encode. `main_audio`, when known, sets the intro's sample rate and channels
// to those of the main video: the join copies streams, and the joined file keeps only the
// first part's audio parameters.
std::vector<std::string> intro_norm_args(const std::filesystem::path& ffmpeg,
                                         const std::filesystem::path& intro_video,
                                         const tools::VideoProps& main_props, bool intro_has_audio,
                                         const std::optional<AudioFormat>& main_audio,
                                         const std::filesystem::path& out_path);

std::vector<std::string> main_copy_args(const std::filesystem::path& ffmpeg,
                                        const std::filesystem::path& main_video,
                                        const std::filesystem::path& out_path);

std::vector<std::string> intro_reencode_args(const std::filesystem::path& ffmpeg,
                                             const std::filesystem::path& intro_video,
                                             const std::filesystem::path& out_path);
} // namespace detail

} // namespace velmora::exporter
