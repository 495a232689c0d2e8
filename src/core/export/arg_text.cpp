#include "core/export/arg_text.h"

#include <charconv>

namespace velmora::exporter::detail {

namespace fs = std::filesystem;

std::string fixed3(double value) {
    char buf[512]; // room for the largest double in fixed notation
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
    return std::string(buf, r.ptr);
}

fs::path resolved(const fs::path& path) {
    return fs::weakly_canonical(fs::absolute(path));
}

} // namespace velmora::exporter::detail
