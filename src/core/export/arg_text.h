// What every clip and join of the export writes into its ffmpeg command line: the shared video
// encoding, and folders resolved for the concat lists. Times go in as model::dec(t, 3), with a
// point whatever the process locale; paths as tools::path_arg, absolute.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::exporter::detail {

// The video encoding that every clip and join shares, so that joins can copy streams.
std::vector<std::string> video_encode_args();

// The same, for clips that a crossfade join will cut by stream copy: key frames (IDR) at
// `key_frames_at` seconds and no B-frames, so that a cut at such a frame is exact.
std::vector<std::string> cuttable_video_encode_args(const std::vector<double>& key_frames_at);

// Absolute path with links resolved, for files named inside the concat list and the folder
// that holds temporary files.
std::filesystem::path resolved(const std::filesystem::path& path);

} // namespace velmora::exporter::detail
