/*
 * Checks where a job's files go: a root under the system's temp folder, a run name from the given
 * id or the clock, and a new folder per job made from both. Root and name are only computed, while
 * the last test creates real folders and removes them at its end.
 */
#include "core/pipeline/workdir.h"

#include "support/media.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace velmora::pipeline {
namespace {

namespace fs = std::filesystem;

TEST(Workdir, RootIsUnderTempAndNotCreated) {
    const auto root = default_work_root("VelmoraTestNeverCreated");
    EXPECT_EQ(root, fs::temp_directory_path() / "VelmoraTestNeverCreated" / "work");
    // The parent is the app's own folder, so its absence also rules out the work folder below it.
    EXPECT_FALSE(fs::exists(root.parent_path()));
}

TEST(Workdir, RunNameTrimsOrFallsBackToClock) {
    EXPECT_EQ(run_name(std::string("  abc \t")), "abc");
    const std::regex stamp(R"(\d{8}_\d{6})");
    for (const auto& id : {std::optional<std::string>{}, std::optional<std::string>{""},
                           std::optional<std::string>{"   "}}) {
        EXPECT_TRUE(std::regex_match(run_name(id), stamp)) << run_name(id);
    }
}

TEST(Workdir, EveryJobGetsItsOwnRunFolder) {
    // The timestamp keeps folders left by earlier runs from shifting the expected suffixes.
    const std::string app = "VelmoraTest-" +
                            std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                            "-" + local_timestamp();
    const auto dir = make_session_workdir(std::string(" run1 "), app);
    EXPECT_EQ(dir, default_work_root(app) / "run1");
    ASSERT_TRUE(fs::is_directory(dir));
    std::ofstream(dir / "keep.txt") << "x";
    // Two jobs started in the same second: a suffix, and the first one's files are untouched.
    EXPECT_EQ(make_session_workdir(std::string("run1"), app), default_work_root(app) / "run1_2");
    EXPECT_EQ(make_session_workdir(std::string("run1"), app), default_work_root(app) / "run1_3");
    EXPECT_TRUE(fs::exists(dir / "keep.txt"));
    EXPECT_TRUE(fs::is_empty(default_work_root(app) / "run1_2"));
    // Without an id the clock names the folder; getting the bare root back would mix the files of
    // different jobs.
    const auto clock_dir = make_session_workdir(std::nullopt, app);
    EXPECT_NE(clock_dir, default_work_root(app));
    EXPECT_TRUE(fs::is_directory(clock_dir));
    fs::remove_all(fs::temp_directory_path() / app);
}

} // namespace
} // namespace velmora::pipeline
