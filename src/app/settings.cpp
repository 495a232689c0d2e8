#include "app/settings.h"

#include "core/pipeline/workdir.h"

#include "core/model/utf8_path.h"
#include "core/tools/atomic_file.h"

#include <QString>
#include <QtGlobal>

namespace velmora::app {

namespace fs = std::filesystem;

namespace detail {

fs::path settings_path() {
    const fs::path folder = pipeline::user_data_folder();
    fs::create_directories(folder);
    return folder / "settings.json";
}

std::string settings_text(const SettingsMap& settings) {
    // Two-space indent, ": " between name and value, non-ASCII written as itself.
    const std::string text = settings.dump(2, ' ', false);
#ifdef _WIN32
    std::string crlf;
    crlf.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    return crlf;
#else
    return text;
#endif
}

} // namespace detail

SettingsMap load_settings() {
    try {
        const auto bytes = tools::read_file_bytes(detail::settings_path());
        if (!bytes) {
            return SettingsMap::object();
        }
        SettingsMap parsed = SettingsMap::parse(*bytes, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            return SettingsMap::object();
        }
        return parsed;
    } catch (...) {
        // A settings problem is never reported; the program goes on without the file.
        return SettingsMap::object();
    }
}

void save_settings(const SettingsMap& settings) {
    try {
        tools::write_file_atomically(detail::settings_path(), detail::settings_text(settings));
    } catch (...) {
        // Saving is best-effort: the language stays in memory for this run.
    }
}

std::string stored_lang(const SettingsMap& settings) {
    const auto it = settings.find("lang");
    if (it == settings.end() || !it->is_string()) {
        return {};
    }
    return QString::fromStdString(it->get<std::string>()).toLower().toStdString();
}

bool stored_flag(const SettingsMap& settings, const std::string& key) {
    const auto it = settings.find(key);
    return it != settings.end() && it->is_boolean() && it->get<bool>();
}

std::string init_language(const std::function<std::string()>& detect) {
    SettingsMap settings = load_settings();
    std::string code = stored_lang(settings);
    if (code.empty()) {
        code = detect();
        settings["lang"] = code;
        save_settings(settings);
    }
    set_lang(code);
    return current_lang();
}

SettingsMap load_window_settings() {
    SettingsMap settings = load_settings();
    if (stored_lang(settings).empty()) {
        settings["lang"] = current_lang();
        save_settings(settings);
    }
    return settings;
}

} // namespace velmora::app
