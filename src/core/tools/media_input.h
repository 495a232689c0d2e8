// What ffmpeg and ffprobe are given as their input: one recording, or a session of several
// files that ffmpeg's concat demuxer serves as one; and the lines of such list files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::tools {

// A list file of this extension is a session of several recordings, read as one input.
inline constexpr const char* SESSION_LIST_EXTENSION = ".ffconcat";

bool is_session_list(const std::filesystem::path& input);

// How ffmpeg reads `input`: "-i" and its path, with the concat demuxer for a session list
// (absolute paths in the list need it unsafe).
std::vector<std::string> input_args(const std::filesystem::path& input);
// The same for ffprobe, which takes the path without "-i".
std::vector<std::string> probe_input_args(const std::filesystem::path& input);

// True for an MPEG transport stream (.ts, and .m2ts/.mts with their 4-byte time codes), told
// by its sync bytes, not its name: ffmpeg keeps no key frame index for it, so an input seek
// lands on any frame and the picture cannot be decoded until the next key frame. A session
// list answers for its first file (the files of one session share their container).
bool seeks_to_any_frame(const std::filesystem::path& input);

// Seconds to decode before a moment of such an input (none for others): from there the decoder
// meets the key frame before the moment for recorders' usual key frame distance (up to 250
// frames at 25 fps), so the picture is the moment's own, not the next key frame's.
inline constexpr double SEEK_LEAD_S = 10.0;
double seek_lead_s(const std::filesystem::path& input);

// One "file '...'" line of a concat list, ended by the platform's line ending; single quotes
// are written as '\''. Throws velmora::Error for a path with a line break, which would end
// the directive early and let the rest of the name act as a directive of its own.
std::string concat_list_entry(const std::filesystem::path& file);
// Any other directive as a line of such a list.
std::string concat_list_line(const std::string& directive);

namespace detail {
// The first file named in a concat list's text, read back as concat_list_entry wrote it.
std::optional<std::string> first_listed_path(std::string_view list_text);
} // namespace detail

} // namespace velmora::tools
