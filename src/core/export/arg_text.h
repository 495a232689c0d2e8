// What every clip and join of the export writes into its ffmpeg command line: the shared video
// encoding, and folders resolved for the concat lists. Times go in as model::dec(t, 3), with a
// point whatever the process locale; paths as tools::path_arg, absolute.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::exporter::detail {

// The quality of every clip and join.
inline constexpr int CLIP_CRF = 18;
// The intro re-encoded alone (when it cannot be copied) is joined to no clip, so it need not
// match them: libx264's own default quality is enough for it.
inline constexpr int INTRO_ONLY_CRF = 23;

// The video encoding that every clip and join shares, so that joins can copy streams: H.264 in
// 8-bit yuv420p, whatever the recording's codec and depth.
std::vector<std::string> video_encode_args(int crf = CLIP_CRF);

// The sound of every clip and join: AAC at 192 kb/s.
std::vector<std::string> audio_encode_args();

// Silence in stereo at 48 kHz, the rate recorders write: the sound of a clip or intro that has
// none, so that joins and audio crossfades take it like any other.
inline constexpr const char* SILENT_AUDIO_SOURCE =
    "anullsrc=channel_layout=stereo:sample_rate=48000";

// ffmpeg's input of that silence, `seconds` long (without: endless).
std::vector<std::string> silent_audio_input_args(std::optional<double> seconds = std::nullopt);

// The index at the front of an MP4, so that a player can start before the whole file is read.
std::vector<std::string> faststart_args();

// The same, for clips that a crossfade join will cut by stream copy: key frames (IDR) at
// `key_frames_at` seconds and no B-frames, so that a cut at such a frame is exact.
std::vector<std::string> cuttable_video_encode_args(const std::vector<double>& key_frames_at);

// Appends `more` to the command line `args`.
void append(std::vector<std::string>& args, const std::vector<std::string>& more);

// Absolute path with links resolved, for files named inside the concat list and the folder
// that holds temporary files.
std::filesystem::path resolved(const std::filesystem::path& path);

} // namespace velmora::exporter::detail
