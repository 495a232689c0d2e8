/*
 * Derives the deliveries folder from the analyses folder and holds the two path helpers that the
 * XDG folder functions build on.
 */
#include "core/pipeline/user_folders.h"

#include "core/model/utf8_path.h"
#include "core/tools/locate.h"

namespace velmora::pipeline {

std::optional<std::filesystem::path> deliveries_folder() {
    const auto analyses = analyses_folder();
    // With XDG_CACHE_HOME=/c the analyses are in /c/OrdaneGroup/Velmora/analyses, so this gives
    // /c/OrdaneGroup/Velmora/deliveries; without an analyses folder there is none.
    return analyses ? std::optional(analyses->parent_path() / "deliveries") : std::nullopt;
}

} // namespace velmora::pipeline

namespace velmora::pipeline::detail {

namespace fs = std::filesystem;

fs::path product_folder(const fs::path& base) {
    return base / "OrdaneGroup" / "Velmora";
}

std::optional<fs::path> env_folder(const char* name, bool absolute_only) {
    const auto text = tools::env_utf8(name);
    if (!text) {
        return std::nullopt;
    }
    fs::path folder = from_utf8(*text);
    if (absolute_only && !folder.is_absolute()) {
        return std::nullopt;
    }
    return folder;
}

} // namespace velmora::pipeline::detail
