/*
 * Checks the window's translations on two levels: the tables themselves, and the functions that
 * read them. The table tests walk UI_STRINGS by position and hold each language against the
 * English entry. The others set a language and read texts back through tr(), or call
 * detail::lookup on small tables of their own. The current language is one setting for the
 * process, shared with the core's messages, so a test that changes it sets English again at its
 * end.
 */
#include "app/i18n.h"
#include "app/ui_strings.h"

#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

namespace velmora::app {
namespace {

// The length is passed on because a string_view need not end in a null. Decoding as UTF-8 makes
// "…" one character, which the counts below rely on.
QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Taken by position, not by code: reordering UI_STRINGS would give the tests below another
// reference language.
const UiLanguage& english() {
    return UI_STRINGS[1];
}

TEST(UiStrings, SixLanguagesWithTheSameKeysInTheSameOrder) {
    // Fatal, since the loop uses one index for both lists.
    ASSERT_EQ(UI_STRINGS.size(), LANG_CODES.size());
    // A new key has to raise this number as well as be added to each language.
    EXPECT_EQ(english().texts.size(), 115u);
    for (std::size_t i = 0; i < UI_STRINGS.size(); ++i) {
        const auto& lang = UI_STRINGS[i];
        SCOPED_TRACE(lang.code);
        EXPECT_EQ(lang.code, LANG_CODES[i]);
        // Fatal, so that the loop below cannot read past a shorter table. Keys are then compared
        // pairwise, which makes their order part of the check.
        ASSERT_EQ(lang.texts.size(), english().texts.size());
        for (std::size_t k = 0; k < lang.texts.size(); ++k) {
            EXPECT_EQ(lang.texts[k].key, english().texts[k].key);
            EXPECT_FALSE(lang.texts[k].text.empty()) << lang.texts[k].key;
        }
    }
}

// Marks, fixed terms and words in capitals of the English texts are kept by every language.
TEST(UiStrings, TranslationsKeepMarksTermsAndCapitals) {
    const QStringList fixed = {"…",
                               "▾",
                               "▸",
                               "OBS",
                               "OCR/ROI",
                               "CPU",
                               "FPS",
                               "MP4/MKV/MOV",
                               "highlights.mp4",
                               "(1+2 / 1+2+3)"};
    const QStringList fixed_words = {"OBS", "OCR", "ROI", "CPU", "FPS", "MP4", "MKV", "MOV"};
    // Finds runs of two or more capitals that form a whole word: "HUD" matches, "Start" does not.
    // Without the Unicode option, \w would know ASCII letters only, and capitals next to an
    // accented small letter would pass as a word.
    const QRegularExpression caps(R"((?<!\w)\p{Lu}{2,}(?!\w))",
                                  QRegularExpression::UseUnicodePropertiesOption);
    auto capital_words = [&](const QString& text) {
        QStringList words;
        for (auto it = caps.globalMatch(text); it.hasNext();) {
            const QString w = it.next().captured();
            // These terms are left out because the words in capitals are meant to be the
            // translated ones.
            if (!fixed_words.contains(w)) {
                words << w;
            }
        }
        return words;
    };
    for (const auto& lang : UI_STRINGS) {
        for (std::size_t k = 0; k < lang.texts.size(); ++k) {
            const QString en = q(english().texts[k].text);
            const QString text = q(lang.texts[k].text);
            SCOPED_TRACE(std::string(lang.code) + " " + std::string(lang.texts[k].key));
            for (const QString& term : fixed) {
                // Compares how often a term occurs, not where, so a translation may move it within
                // the sentence. "Durchsuchen…" has one "…", so the English text must have exactly
                // one.
                EXPECT_EQ(text.count(term), en.count(term)) << term.toStdString();
            }
            // Only the number can be compared, as the words themselves differ between languages.
            EXPECT_EQ(capital_words(text).size(), capital_words(en).size());
        }
    }
}

// The goals drop-down is read back by these words, so they are exact in every language.
TEST(UiStrings, GoalOptionWords) {
    const struct {
        const char* lang;
        const char* all;
        const char* top;
        const char* bottom;
    } cases[] = {
        {"de", "Alle", "Heim", "Auswärts"},    {"en", "All", "Home", "Away"},
        {"es", "Todos", "Local", "Visitante"}, {"fr", "Tous", "Domicile", "Extérieur"},
        {"it", "Tutti", "Casa", "Trasferta"},  {"pt", "Todos", "Casa", "Fora"},
    };
    for (const auto& c : cases) {
        set_lang(c.lang);
        EXPECT_EQ(tr("opt_all"), c.all);
        EXPECT_EQ(tr("opt_top"), c.top);
        EXPECT_EQ(tr("opt_bottom"), c.bottom);
    }
    // Reached even after a failed comparison, because the checks above are non-fatal.
    set_lang("en");
}

TEST(Translate, CurrentLanguageAndItsFallbacks) {
    set_lang("en");
    EXPECT_EQ(tr("start_btn"), "Start");
    set_lang("FR"); // not accepted: callers lower-case first
    EXPECT_EQ(current_lang(), "en");
    set_lang("fr");
    EXPECT_EQ(current_lang(), "fr");
    EXPECT_EQ(tr("start_btn"), "Démarrer");
    EXPECT_EQ(tr("status_running"), "En cours…");
    // An unknown code leaves the language as it was: French stays, with no change to English.
    set_lang("nl");
    EXPECT_EQ(current_lang(), "fr");
    set_lang("de");
    // German uses the English wording for this key. It is no fallback, since the first test
    // requires each language to have all keys.
    EXPECT_EQ(tr("status_ready"), "Ready.");
    EXPECT_EQ(tr("close"), "Schließen");
    EXPECT_EQ(tr("no_such_key"), "no_such_key");
    set_lang("en");

    // A key one language lacks falls back to English; unknown languages count as English.
    const UiText de[] = {{"a", "A-de"}};
    // The German table lacks "b" on purpose. The real tables share their keys, so they cannot show
    // this fallback.
    const UiText en[] = {{"a", "A-en"}, {"b", "B-en"}};
    const UiLanguage table[] = {{"de", de}, {"en", en}};
    EXPECT_EQ(detail::lookup(table, "de", "a"), "A-de");
    // Lookup ignores the case of the code, while set_lang("FR") above is refused.
    EXPECT_EQ(detail::lookup(table, "DE", "a"), "A-de");
    EXPECT_EQ(detail::lookup(table, "de", "b"), "B-en");
    EXPECT_EQ(detail::lookup(table, "", "a"), "A-en");
    EXPECT_EQ(detail::lookup(table, "xx", "a"), "A-en");
    // In neither table, so the key itself comes back.
    EXPECT_EQ(detail::lookup(table, "de", "c"), "c");
}

// The window's texts fill their values as the core's messages do: in one pass, so that a file
// name holding "{1}" is shown as it is, and in the language that the core's messages use.
TEST(Translate, ValuesAndTheLanguageTheCoreShares) {
    set_lang("en");
    // Placeholders count from 0. The first value puts a literal "{1}" into the text, and a second
    // pass would turn the result into "0:06 files, 0:06".
    EXPECT_EQ(tr("session_files", {"{1}", "0:06"}), "{1} files, 0:06");
    // A placeholder without a value stays in the text as it is.
    EXPECT_EQ(tr("outcome_goals", {"3"}), "3 goals found, {1} in the highlights.");
    // The setting is shared in both directions: here the core's setter changes tr(), and below
    // set_lang changes the core's message.
    model::set_message_lang("it");
    EXPECT_EQ(current_lang(), "it");
    EXPECT_EQ(tr("match_n", {"2"}), "Partita 2");
    set_lang("de");
    EXPECT_EQ(model::message(model::Msg::cancelled), "Abgebrochen.");
    set_lang("en");
}

TEST(Translate, LanguageChoicesAndLookups) {
    ASSERT_EQ(LANG_CHOICES.size(), 6u);
    EXPECT_EQ(LANG_CHOICES[0].name, "English");
    EXPECT_EQ(LANG_CHOICES[5].name, "Português");
    // Names and codes must map back to each other, so two choices cannot share a name or a code.
    for (const auto& c : LANG_CHOICES) {
        EXPECT_EQ(lang_name_to_code(c.name), c.code);
        EXPECT_EQ(lang_code_to_name(c.code), c.name);
    }
    EXPECT_EQ(lang_name_to_code("Nederlands"), "en");
    EXPECT_EQ(lang_name_to_code(""), "en");
    EXPECT_EQ(lang_code_to_name("nl"), "English");
    // Codes are matched exactly here, so "DE" counts as unknown and gives English.
    EXPECT_EQ(lang_code_to_name("DE"), "English");
}

// The result depends on the machine, so only its membership in the list can be checked.
TEST(Translate, DetectedLanguageIsAlwaysOneOfTheSix) {
    const std::string lang = detect_lang();
    EXPECT_NE(std::find(LANG_CODES.begin(), LANG_CODES.end(), lang), LANG_CODES.end()) << lang;
}

} // namespace
} // namespace velmora::app
