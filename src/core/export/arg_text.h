// How numbers and paths are written into ffmpeg command lines: times with exactly three
// decimals whatever the process locale, paths absolute (tools::path_arg) so that ffmpeg never
// reads a file name as an option or a protocol.
#pragma once

#include <filesystem>
#include <string>

namespace velmora::exporter::detail {

// "112.000": always a point, never a locale's comma (ffmpeg would reject "112,000").
std::string fixed3(double value);

// Absolute path with links resolved, for files named inside the concat list and the folder
// that holds temporary files.
std::filesystem::path resolved(const std::filesystem::path& path);

} // namespace velmora::exporter::detail
