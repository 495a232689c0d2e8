// Everywhere but Windows: the XDG base directories. With no home folder at all nothing is
// stored, rather than in the working folder.
#include "core/pipeline/user_folders.h"

namespace velmora::pipeline {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> home() {
    return detail::env_folder("HOME", true);
}

std::optional<fs::path> xdg_base(const char* variable, const char* under_home) {
    if (auto base = detail::env_folder(variable, true)) {
        return base;
    }
    if (auto h = home()) {
        return *h / under_home;
    }
    return std::nullopt;
}

} // namespace

std::optional<fs::path> settings_folder() {
    const auto base = xdg_base("XDG_CONFIG_HOME", ".config");
    return base ? std::optional(detail::product_folder(*base)) : std::nullopt;
}

std::optional<fs::path> analyses_folder() {
    const auto base = xdg_base("XDG_CACHE_HOME", ".cache");
    return base ? std::optional(detail::product_folder(*base) / "analyses") : std::nullopt;
}

std::optional<fs::path> former_settings_folder() {
    const auto h = home();
    return h ? std::optional(detail::product_folder(*h)) : std::nullopt;
}

} // namespace velmora::pipeline
