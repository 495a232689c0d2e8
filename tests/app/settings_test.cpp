/*
 * Pins down how the interface language and the other settings are read, repaired, saved and moved,
 * mostly by writing exact bytes to disk, making one call and comparing the file's bytes
 * afterwards. The fixture turns the environment towards a temporary home, so a test starts without
 * a settings file and with English as the language. That language is shared by the whole process
 * and changed by init_language, so loops set it again where a leftover could hide a failure. The
 * system locale comes in as a function, which keeps results independent of the machine.
 */
#include "app/i18n.h"
#include "app/settings.h"

#include "support/media.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;

// Points HOME into a fresh folder, with no XDG folders of its own, and restores the variables
// afterwards.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"}) {
            // Unset is stored as nullopt rather than as an empty value, so that TearDown can tell
            // the two apart and unset the variable again.
            saved_.push_back({name, qEnvironmentVariableIsSet(name)
                                        ? std::optional<QByteArray>(qgetenv(name))
                                        : std::nullopt});
        }
        // With XDG_CONFIG_HOME still set, the settings would land there instead of under the
        // temporary home, in the folder of whoever runs the tests.
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_CACHE_HOME");
        set_env("HOME", dir_ / "home");
        set_lang("en");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
        set_lang("en");
    }

    static void set_env(const char* name, const fs::path& value) {
        qputenv(name, QByteArray::fromStdString(value.string()));
    }
    // Where the settings belong while XDG_CONFIG_HOME is unset and HOME is the temporary one.
    fs::path file() const {
        return dir_ / "home" / ".config" / "OrdaneGroup" / "Velmora" / "settings.json";
    }
    // The older place, directly in the home folder without .config; start-up moves a file from
    // here to file().
    fs::path former_file() const {
        return dir_ / "home" / "OrdaneGroup" / "Velmora" / "settings.json";
    }
    // A missing file reads as an empty string, so comparing with non-empty text also proves that
    // the file exists. Binary mode keeps line ends exactly as stored.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const fs::path& p, const std::string& bytes) {
        // A stream does not create folders, and SetUp only names the home folder without making
        // it.
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    void write(const std::string& bytes) const { write(file(), bytes); }
    // Counts direct entries only. A result of 1 beside the settings shows that saving left nothing
    // else there; a missing folder throws.
    static int entries(const fs::path& folder) {
        int n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) {
            ++n;
        }
        return n;
    }
    // Stands in for the system's locale lookup but still runs the real mapping from locale name to
    // language. The name is captured by value, so the function stays usable after the argument is
    // gone.
    static std::function<std::string()> locale(std::string name) {
        return [name] { return detail::lang_from_locale_name(name); };
    }

    TempDir dir_{"velmora-settings"};
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

// Names are cut at the underscore and lower-cased: "de_DE" gives "de" and "IT" gives "it". "es-ES"
// has a hyphen, so it is not recognised and ends at English, as do "nl_NL", "C" and an empty name.
TEST_F(SettingsTest, FirstStartDetectsTheLocaleAndStoresIt) {
    const struct {
        const char* locale;
        const char* lang;
    } cases[] = {
        {"de_DE", "de"}, {"pt_BR", "pt"}, {"fr_CA", "fr"}, {"nl_NL", "en"},
        {"", "en"},      {"C", "en"},     {"IT", "it"},    {"es-ES", "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // Without this the language stored by the previous case would win over the locale under
        // test.
        fs::remove(file());
        set_lang("en");
        EXPECT_EQ(init_language(locale(c.locale)), c.lang);
        EXPECT_EQ(current_lang(), c.lang);
        EXPECT_EQ(read(file()), std::string("{\n  \"lang\": \"") + c.lang + "\"\n}");
    }
}

// The locale is German throughout, so "de" means the stored value was rejected. A repair touches
// only the language: {"zoom": 2, "lang": 5} keeps zoom and the member order, while a root that is
// no object is replaced whole.
TEST_F(SettingsTest, StoredLanguageWinsAndBrokenFilesAreReplaced) {
    const struct {
        const char* stored;
        const char* lang;
        const char* after; // null: the file is left as it was
    } cases[] = {
        {R"({"lang": "it"})", "it", nullptr},
        {R"({"lang": "IT"})", "it", nullptr}, // lower-cased when read, kept in the file
        {R"({"lang": "nl"})", "en", nullptr}, // not one of the six: English, file kept
        {R"({"lang": ""})", "de", "{\n  \"lang\": \"de\"\n}"},
        {R"(["de"])", "de", "{\n  \"lang\": \"de\"\n}"},
        {"{not json", "de", "{\n  \"lang\": \"de\"\n}"},
        {"", "de", "{\n  \"lang\": \"de\"\n}"},
        {R"({"lang": ["it"], "x": 1})", "de", "{\n  \"lang\": \"de\",\n  \"x\": 1\n}"},
        {R"({"zoom": 2, "lang": 5})", "de", "{\n  \"zoom\": 2,\n  \"lang\": \"de\"\n}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        write(c.stored);
        set_lang("en");
        EXPECT_EQ(init_language(locale("de_DE")), c.lang);
        // Compared byte for byte, so even a file that was merely reformatted would fail the cases
        // that must leave it alone.
        EXPECT_EQ(read(file()), c.after ? c.after : c.stored);
    }
}

TEST_F(SettingsTest, AFileNestedBeyondAnySettingsIsReplaced) {
    // Written back pretty-printed, its indentation alone would need many gigabytes.
    const std::size_t depth = 100000;
    // The brackets balance, so this is well-formed JSON of about 200 KB and can only be refused
    // for its depth, not for its syntax.
    write(R"({"x": )" + std::string(depth, '[') + std::string(depth, ']') + "}");
    EXPECT_EQ(init_language(locale("de_DE")), "de");
    EXPECT_EQ(read(file()), "{\n  \"lang\": \"de\"\n}");

    // The counterpart: seven levels of nesting are accepted, and the file keeps its one-line form.
    const std::string nested = R"({"lang": "it", "recent": [[{"a": [1, {"b": []}]}]]})";
    write(nested);
    EXPECT_EQ(init_language(locale("de_DE")), "it");
    EXPECT_EQ(read(file()), nested);
}

// Settings are a few hundred bytes: a file of megabytes is not read, and counts as broken.
TEST_F(SettingsTest, AFileFarLargerThanAnySettingsIsReplacedUnread) {
    // 2 << 20 is 2,097,152 characters of padding. The text is valid and says "it", so getting "de"
    // shows that its content was not used.
    write(R"({"lang": "it", "pad": ")" + std::string(2 << 20, 'x') + "\"}");
    EXPECT_EQ(init_language(locale("de_DE")), "de");
    EXPECT_EQ(read(file()), "{\n  \"lang\": \"de\"\n}");
}

TEST_F(SettingsTest, UnknownMembersSurviveALanguageChange) {
    write("{\"theme\": \"grün\", \"lang\": \"fr\", \"sizes\": [1, 2], \"nested\": {\"a\": true}}");
    init_language(locale("de_DE"));
    // Saving writes the map it is given, so the members this program does not know survive only
    // because they were loaded first. Assigning to "lang" keeps its place between theme and sizes.
    SettingsMap settings = load_window_settings();
    settings["lang"] = "pt";
    save_settings(settings);
    EXPECT_EQ(read(file()), "{\n  \"theme\": \"grün\",\n  \"lang\": \"pt\",\n  \"sizes\": [\n"
                            "    1,\n    2\n  ],\n  \"nested\": {\n    \"a\": true\n  }\n}");
    EXPECT_EQ(entries(file().parent_path()), 1); // no temporary file left behind
}

TEST_F(SettingsTest, WindowCopyFillsAMissingLanguage) {
    // The missing member is filled from the current language, not from a locale, and the load
    // itself writes it to the file.
    set_lang("fr");
    write(R"({"x": 1})");
    EXPECT_EQ(load_window_settings()["lang"], "fr");
    EXPECT_EQ(read(file()), "{\n  \"x\": 1,\n  \"lang\": \"fr\"\n}");

    write(R"({"lang": "nl"})"); // present: left alone
    EXPECT_EQ(load_window_settings()["lang"], "nl");
    EXPECT_EQ(read(file()), R"({"lang": "nl"})");
}

TEST_F(SettingsTest, SettingsFollowTheConfigHomeAndStayInMemoryWithoutAHome) {
    set_env("XDG_CONFIG_HOME", dir_ / "config");
    const fs::path expected = dir_ / "config" / "OrdaneGroup" / "Velmora" / "settings.json";
    EXPECT_EQ(detail::settings_path(), expected);
    EXPECT_TRUE(fs::is_directory(expected.parent_path())); // made on every call
    save_settings(SettingsMap{{"lang", "es"}});
    EXPECT_EQ(read(expected), "{\n  \"lang\": \"es\"\n}");

    // No home folder at all: nothing is read or written, not even in the working folder.
    fs::remove_all(dir_ / "config");
    // Both have to go, since either one is enough to give the settings a folder.
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("HOME");
    // The working folder belongs to the whole process, so it is put back below before later tests
    // run and before the temporary folder is removed.
    const fs::path cwd = fs::current_path();
    fs::create_directories(dir_ / "cwd");
    fs::current_path(dir_ / "cwd");
    EXPECT_EQ(detail::settings_path(), std::nullopt);
    EXPECT_EQ(init_language(locale("it_IT")), "it");
    save_settings(SettingsMap{{"lang", "de"}});
    // The save just above had nowhere to go, so loading yields an empty object rather than "de".
    EXPECT_EQ(load_settings(), SettingsMap::object());
    fs::current_path(cwd);
    EXPECT_FALSE(fs::exists(dir_ / "config"));
    EXPECT_TRUE(fs::is_empty(dir_ / "cwd"));
}

TEST_F(SettingsTest, AFileInTheFormerFolderMovesOnceAndIsNeverLost) {
    const fs::path former_folder = former_file().parent_path();
    const struct {
        const char* name;
        const char* former;  // null: none; "/": a folder in its place, which cannot be copied
        const char* current; // null: none
        bool other_files;    // the former folder holds more than the settings
        const char* lang;    // the language the start settles on
    } cases[] = {
        {"moved", R"({"lang": "it", "x": 1})", nullptr, false, "it"},
        {"moved, the rest stays", R"({"lang": "it"})", nullptr, true, "it"},
        {"a newer file stays", R"({"lang": "it"})", R"({"lang": "fr"})", false, "fr"},
        {"nothing to move", nullptr, R"({"lang": "fr"})", false, "fr"},
        {"copy fails", "/", nullptr, false, "de"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty home; files left by the one before would decide which
        // copy wins.
        fs::remove_all(dir_ / "home");
        if (c.former != nullptr && std::string(c.former) == "/") {
            // A non-empty folder under the file's name makes the copy fail, and start-up must then
            // leave it in place and fall back to the locale.
            fs::create_directories(former_file() / "inside");
        } else if (c.former != nullptr) {
            write(former_file(), c.former);
        }
        if (c.current != nullptr) {
            write(c.current);
        }
        if (c.other_files) {
            write(former_folder / "analyses" / "a.json", "{}");
        }

        EXPECT_EQ(init_language(locale("de_DE")), c.lang);
        if (c.former != nullptr && std::string(c.former) == "/") {
            EXPECT_TRUE(fs::is_directory(former_file() / "inside"));
            EXPECT_EQ(read(file()), "{\n  \"lang\": \"de\"\n}");
        } else if (c.former != nullptr && c.current == nullptr) {
            EXPECT_EQ(read(file()), c.former); // the bytes as they were
            EXPECT_FALSE(fs::exists(former_file()));
            // Empty folders go from the home folder; a folder with files in it stays.
            EXPECT_EQ(fs::exists(former_folder), c.other_files);
            EXPECT_EQ(fs::exists(former_folder.parent_path()), c.other_files);
        } else {
            // Reached when a current file exists: it wins untouched, and a former file beside it
            // is neither merged nor deleted.
            EXPECT_EQ(read(file()), c.current);
            if (c.former != nullptr) {
                EXPECT_EQ(read(former_file()), c.former);
            }
        }
        EXPECT_EQ(entries(file().parent_path()), 1); // no temporary file left behind
    }
}

TEST_F(SettingsTest, FolderThatCannotBeMadeMeansNoSettingsAndNoError) {
    write(former_file(), R"({"lang": "fr"})");
    // The home folder exists only because of the write above. A plain file named .config then
    // makes creating the settings folder fail.
    std::ofstream(dir_ / "home" / ".config") << "a file where the folder should be";
    // The path lookup itself throws; loading, saving and start-up have to absorb that error.
    EXPECT_THROW(detail::settings_path(), fs::filesystem_error);
    EXPECT_EQ(load_settings(), SettingsMap::object());
    EXPECT_NO_THROW(save_settings(SettingsMap{{"lang", "de"}}));
    // Start-up still settles a language, in memory only.
    EXPECT_EQ(init_language(locale("it_IT")), "it");
    EXPECT_EQ(read(former_file()), R"({"lang": "fr"})"); // not moved, not lost
}

TEST_F(SettingsTest, UnwritableSettingsFileIsIgnoredAndLeavesNoTemporaryFile) {
    fs::create_directories(
        file()); // a folder in place of the file: neither readable nor replaceable
    EXPECT_EQ(load_settings(), SettingsMap::object());
    EXPECT_NO_THROW(save_settings(SettingsMap{{"lang", "de"}}));
    EXPECT_TRUE(fs::is_directory(file()));
    // The one entry is the blocking folder itself, so a leftover temporary file would make it two.
    EXPECT_EQ(entries(file().parent_path()), 1);
    EXPECT_EQ(init_language(locale("pt_PT")), "pt");
}

} // namespace
} // namespace velmora::app
