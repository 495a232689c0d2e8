/*
 * Turns a path into absolute UTF-8 text, resolving relative ones against the current folder.
 */
#include "core/tools/path_arg.h"

#include "core/model/utf8_path.h"

namespace velmora::tools {

std::string path_arg(const std::filesystem::path& path) {
    return to_utf8(path.is_absolute() ? path : std::filesystem::absolute(path));
}

} // namespace velmora::tools
