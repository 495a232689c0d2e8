// Where the settings and the stored analyses go on Linux: the XDG base directories, with the
// home folder's defaults, and nowhere at all without a home.
#include "core/pipeline/user_folders.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace velmora::pipeline {
namespace {

namespace fs = std::filesystem;

const char* const VARIABLES[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};

// Keeps the variables the folders come from and puts them back afterwards.
class UserFolders : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : VARIABLES) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            put(VARIABLES[i], saved_[i] ? saved_[i]->c_str() : nullptr);
        }
    }
    static void put(const char* name, const char* value) {
        if (value == nullptr) {
            ::unsetenv(name);
        } else {
            ::setenv(name, value, 1);
        }
    }

    testing::TempDir dir_{"velmora-user-folders"};
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(UserFolders, SettingsUnderTheConfigHomeAnalysesUnderTheCacheHome) {
    // A value starting with '/' is taken under the test's folder; null: unset.
    const struct {
        const char* name;
        const char* home;
        const char* config;
        const char* cache;
        const char* settings; // expected, under the test's folder; null: none
        const char* analyses;
    } cases[] = {
        {"XDG set", "/home", "/cfg", "/cache", "cfg", "cache"},
        {"XDG relative", "/home", "cfg", "cache", "home/.config", "home/.cache"},
        {"XDG empty", "/home", "", "", "home/.config", "home/.cache"},
        {"XDG unset with HOME", "/home", nullptr, nullptr, "home/.config", "home/.cache"},
        {"one XDG set, no HOME", nullptr, "/cfg", nullptr, "cfg", nullptr},
        {"neither", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"HOME empty, XDG relative", "", "cfg", "cache", nullptr, nullptr},
        {"HOME relative", "home", nullptr, nullptr, nullptr, nullptr},
    };
    const auto value = [this](const char* v) {
        return v != nullptr && *v == '/' ? (dir_.path().string() + v) : (v ? v : "");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = value(c.home), config = value(c.config), cache = value(c.cache);
        put("HOME", c.home ? home.c_str() : nullptr);
        put("XDG_CONFIG_HOME", c.config ? config.c_str() : nullptr);
        put("XDG_CACHE_HOME", c.cache ? cache.c_str() : nullptr);

        const auto under = [this](const char* base) {
            return base ? std::optional(dir_.path() / base / "OrdaneGroup" / "Velmora")
                        : std::nullopt;
        };
        EXPECT_EQ(settings_folder(), under(c.settings));
        const auto analyses = under(c.analyses);
        EXPECT_EQ(analyses_folder(), analyses ? std::optional(*analyses / "analyses") : analyses);
        // The folder of earlier versions, whence the settings file moves, is the home's.
        const bool has_home = c.home && *c.home == '/';
        EXPECT_EQ(former_settings_folder(), under(has_home ? "home" : nullptr));
        EXPECT_FALSE(fs::exists(dir_.path() / "home")); // only computed
    }
}

} // namespace
} // namespace velmora::pipeline
