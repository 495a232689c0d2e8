// Every text of the window by key, in the six interface languages. The table is plain data;
// the lookup with its fallbacks is tr() in i18n.h.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace velmora::app {

struct UiText {
    std::string_view key;
    std::string_view text; // UTF-8
};

struct UiLanguage {
    std::string_view code;
    std::span<const UiText> texts; // same keys, same order in every language
};

// The languages in the order of model::LANG_CODES.
extern const std::array<UiLanguage, 6> UI_STRINGS;

} // namespace velmora::app
