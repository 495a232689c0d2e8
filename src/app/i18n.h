// The text lookup tr(): every text the window shows comes from tr() in the process's language
// (the one that the core's messages use too), with English and then the key itself as
// fallbacks. The language list of the language box and its two lookups live here too.
#pragma once

#include "app/ui_strings.h"
#include "core/model/messages.h"

#include <QString>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velmora::app {

using model::LANG_CODES;

// The current language, model::message_lang(): "en" until set_lang() changes it.
std::string current_lang();

// Makes `code` current for the window and the core's messages when it is exactly one of the
// six codes (lower case); anything else leaves the language unchanged.
void set_lang(std::string_view code);

// The text of `key` in the current language, else in English, else the key itself, with
// "{0}", "{1}", … replaced by `args` in one pass (model::fill_placeholders).
// Inside a QObject subclass call it as app::tr(): the unqualified name finds QObject::tr.
QString tr(std::string_view key, std::initializer_list<QString> args = {});

// The language box's entries: display name (each in its own language) and code.
struct LangChoice {
    std::string_view name;
    std::string_view code;
};
inline constexpr std::array<LangChoice, 6> LANG_CHOICES = {{{"English", "en"},
                                                            {"Deutsch", "de"},
                                                            {"Español", "es"},
                                                            {"Français", "fr"},
                                                            {"Italiano", "it"},
                                                            {"Português", "pt"}}};
static_assert(
    [] {
        for (const auto code : LANG_CODES) {
            if (std::count_if(LANG_CHOICES.begin(), LANG_CHOICES.end(),
                              [&](const LangChoice& c) { return c.code == code; }) != 1) {
                return false;
            }
        }
        return true;
    }(),
    "the language box offers each of LANG_CODES once");

// Display name to code ("en" for a name not in the list) and back ("English").
std::string lang_name_to_code(std::string_view name);
std::string lang_code_to_name(std::string_view code);

// The language of the platform's locale: one of the six codes, "en" when the locale is
// missing or not one of them.
std::string detect_lang();

namespace detail {
// The rule behind tr(): the text of `key` in `lang` (lower-cased; a code the table lacks
// counts as "en"), else in English, else the key itself.
QString lookup(std::span<const UiLanguage> table, std::string_view lang, std::string_view key);

// The rule behind detect_lang(): the part of a locale name such as "de_DE" before the
// first "_", lower-cased, when it is one of the six codes; "en" otherwise.
std::string lang_from_locale_name(std::string_view name);
} // namespace detail

} // namespace velmora::app
