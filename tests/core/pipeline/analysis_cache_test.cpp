// Stored analyses: found again for the same recording and settings, and only then.
#include "core/pipeline/analysis_cache.h"

#include "support/media.h"

#include <gtest/gtest.h>

#include <fstream>

namespace velmora::pipeline {
namespace {

namespace fs = std::filesystem;

TEST(AnalysisCache, FoundForTheSameRecordingAndSettingsOnly) {
    const testing::TempDir dir("velmora-cache");
    const fs::path recording = dir.path() / "session.mp4";
    std::ofstream(recording, std::ios::binary) << std::string(3 << 20, 'x') << "end";
    const AnalysisSettings settings{"oben", 12, 3, 2, true, "", false};
    StoredAnalysis analysis;
    analysis.events = {{83.25, "KICKOFF_1", {{"match", 1LL}}}, {90.0, "HUD_OFF", {}}};
    analysis.goals = {{120.125, "oben", "MY", 1, {-1, -1}, {-1, -1}}};
    const AnalysisCache cache(dir.path() / "analyses");

    EXPECT_FALSE(cache.find({recording}, settings)); // nothing stored yet
    ASSERT_TRUE(cache.store({recording}, settings, analysis));
    const auto found = cache.find({recording}, settings);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->events, analysis.events);
    EXPECT_EQ(found->goals, analysis.goals);

    // Any setting of the analysis changed: not found.
    for (auto other : {AnalysisSettings{"unten", 12, 3, 2, true, "", false},
                       AnalysisSettings{"oben", 10, 3, 2, true, "", false},
                       AnalysisSettings{"oben", 12, 2, 2, true, "", false},
                       AnalysisSettings{"oben", 12, 3, 3, true, "", false},
                       AnalysisSettings{"oben", 12, 3, 2, false, "", false},
                       AnalysisSettings{"oben", 12, 3, 2, true, "560x213", false},
                       AnalysisSettings{"oben", 12, 3, 2, true, "", true}}) {
        EXPECT_FALSE(cache.find({recording}, other)) << other.my_pos << other.analysis_fps;
    }

    // A damaged file is no analysis.
    const fs::path file = cache.file_for({fingerprint_of(recording)});
    std::ofstream(file, std::ios::binary) << "{\"goals\": [";
    EXPECT_FALSE(cache.find({recording}, settings));

    // A recording changed in its last mebibyte, with its size and time kept: analysed afresh.
    ASSERT_TRUE(cache.store({recording}, settings, analysis));
    const auto before = fs::last_write_time(recording);
    {
        std::fstream f(recording, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(-2, std::ios::end);
        f << "EN";
    }
    fs::last_write_time(recording, before);
    EXPECT_FALSE(cache.find({recording}, settings));
    EXPECT_FALSE(cache.find({dir.path() / "missing.mp4"}, settings));
}

TEST(AnalysisCache, ASessionInSeveralFilesIsKeyedOnTheWholeList) {
    const testing::TempDir dir("velmora-cache");
    std::vector<fs::path> parts;
    for (const char* name : {"part1.mkv", "part2.mkv", "part3.mkv"}) {
        parts.push_back(dir.path() / name);
        std::ofstream(parts.back(), std::ios::binary) << std::string(1000, name[4]);
    }
    const AnalysisSettings settings{"oben", 12, 3, 2, true, "", false};
    StoredAnalysis analysis;
    analysis.goals = {{1520.5, "oben", "MY", 1, {-1, -1}, {-1, -1}}};
    const AnalysisCache cache(dir.path() / "analyses");
    ASSERT_TRUE(cache.store(parts, settings, analysis));
    ASSERT_TRUE(cache.find(parts, settings));
    EXPECT_EQ(cache.find(parts, settings)->goals, analysis.goals);
    // Another order, a file left out, or one file alone is another recording.
    for (const auto& other :
         {std::vector<fs::path>{parts[1], parts[0], parts[2]},
          std::vector<fs::path>{parts[0], parts[1]}, std::vector<fs::path>{parts[0]}}) {
        EXPECT_FALSE(cache.find(other, settings)) << other.size();
    }
    std::ofstream(parts[2], std::ios::binary | std::ios::app) << "more";
    EXPECT_FALSE(cache.find(parts, settings));
}

} // namespace
} // namespace velmora::pipeline
