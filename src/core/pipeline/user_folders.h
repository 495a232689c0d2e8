// The per-user folders of the program's own files: the settings and the stored analyses.
// Linux follows the XDG base directories (settings under the config home, analyses under the
// cache home); Windows keeps both under APPDATA. Only computed, never created.
#pragma once

#include <filesystem>
#include <optional>

namespace velmora::pipeline {

// The folder of settings.json. Linux: <config>/OrdaneGroup/Velmora, config being
// $XDG_CONFIG_HOME, else $HOME/.config. Windows: <base>/OrdaneGroup/Velmora, base being APPDATA,
// else LOCALAPPDATA, else HOME, else USERPROFILE. None without any of them: the settings then
// live in memory only.
std::optional<std::filesystem::path> settings_folder();

// Where the front ends keep finished analyses (pipeline::AnalysisCache). Linux:
// <cache>/OrdaneGroup/Velmora/analyses, cache being $XDG_CACHE_HOME, else $HOME/.cache.
// Windows: "analyses" in the settings folder. None without either: every job then analyses.
std::optional<std::filesystem::path> analyses_folder();

// Where a delivery under way notes its output folder, so that the next start of the window
// or of velmora-cli finishes one cut short: "deliveries" beside the analyses folder.
std::optional<std::filesystem::path> deliveries_folder();

// The folder settings.json sat in before it followed the platform's conventions:
// $HOME/OrdaneGroup/Velmora on Linux; none on Windows, where it has not moved.
std::optional<std::filesystem::path> former_settings_folder();

namespace detail {
// <base>/OrdaneGroup/Velmora.
std::filesystem::path product_folder(const std::filesystem::path& base);

// The variable as a path; none when it is unset or empty, or relative and `absolute_only`
// (the XDG rule: a relative value is ignored, as it would name the working folder).
std::optional<std::filesystem::path> env_folder(const char* name, bool absolute_only);
} // namespace detail

} // namespace velmora::pipeline
