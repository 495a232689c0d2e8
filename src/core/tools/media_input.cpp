#include "core/tools/media_input.h"

#include "core/model/error.h"
#include "core/model/messages.h"
#include "core/model/utf8_path.h"
#include "core/tools/path_arg.h"
#include "core/tools/process.h"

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
