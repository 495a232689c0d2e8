/*
 * Delivers a made-up run folder into an output folder that already holds older results, then
 * compares what lies in both. Each delivery test builds its own Folders, so one test's moves and
 * removals cannot reach another. The last test only lists the files a delivery may touch, without
 * delivering.
 */
#include "core/pipeline/delivery.h"

#include "core/model/error.h"

#include "support/media.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace velmora::pipeline {
namespace {

namespace fs = std::filesystem;
using velmora::testing::read_file;
using velmora::testing::TempDir;

// Creates the parent folders first, so callers can name nested paths such as clips/ or a folder
// standing where a file should go.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The run folder has results for match 1 and the output folder an old one for match 2, so a test
// can tell delivered, kept and removed files apart by name and text.
struct Folders {
    // Must stay declared before run and out: members are initialised in declaration order, and
    // both paths are built from it.
    TempDir dir{"velmora-delivery"};
    fs::path run = dir / "run";
    fs::path out = dir / "out";
    Folders() {
        write(run / "highlights.mp4", "new highlights");
        write(run / "highlights_match_001.mp4", "match 1");
        write(run / "clips/m01_clip_001_MY_00-10.mp4", "clip");
        write(run / "match_cut/match_001.mp4", "whole match 1");
        write(run / "match_cut/match_001_1st_half.mp4", "first half");
        write(run / "match_cut.mp4", "all matches");
        write(out / "highlights.mp4", "old highlights");
        write(out / "highlights_match_002.mp4", "old match 2");
        write(out / "notes.txt", "the user's own file");
    }
    std::vector<fs::path> deliver(bool with_match_results, bool remove_run_dir) {
        return deliver_results(run, out, with_match_results, remove_run_dir);
    }
};

TEST(Delivery, WithoutMatchResultsOldOnesGo) {
    Folders f;
    // Only highlights.mp4 is returned, although the run folder also holds files for match 1.
    EXPECT_EQ(f.deliver(false, true), std::vector<fs::path>{f.out / "highlights.mp4"});
    EXPECT_EQ(read_file(f.out / "highlights.mp4"), "new highlights");
    EXPECT_FALSE(fs::exists(f.out / "highlights_match_002.mp4"));
    EXPECT_FALSE(fs::exists(f.out / "highlights_match_001.mp4"));
    EXPECT_FALSE(fs::exists(f.out / "match_001.mp4"));
    EXPECT_EQ(read_file(f.out / "notes.txt"), "the user's own file");
    EXPECT_FALSE(fs::exists(f.run));
}

TEST(Delivery, WithMatchResultsWholeMatchesArriveOthersStayAndRunFolderCanBeKept) {
    Folders f;
    // Five files remain in the output folder afterwards: the three returned here, the old
    // highlights of match 2 and notes.txt. The clip, the first half and match_cut.mp4 are not
    // delivered.
    EXPECT_EQ(f.deliver(true, false),
              (std::vector<fs::path>{f.out / "highlights.mp4", f.out / "highlights_match_001.mp4",
                                     f.out / "match_001.mp4"}));
    EXPECT_EQ(read_file(f.out / "highlights_match_001.mp4"), "match 1");
    EXPECT_EQ(read_file(f.out / "match_001.mp4"), "whole match 1");
    EXPECT_EQ(read_file(f.out / "highlights_match_002.mp4"), "old match 2");
    EXPECT_TRUE(fs::exists(f.run / "clips/m01_clip_001_MY_00-10.mp4"));
    // Only the finished files are left: no temporary copies, no halves.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.out), fs::directory_iterator{}), 5);
}

// All or nothing: whichever file fails, the output folder stays exactly as it was.
TEST(Delivery, AFailedCopyFailsTheJobKeepsEveryOldFileAndNamesTheRunFolder) {
    // In the second case highlights.mp4 itself could be replaced and only the match file is
    // blocked, so the old highlights must survive a failure elsewhere in the same delivery.
    const struct {
        const char* in_the_way;
        bool with_match_results;
    } cases[] = {{"highlights.mp4", false}, {"highlights_match_001.mp4", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in_the_way);
        Folders f;
        // Clears the name for the folder. In the second case no such file exists, and remove then
        // just returns false.
        fs::remove(f.out / c.in_the_way);
        // The file inside keeps the folder from being empty, so a plain remove or rename cannot
        // put a file in its place.
        write(f.out / c.in_the_way / "inside.txt", "a folder where the file should go");
        // Taken after the obstacle is set up, with relative path as key and content as value: a
        // lost file, a changed one or a leftover temporary copy would each make the two maps
        // differ.
        std::map<std::string, std::string> before;
        for (const auto& e : fs::recursive_directory_iterator(f.out)) {
            if (e.is_regular_file()) {
                before[fs::relative(e.path(), f.out).string()] = read_file(e.path());
            }
        }
        try {
            f.deliver(c.with_match_results, true);
            ADD_FAILURE() << "a failed copy must fail the delivery";
        } catch (const Error& e) {
            // The message has to name the run folder, because the finished results are still there
            // for the user to fetch.
            EXPECT_NE(std::string(e.what()).find(f.run.string()), std::string::npos) << e.what();
            EXPECT_EQ(e.kind(), ErrorKind::output_folder);
        }
        std::map<std::string, std::string> after;
        for (const auto& e : fs::recursive_directory_iterator(f.out)) {
            if (e.is_regular_file()) {
                after[fs::relative(e.path(), f.out).string()] = read_file(e.path());
            }
        }
        EXPECT_EQ(after, before);
        // The run folder stays although its removal was asked for: that applies only once delivery
        // has succeeded.
        ASSERT_TRUE(fs::exists(f.run / "highlights.mp4"));
    }
}

// Names must match exactly: match_01.mp4 has too few digits, and the half and session.mp4 are no
// targets either.
TEST(Delivery, TargetsAreTheFilesThatDeliveryMayReplaceOrRemove) {
    TempDir dir{"velmora-delivery"};
    for (const char* name : {"highlights.mp4", "highlights_match_002.mp4", "match_001.mp4",
                             "match_01.mp4", "match_001_1st_half.mp4", "session.mp4"}) {
        write(dir / name, "x");
    }
    const auto names = [&](bool with_match_results) {
        std::vector<std::string> out;
        for (const auto& p : delivery_targets_in(dir.path(), with_match_results)) {
            out.push_back(p.filename().string());
        }
        return out;
    };
    // Old match highlights are listed even without match results, since such a delivery removes
    // them; match_001.mp4 is listed only with them. The vectors are compared in order, so the
    // listing must come sorted.
    EXPECT_EQ(names(false),
              (std::vector<std::string>{"highlights.mp4", "highlights_match_002.mp4"}));
    EXPECT_EQ(names(true), (std::vector<std::string>{"highlights.mp4", "highlights_match_002.mp4",
                                                     "match_001.mp4"}));
}

} // namespace
} // namespace velmora::pipeline
