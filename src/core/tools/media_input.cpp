/*
 * Builds the input part of ffmpeg and ffprobe command lines, and writes and reads back the concat
 * lists that stand for a session. The extension alone decides whether an input is a list; whether
 * a seek needs a lead is decided from file contents, for a list from those of its first entry.
 * concat_list_entry and first_listed_path are two ends of one quoting format, so a change to
 * either has to be matched in the other.
 */
#include "core/tools/media_input.h"

#include "core/model/error.h"
#include "core/model/messages.h"
#include "core/model/utf8_path.h"
#include "core/tools/atomic_file.h"
#include "core/tools/path_arg.h"
#include "core/tools/process.h"

#include <array>
#include <fstream>

namespace velmora::tools {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr const char* LINE_END = "\r\n";
#else
constexpr const char* LINE_END = "\n";
#endif

std::vector<std::string> concat_demuxer_args() {
    return {"-f", "concat", "-safe", "0"};
}

// The first file a session list names.
std::optional<fs::path> first_listed_file(const fs::path& list) {
    std::error_code ec;
    if (!fs::is_regular_file(list, ec)) {
        return std::nullopt;
    }
    // The job's own list, a line per part: anything larger is not one.
    std::optional<std::string> text;
    // An Error while reading counts as a list that names no file, so seeks_to_any_frame answers
    // false and no seek lead is added.
    try {
        text = read_file_bytes(list, MIB);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!text) {
        return std::nullopt;
    }
    const auto path = detail::first_listed_path(*text);
    return path ? std::optional<fs::path>(from_utf8(*path)) : std::nullopt;
}

bool transport_stream(const fs::path& file) {
    // Opening a pipe would wait for its writer, beyond the reach of any cancel.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        return false;
    }
    constexpr unsigned char SYNC = 0x47;
    constexpr int PACKETS = 5; // five sync bytes in step: no other container starts so
    // Holds five packets of the longer layout, 4 + 5 * 192 = 964 bytes; the last sync byte tested
    // there is at 4 + 4 * 192 = 772.
    std::array<unsigned char, 4 + PACKETS * 192> head{};
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    const auto packets_of = [&](std::size_t first, std::size_t size) {
        for (std::size_t k = 0; k < PACKETS; ++k) {
            const std::size_t at = first + k * size;
            if (at >= got || head[at] != SYNC) {
                return false;
            }
        }
        return true;
    };
    // Plain packets start with their sync byte (0, 188, 376); those with a time code have it four
    // bytes in (4, 196, 388).
    return packets_of(0, 188) || packets_of(4, 192);
}

} // namespace

bool is_session_list(const fs::path& input) {
    return input.extension() == SESSION_LIST_EXTENSION;
}

std::vector<std::string> input_args(const fs::path& input) {
    std::vector<std::string> a =
        is_session_list(input) ? concat_demuxer_args() : std::vector<std::string>{};
    a.insert(a.end(), {"-i", path_arg(input)});
    return a;
}

std::vector<std::string> probe_input_args(const fs::path& input) {
    std::vector<std::string> a =
        is_session_list(input) ? concat_demuxer_args() : std::vector<std::string>{};
    a.push_back(path_arg(input));
    return a;
}

bool seeks_to_any_frame(const fs::path& input) {
    if (is_session_list(input)) {
        const auto first = first_listed_file(input);
        return first && transport_stream(*first);
    }
    return transport_stream(input);
}

double seek_lead_s(const fs::path& input) {
    return seeks_to_any_frame(input) ? SEEK_LEAD_S : 0.0;
}

std::optional<std::string> detail::first_listed_path(std::string_view list_text) {
    const std::string_view open = "file '";
    while (!list_text.empty()) {
        const auto end = list_text.find('\n');
        std::string_view line = list_text.substr(0, end);
        // A last line without a line break takes all the remaining text, which ends the loop.
        list_text.remove_prefix(end == std::string_view::npos ? list_text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // The length test needs 7 characters: in a bare "file '" the opening quote would otherwise
        // pass for the closing one too.
        if (!line.starts_with(open) || line.size() < open.size() + 1 || line.back() != '\'') {
            continue;
        }
        std::string path(line.substr(open.size(), line.size() - open.size() - 1));
        // Turns it'\''s back into it's. The step past each restored quote keeps it from being
        // matched again as the start of another escape.
        for (std::size_t at = 0; (at = path.find("'\\''", at)) != std::string::npos; ++at) {
            path.replace(at, 4, "'");
        }
        return path;
    }
    return std::nullopt;
}

std::string concat_list_line(const std::string& directive) {
    return directive + LINE_END;
}

std::string concat_list_entry(const fs::path& file) {
    const std::string p = to_utf8(file);
    if (p.find_first_of("\r\n") != std::string::npos) {
        throw Error(model::message(model::Msg::newline_in_file_name, {p}));
    }
    return concat_list_line("file " + single_quoted(p));
}

} // namespace velmora::tools
