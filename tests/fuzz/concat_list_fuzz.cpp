// File names written into the concat lists that ffmpeg reads: a session's parts and the clips
// of a join. The input is up to four names separated by NUL bytes (which no name holds). A
// name either makes a list in which ffmpeg's quoting rules, and our own reader of the first
// entry, read that very name; or it is refused with velmora::Error; nothing else.
#include "core/export/join.h"
#include "core/model/error.h"
#include "core/model/utf8_path.h"
#include "core/pipeline/session.h"
#include "core/tools/media_input.h"
#include "fuzz_check.h"

using namespace velmora;
using velmora::fuzz::check;

namespace {

// The lines of a list, without their line endings.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
        std::string line = text.substr(from, at - from);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    check(from == text.size(), "a list ends with a line ending");
    return lines;
}

// A directive's argument as ffmpeg's concat demuxer takes it (the quoting rules of its
// manual): leading blanks skipped; a backslash takes the next character as it is; between
// single quotes everything is literal; an unquoted blank ends it; trailing unquoted blanks go.
std::string ffmpeg_argument(std::string_view rest) {
    const std::string_view blanks = " \t\r\n";
    std::size_t i = rest.find_first_not_of(blanks);
    std::string out;
    std::size_t kept = 0; // what quoting or escaping protects from the trim at the end
    while (i != std::string_view::npos && i < rest.size() && blanks.find(rest[i]) == rest.npos) {
        const char c = rest[i++];
        if (c == '\\' && i < rest.size()) {
            out += rest[i++];
            kept = out.size();
        } else if (c == '\'') {
            while (i < rest.size() && rest[i] != '\'') {
                out += rest[i++];
            }
            if (i < rest.size()) {
                ++i;
                kept = out.size();
            }
        } else {
            out += c;
        }
    }
    while (out.size() > kept && blanks.find(out.back()) != std::string_view::npos) {
        out.pop_back();
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = fuzz::text_of(data, size);
    std::vector<std::string> names;
    for (std::size_t from = 0; names.size() < 4;) {
        const auto at = input.find('\0', from);
        names.push_back(input.substr(from, at == std::string::npos ? at : at - from));
        if (at == std::string::npos) {
            break;
        }
        from = at + 1;
    }
    bool breaks = false;
    for (const auto& n : names) {
        breaks = breaks || n.find_first_of("\r\n") != std::string::npos;
    }

    std::vector<model::SessionPart> parts;
    std::vector<std::filesystem::path> clips;
    for (std::size_t i = 0; i < names.size(); ++i) {
        model::SessionPart part;
        part.path = names[i];
        part.duration = static_cast<double>(i) * 12.5;
        parts.push_back(part);
        clips.push_back(from_utf8(names[i]));
    }

    for (int list = 0; list < 2; ++list) {
        std::string text;
        try {
            text = list == 0 ? pipeline::session_list_text(parts)
                             : exporter::detail::concat_list_text(clips);
        } catch (const Error&) {
            check(breaks, "only a name with a line break is refused");
            continue;
        }
        check(!breaks, "a name with a line break is refused");
        // Each name is one directive of one line: no name adds a line of its own.
        std::size_t files = 0;
        for (const auto& line : lines_of(text)) {
            if (line.starts_with("file ")) {
                check(files < names.size(), "one file line per name");
                check(ffmpeg_argument(std::string_view(line).substr(5)) == names[files],
                      "ffmpeg reads the name that was written");
                ++files;
            }
        }
        check(files == names.size(), "one file line per name");
        check(tools::detail::first_listed_path(text) == names.front(),
              "the first name reads back from the list");
    }

    // One name alone as a list entry: the single-quoted form reads back.
    try {
        const std::string entry = tools::concat_list_entry(from_utf8(names.front()));
        check(tools::detail::first_listed_path(entry) == names.front(), "an entry reads back");
    } catch (const Error&) {
        check(breaks, "only a name with a line break is refused");
    }
    return 0;
}
