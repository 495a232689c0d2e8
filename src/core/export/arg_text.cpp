#include "core/export/arg_text.h"

#include "core/model/utf8_path.h"

#include <charconv>

namespace velmora::exporter::detail {

namespace fs = std::filesystem;

std::string fixed3(double value) {
    char buf[512]; // room for the largest double in fixed notation
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
    return std::string(buf, r.ptr);
}

std::string path_arg(const fs::path& path) {
    return to_utf8(path.is_absolute() ? path : fs::absolute(path));
}

fs::path resolved(const fs::path& path) {
    return fs::weakly_canonical(fs::absolute(path));
}

} // namespace velmora::exporter::detail
