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

// Points APPDATA, LOCALAPPDATA and HOME into a fresh folder and restores them afterwards.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"APPDATA", "LOCALAPPDATA", "HOME"}) {
            saved_.push_back({name, qEnvironmentVariableIsSet(name)
                                        ? std::optional<QByteArray>(qgetenv(name))
                                        : std::nullopt});
        }
        set_env("APPDATA", dir_ / "appdata");
        qunsetenv("LOCALAPPDATA");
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
    fs::path file() const { return dir_ / "appdata" / "OrdaneGroup" / "Velmora" / "settings.json"; }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void write(const std::string& bytes) const {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << bytes;
    }
    static int entries(const fs::path& folder) {
        int n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) {
            ++n;
        }
        return n;
    }
    static std::function<std::string()> locale(std::string name) {
        return [name] { return detail::lang_from_locale_name(name); };
    }

    TempDir dir_{"velmora-settings"};
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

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
        fs::remove(file());
        set_lang("en");
        EXPECT_EQ(init_language(locale(c.locale)), c.lang);
        EXPECT_EQ(current_lang(), c.lang);
        EXPECT_EQ(read(file()), std::string("{\n  \"lang\": \"") + c.lang + "\"\n}");
    }
}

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
        EXPECT_EQ(read(file()), c.after ? c.after : c.stored);
    }
}

TEST_F(SettingsTest, AFileNestedBeyondAnySettingsIsReplaced) {
    // Written back pretty-printed, its indentation alone would need many gigabytes.
    const std::size_t depth = 100000;
    write(R"({"x": )" + std::string(depth, '[') + std::string(depth, ']') + "}");
    EXPECT_EQ(init_language(locale("de_DE")), "de");
    EXPECT_EQ(read(file()), "{\n  \"lang\": \"de\"\n}");

    const std::string nested = R"({"lang": "it", "recent": [[{"a": [1, {"b": []}]}]]})";
    write(nested);
    EXPECT_EQ(init_language(locale("de_DE")), "it");
    EXPECT_EQ(read(file()), nested);
}

TEST_F(SettingsTest, UnknownMembersSurviveALanguageChange) {
    write("{\"theme\": \"grün\", \"lang\": \"fr\", \"sizes\": [1, 2], \"nested\": {\"a\": true}}");
    init_language(locale("de_DE"));
    SettingsMap settings = load_window_settings();
    settings["lang"] = "pt";
    save_settings(settings);
    EXPECT_EQ(read(file()), "{\n  \"theme\": \"grün\",\n  \"lang\": \"pt\",\n  \"sizes\": [\n"
                            "    1,\n    2\n  ],\n  \"nested\": {\n    \"a\": true\n  }\n}");
    EXPECT_EQ(entries(file().parent_path()), 1); // no temporary file left behind
}

TEST_F(SettingsTest, WindowCopyFillsAMissingLanguage) {
    set_lang("fr");
    write(R"({"x": 1})");
    EXPECT_EQ(load_window_settings()["lang"], "fr");
    EXPECT_EQ(read(file()), "{\n  \"x\": 1,\n  \"lang\": \"fr\"\n}");

    write(R"({"lang": "nl"})"); // present: left alone
    EXPECT_EQ(load_window_settings()["lang"], "nl");
    EXPECT_EQ(read(file()), R"({"lang": "nl"})");
}

TEST_F(SettingsTest, BaseFolderComesFromAppDataThenLocalAppDataThenHome) {
    const struct {
        const char* appdata;      // null: unset
        const char* localappdata; // null: unset
        const char* base;
    } cases[] = {
        {"appdata", "local", "appdata"}, {"", "local", "local"},
        {nullptr, "local", "local"},     {"", "", "home"},
        {nullptr, nullptr, "home"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.appdata ? c.appdata : "-") + "/" +
                     (c.localappdata ? c.localappdata : "-"));
        for (const auto& [name, value] :
             {std::pair{"APPDATA", c.appdata}, std::pair{"LOCALAPPDATA", c.localappdata}}) {
            if (value == nullptr) {
                qunsetenv(name);
            } else if (*value == '\0') {
                qputenv(name, QByteArray());
            } else {
                set_env(name, dir_ / value);
            }
        }
        const fs::path expected = dir_ / c.base / "OrdaneGroup" / "Velmora" / "settings.json";
        EXPECT_EQ(detail::settings_path(), expected);
        EXPECT_TRUE(fs::is_directory(expected.parent_path())); // made on every call
        save_settings(SettingsMap{{"lang", "es"}});
        EXPECT_EQ(read(expected), "{\n  \"lang\": \"es\"\n}");
    }
}

TEST_F(SettingsTest, FolderThatCannotBeMadeMeansNoSettingsAndNoError) {
    std::ofstream(dir_ / "appdata") << "a file where the folder should be";
    EXPECT_THROW(detail::settings_path(), fs::filesystem_error);
    EXPECT_EQ(load_settings(), SettingsMap::object());
    EXPECT_NO_THROW(save_settings(SettingsMap{{"lang", "de"}}));
    // Start-up still settles a language, in memory only.
    EXPECT_EQ(init_language(locale("it_IT")), "it");
}

TEST_F(SettingsTest, UnwritableSettingsFileIsIgnoredAndLeavesNoTemporaryFile) {
    fs::create_directories(
        file()); // a folder in place of the file: neither readable nor replaceable
    EXPECT_EQ(load_settings(), SettingsMap::object());
    EXPECT_NO_THROW(save_settings(SettingsMap{{"lang", "de"}}));
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_EQ(entries(file().parent_path()), 1);
    EXPECT_EQ(init_language(locale("pt_PT")), "pt");
}

} // namespace
} // namespace velmora::app
