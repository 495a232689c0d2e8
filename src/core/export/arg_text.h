// How numbers and paths are written into ffmpeg command lines: times with exactly three
// decimals whatever the process locale, paths absolute (tools::path_arg) so that ffmpeg never
// reads a file name as an option or a protocol.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::exporter::detail {

// "112.000": always a point, never a locale's comma (ffmpeg would reject "112,000").
std::string fixed3(double value);

// The video encoding that every clip and join shares, so that joins can copy streams.
std::vector<std::string> video_encode_args();

// The same, for clips that a crossfade join will cut by stream copy: key frames (IDR) at
// `key_frames_at` seconds and no B-frames, so that a cut at such a frame is exact.
std::vector<std::string> cuttable_video_encode_args(const std::vector<double>& key_frames_at);

// Absolute path with links resolved, for files named inside the concat list and the folder
// that holds temporary files.
std::filesystem::path resolved(const std::filesystem::path& path);

} // namespace velmora::exporter::detail
