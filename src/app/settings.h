// The per-user settings file "settings.json" (it holds the interface language and the
// window's remembered choices) and the choice of the interface language at start-up: the
// stored language first, else the platform's locale, else English. Problems with the file
// are never reported.
#pragma once

#include "app/i18n.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velmora::app {

// Insertion-ordered, so members the program does not know survive a rewrite in place.
using SettingsMap = nlohmann::ordered_json;

// The settings as read from the file: always an object, empty when the file is missing,
// unreadable, not JSON or not an object. Never throws.
SettingsMap load_settings();

// Replaces the file with the whole map (pretty-printed UTF-8, no final line break), via a
// temporary file in the same folder. Every error is swallowed.
void save_settings(const SettingsMap& settings);

// Start-up: loads the settings; when "lang" is missing, empty or not text, detects the
// language, stores it and saves; then makes the (lower-cased) stored language current.
// Returns the current language afterwards.
std::string init_language(const std::function<std::string()>& detect = detect_lang);

// The main window's own copy of the settings: loaded again, and when "lang" is missing,
// empty or not text, set to the current language and saved.
SettingsMap load_window_settings();

// "lang" of the map lower-cased, or empty when it is missing or not text.
std::string stored_lang(const SettingsMap& settings);

// An on/off choice of the map: on only when `key` holds true, so that a file from before the
// choice existed (or one edited into something else) reads as off.
bool stored_flag(const SettingsMap& settings, const std::string& key);

namespace detail {
// settings.json in pipeline::settings_folder(); none without that folder (no home), and then
// nothing is read or written. A file still in the former folder is moved here first, unless
// one is here already. Creates the folder on every call; throws
// std::filesystem::filesystem_error when it cannot.
std::optional<std::filesystem::path> settings_path();

// Moves `former` to `target` when `target` does not exist: copied whole first, so that a move
// that fails leaves `former` where it was. The former folders go once they are empty.
void adopt_former_settings(const std::filesystem::path& former,
                           const std::filesystem::path& target);

// The file's exact text for a map.
std::string settings_text(const SettingsMap& settings);

// The map a file's bytes give: as load_settings reads them. Never throws.
SettingsMap parse_settings(const std::string& bytes);
} // namespace detail

} // namespace velmora::app
