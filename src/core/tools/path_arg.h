// How a file path goes into a tool's command line: absolute, so that ffmpeg and ffprobe
// never read a file name as an option or a protocol.
#pragma once

#include <filesystem>
#include <string>

namespace velmora::tools {

// UTF-8 text of the absolute path. A relative "-clip.mp4" would be an option to ffmpeg and
// "name:x.mp4" a protocol; absolute paths are always plain files.
std::string path_arg(const std::filesystem::path& path);

} // namespace velmora::tools
