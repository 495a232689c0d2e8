// The window's remembered choices, typed: the language, the two analysis switches, the output
// folder chosen by hand and the web sites behind the header. Each change is saved at once;
// the file's other members survive every rewrite.
#pragma once

#include "app/settings.h"

#include <QString>

#include <string>

namespace velmora::app {

// Web sites behind the logo and the title; the settings "maker_url" and "publisher_url"
// replace them.
inline constexpr const char* DEFAULT_MAKER_URL = "https://ordanegroup.example/";
inline constexpr const char* DEFAULT_PUBLISHER_URL = "https://ballwerk.example/";

// The settings member that remembers "Faster analysis" between starts.
inline constexpr const char* FAST_ANALYSIS_SETTING = "fast_analysis";
// The settings member that remembers "Decode on the graphics card" between starts.
inline constexpr const char* HWACCEL_SETTING = "hwaccel";
// The settings member that remembers the output folder last chosen by hand.
inline constexpr const char* OUTPUT_FOLDER_SETTING = "output_folder";

class WindowSettings {
public:
    // Loaded as load_window_settings() does.
    WindowSettings();

    const SettingsMap& map() const { return map_; }

    bool fast_analysis() const { return stored_flag(map_, FAST_ANALYSIS_SETTING); }
    bool hwaccel() const { return stored_flag(map_, HWACCEL_SETTING); }
    // Empty when none was remembered.
    QString output_folder() const { return text(OUTPUT_FOLDER_SETTING, ""); }
    QString maker_url() const { return text("maker_url", DEFAULT_MAKER_URL); }
    QString publisher_url() const { return text("publisher_url", DEFAULT_PUBLISHER_URL); }

    void set_lang(const std::string& code) { save("lang", code); }
    void set_fast_analysis(bool on) { save(FAST_ANALYSIS_SETTING, on); }
    void set_hwaccel(bool on) { save(HWACCEL_SETTING, on); }
    void set_output_folder(const QString& folder) {
        save(OUTPUT_FOLDER_SETTING, folder.toStdString());
    }

private:
    // A text member, or `fallback` when it is missing, empty or no text.
    QString text(const char* key, const char* fallback) const;
    // Saving never fails visibly: the window goes on with the new value all the same.
    void save(const char* key, SettingsMap value);

    SettingsMap map_;
};

} // namespace velmora::app
