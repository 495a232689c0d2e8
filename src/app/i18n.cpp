/*
 * Answers each text request by scanning the UI_STRINGS table for the current language, then for
 * English, and returns the key when both fail. The current language is kept by the core's message
 * module, not here, so window and core share one state. The functions in detail take the table or
 * locale name as an argument and so do not depend on that state.
 */
#include "app/i18n.h"

#include "app/ui_strings.h"

#include "core/model/messages.h"

#include <QLocale>

#include <vector>

namespace velmora::app {

namespace {

// The result points into the table itself, so it is valid as long as the table is; null means the
// language has no such key.
const std::string_view* find_text(const UiLanguage& lang, std::string_view key) {
    for (const auto& t : lang.texts) {
        if (t.key == key) {
            return &t.text;
        }
    }
    return nullptr;
}

QString from_view(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

std::string current_lang() {
    return model::message_lang();
}

void set_lang(std::string_view code) {
    model::set_message_lang(code);
}

QString tr(std::string_view key, std::initializer_list<QString> args) {
    const QString text = detail::lookup(UI_STRINGS, model::message_lang(), key);
    // Without arguments the text skips the placeholder step, so a "{0}" in it stays as written.
    if (args.size() == 0) {
        return text;
    }
    std::vector<std::string> values;
    for (const QString& a : args) {
        values.push_back(a.toStdString());
    }
    return QString::fromStdString(model::fill_placeholders(text.toStdString(), values));
}

std::string lang_name_to_code(std::string_view name) {
    for (const auto& c : LANG_CHOICES) {
        if (c.name == name) {
            return std::string(c.code);
        }
    }
    return "en";
}

std::string lang_code_to_name(std::string_view code) {
    for (const auto& c : LANG_CHOICES) {
        if (c.code == code) {
            return std::string(c.name);
        }
    }
    return "English";
}

std::string detect_lang() {
    // QLocale::system() follows the process locale and falls back to the user's default;
    // its name has the form language_TERRITORY on every platform.
    return detail::lang_from_locale_name(QLocale::system().name().toStdString());
}

namespace detail {

// Compares the lower-cased request with the table's codes as they stand, so "DE" finds "de". One
// pass finds both the wanted language and English.
QString lookup(std::span<const UiLanguage> table, std::string_view lang, std::string_view key) {
    const QString lower = from_view(lang).toLower();
    const UiLanguage* chosen = nullptr;
    const UiLanguage* english = nullptr;
    for (const auto& l : table) {
        if (from_view(l.code) == lower) {
            chosen = &l;
        }
        if (l.code == "en") {
            english = &l;
        }
    }
    if (chosen == nullptr) {
        chosen = english;
    }
    // With English chosen both entries are the same and a missing key is searched for twice, with
    // the same result. Null entries are skipped, so a table without English, or an empty one,
    // still ends at the key.
    for (const UiLanguage* l : {chosen, english}) {
        if (l != nullptr) {
            if (const auto* text = find_text(*l, key)) {
                return from_view(*text);
            }
        }
    }
    return from_view(key);
}

std::string lang_from_locale_name(std::string_view name) {
    return model::lang_from_locale_name(name);
}

} // namespace detail

} // namespace velmora::app
