#include "core/pipeline/delivery.h"

#include "support/media.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velmora::pipeline {
namespace {

namespace fs = std::filesystem;
using velmora::testing::read_file;
using velmora::testing::TempDir;

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

struct Folders {
    TempDir dir{"velmora-delivery"};
    fs::path run = dir / "run";
    fs::path out = dir / "out";
    std::vector<std::string> log;
    Folders() {
        write(run / "highlights.mp4", "new highlights");
        write(run / "highlights_match_001.mp4", "match 1");
        write(run / "clips/m01_clip_001_MY_00-10.mp4", "clip");
        write(out / "highlights.mp4", "old highlights");
        write(out / "highlights_match_002.mp4", "old match 2");
        write(out / "notes.txt", "the user's own file");
    }
    void deliver(bool with_match_highlights, bool remove_run_dir) {
        deliver_results(run, out, with_match_highlights, remove_run_dir,
                        [this](const std::string& l) { log.push_back(l); });
    }
};

TEST(Delivery, WithoutMatchHighlightsOldOnesGo) {
    Folders f;
    f.deliver(false, true);
    EXPECT_EQ(read_file(f.out / "highlights.mp4"), "new highlights");
    EXPECT_FALSE(fs::exists(f.out / "highlights_match_002.mp4"));
    EXPECT_FALSE(fs::exists(f.out / "highlights_match_001.mp4"));
    EXPECT_EQ(read_file(f.out / "notes.txt"), "the user's own file");
    EXPECT_FALSE(fs::exists(f.run));
    EXPECT_TRUE(f.log.empty());
}

TEST(Delivery, WithMatchHighlightsOthersStayAndRunFolderCanBeKept) {
    Folders f;
    f.deliver(true, false);
    EXPECT_EQ(read_file(f.out / "highlights_match_001.mp4"), "match 1");
    EXPECT_EQ(read_file(f.out / "highlights_match_002.mp4"), "old match 2");
    EXPECT_TRUE(fs::exists(f.run / "clips/m01_clip_001_MY_00-10.mp4"));
    // Only the finished files are left: no temporary copies.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.out), fs::directory_iterator{}), 4);
}

TEST(Delivery, AFailedCopyKeepsTheResultAndSaysWhere) {
    Folders f;
    fs::remove(f.out / "highlights.mp4");
    write(f.out / "highlights.mp4" / "inside.txt", "a folder where the file should go");
    f.deliver(false, true);
    EXPECT_EQ(read_file(f.out / "highlights.mp4" / "inside.txt"),
              "a folder where the file should go");
    ASSERT_TRUE(fs::exists(f.run / "highlights.mp4"));
    ASSERT_EQ(f.log.size(), 1u);
    EXPECT_EQ(f.log[0], "WARN: Kopieren in den Ausgabeordner fehlgeschlagen, Ergebnis liegt in: " +
                            f.run.string());
}

} // namespace
} // namespace velmora::pipeline
