// settings.json as the window finds it at start: written by an older version, edited by hand
// or cut short by a crash. Reading it never throws and always gives an object, and what it
// gives is written and read again unchanged, so that a save never loses the user's choices.
#include "app/settings.h"
#include "fuzz_check.h"

using namespace velmora;
using velmora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const app::SettingsMap settings = app::detail::parse_settings(fuzz::text_of(data, size));
    check(settings.is_object(), "the settings are an object");

    const std::string lang = app::stored_lang(settings);
    check(lang.empty() || settings.at("lang").is_string(), "a language is a stored text");
    (void)app::stored_flag(settings, "fast_analysis");

    std::string text;
    try {
        text = app::detail::settings_text(settings);
    } catch (const std::exception& e) {
        check(false, e.what()); // save_settings would swallow it and lose every choice
    }
    check(app::detail::parse_settings(text) == settings, "the settings come back through a save");
    // Each value gets a line, indented by its depth: within bounds only while the depth is.
    check(text.size() <= 160 * size + 16, "a save is not many times the file read");
    return 0;
}
