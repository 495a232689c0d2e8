/*
 * Reads are answered from a map loaded once at construction; each change updates that map, then
 * rewrites the whole file from it.
 */
#include "app/window_settings.h"

namespace velmora::app {

WindowSettings::WindowSettings() : map_(load_window_settings()) {}

QString WindowSettings::text(const char* key, const char* fallback) const {
    // A const map's operator[] requires the key to exist, so find() handles absent ones.
    const auto it = map_.find(key);
    if (it != map_.end() && it->is_string() && !it->get<std::string>().empty()) {
        return QString::fromStdString(it->get<std::string>());
    }
    return fallback;
}

void WindowSettings::save(const char* key, SettingsMap value) {
    map_[key] = std::move(value);
    save_settings(map_);
}

} // namespace velmora::app
