#include "app/settings.h"

#include "core/pipeline/user_folders.h"

#include "core/model/utf8_path.h"
#include "core/tools/atomic_file.h"

#include <QString>
#include <QtGlobal>

namespace velmora::app {

namespace fs = std::filesystem;

namespace {
// The settings are a few hundred bytes; a larger file is not ours and is not read.
constexpr std::uintmax_t MAX_SETTINGS_BYTES = tools::MIB;
} // namespace

namespace detail {

std::optional<fs::path> settings_path() {
    const auto folder = pipeline::settings_folder();
    if (!folder) {
        return std::nullopt;
    }
    fs::create_directories(*folder);
    const fs::path file = *folder / "settings.json";
    if (const auto former = pipeline::former_settings_folder()) {
        adopt_former_settings(*former / "settings.json", file);
    }
    return file;
}

void adopt_former_settings(const fs::path& former, const fs::path& target) {
    std::error_code ec;
    if (!fs::exists(former, ec) || fs::exists(target, ec) || ec) {
        return; // a newer file wins; the former one stays for an older version
    }
    try {
        tools::copy_file_atomically(former, target);
    } catch (const std::exception&) {
        return; // kept where it was, and tried again at the next start
    }
    fs::remove(former, ec);
    // Empty folders left in the home folder are clutter; anything else in them stays.
    fs::remove(former.parent_path(), ec);
    fs::remove(former.parent_path().parent_path(), ec);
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

SettingsMap parse_settings(const std::string& bytes) {
    // The settings are flat. A file nested deeper is damaged, and written back pretty-printed
    // it would need memory growing with the square of its depth: a few hundred kilobytes of
    // brackets would stop every start.
    constexpr int MAX_DEPTH = 64;
    bool too_deep = false;
    const auto depth_check = [&too_deep](int depth, SettingsMap::parse_event_t, SettingsMap&) {
        too_deep = too_deep || depth > MAX_DEPTH;
        return true;
    };
    SettingsMap parsed = SettingsMap::parse(bytes, depth_check, false);
    if (parsed.is_discarded() || !parsed.is_object() || too_deep) {
        return SettingsMap::object();
    }
    return parsed;
}

} // namespace detail

SettingsMap load_settings() {
    try {
        const auto path = detail::settings_path();
        const auto bytes = path ? tools::read_file_bytes(*path, MAX_SETTINGS_BYTES) : std::nullopt;
        if (!bytes) {
            return SettingsMap::object();
        }
        return detail::parse_settings(*bytes);
    } catch (...) {
        // A settings problem is never reported; the program goes on without the file.
        return SettingsMap::object();
    }
}

void save_settings(const SettingsMap& settings) {
    try {
        if (const auto path = detail::settings_path()) {
            tools::write_file_atomically(*path, detail::settings_text(settings));
        }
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
