#include "core/tools/growing_file.h"

#include "support/media.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace velmora::tools {
namespace {

namespace fs = std::filesystem;
using velmora::testing::make_test_video;
using velmora::testing::read_file;
using velmora::testing::run_ffmpeg;
using velmora::testing::TempDir;
using velmora::testing::TestVideo;

// The containers screen recorders write, told by their bytes: a name can lie, and a plain MP4
// being written looks like one whose end is missing.
TEST(Container, RecordersContainersAreToldByTheirBytes) {
    TempDir dir;
    TestVideo v;
    v.audio_titles = {"Game"};
    const fs::path source = make_test_video(dir.path() / "source.mkv", v);
    const struct {
        const char* name;
        std::vector<std::string> flags;
        Container expected;
    } cases[] = {
        {"a.mkv", {}, Container::followable},
        {"a.flv", {}, Container::followable},
        {"a.ts", {}, Container::followable},
        {"frag.mp4",
         {"-movflags", "+frag_keyframe+empty_moov+default_base_moof"},
         Container::followable},
        {"frag.mov", {"-movflags", "+frag_keyframe+empty_moov"}, Container::followable},
        {"plain.mp4", {}, Container::index_at_end},
        {"plain.mov", {}, Container::index_at_end},
        {"fast.mp4", {"-movflags", "+faststart"}, Container::index_at_end},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-i", source.string(), "-c", "copy"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        args.push_back((dir.path() / c.name).string());
        run_ffmpeg(args);
        EXPECT_EQ(container_of(dir.path() / c.name), c.expected) << c.name;
    }

    // A plain MP4 half written, under a name of another container.
    const std::string plain = read_file(dir.path() / "plain.mp4");
    std::ofstream(dir.path() / "half.mkv", std::ios::binary) << plain.substr(0, plain.size() / 2);
    EXPECT_EQ(container_of(dir.path() / "half.mkv"), Container::index_at_end);
    std::ofstream(dir.path() / "notes.mp4") << "not a video at all, just words in a file\n";
    EXPECT_EQ(container_of(dir.path() / "notes.mp4"), Container::unknown);
    EXPECT_EQ(container_of(dir.path() / "missing.mkv"), Container::unknown);
}

TEST(Writer, AFileOpenForWritingIsSeenUntilItsWriterClosesIt) {
    TempDir dir;
    const fs::path file = dir.path() / "rec.mkv";
    auto writer = std::make_unique<std::ofstream>(file, std::ios::binary);
    *writer << "bytes";
    writer->flush();
    EXPECT_EQ(writer_of(file), Writer::writing);
    const FileState open = file_state(file);
    writer.reset();
    EXPECT_EQ(writer_of(file), Writer::closed);
    // Reading it holds no lease and writes nothing.
    std::ifstream reader(file, std::ios::binary);
    EXPECT_EQ(writer_of(file), Writer::closed);

    const FileState closed = file_state(file);
    EXPECT_TRUE(closed.exists);
    EXPECT_EQ(closed.size, 5u);
    EXPECT_EQ(closed.identity, open.identity);
    // Another file moved over the name (made while the first still exists).
    std::ofstream(dir.path() / "new.mkv", std::ios::binary) << "bytes";
    fs::rename(dir.path() / "new.mkv", file);
    EXPECT_NE(file_state(file).identity, open.identity);
    EXPECT_FALSE(file_state(dir.path() / "missing.mkv").exists);
    EXPECT_FALSE(file_state(dir.path()).exists); // a folder is no recording
}

using Verdict = GrowthWatch::Verdict;

TEST(GrowthWatch, EndsWhenTheWriterClosesOrTheFileStaysStillAndFailsWhenItIsTakenAway) {
    constexpr std::uint64_t ID = 7;
    struct Step {
        double t;
        FileState state;
        Writer writer;
        Verdict verdict;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"the writer closes it",
         {{0, {true, 100, ID}, Writer::writing, Verdict::growing},
          {1, {true, 200, ID}, Writer::writing, Verdict::growing},
          {2, {true, 200, ID}, Writer::closed, Verdict::ended}}},
        {"paused while the writer holds it, then on again",
         {{0, {true, 100, ID}, Writer::writing, Verdict::growing},
          {4.9, {true, 100, ID}, Writer::writing, Verdict::growing},
          {5.0, {true, 100, ID}, Writer::writing, Verdict::paused},
          {500, {true, 100, ID}, Writer::writing, Verdict::paused},
          {501, {true, 300, ID}, Writer::writing, Verdict::growing}}},
        {"no writer to see: still for the idle time",
         {{0, {true, 100, ID}, Writer::unknown, Verdict::growing},
          {10, {true, 100, ID}, Writer::unknown, Verdict::waiting},
          {20, {true, 150, ID}, Writer::unknown, Verdict::growing},
          {79.9, {true, 150, ID}, Writer::unknown, Verdict::waiting},
          {80, {true, 150, ID}, Writer::unknown, Verdict::ended}}},
        {"truncated",
         {{0, {true, 100, ID}, Writer::writing, Verdict::growing},
          {1, {true, 40, ID}, Writer::writing, Verdict::truncated}}},
        {"deleted",
         {{0, {true, 100, ID}, Writer::writing, Verdict::growing},
          {1, {}, Writer::unknown, Verdict::gone}}},
        {"the recorder starts again under the same name",
         {{0, {true, 100, ID}, Writer::writing, Verdict::growing},
          {1, {true, 500, ID + 1}, Writer::writing, Verdict::replaced}}},
    };
    for (const auto& c : cases) {
        GrowthWatch watch;
        for (const Step& s : c.steps) {
            EXPECT_EQ(watch.observe(s.t, s.state, s.writer), s.verdict) << c.name << " at " << s.t;
        }
    }

    GrowthWatch watch(30.0);
    EXPECT_EQ(watch.observe(0, {true, 10, ID}, Writer::unknown), Verdict::growing);
    EXPECT_EQ(watch.observe(12, {true, 10, ID}, Writer::unknown), Verdict::waiting);
    EXPECT_DOUBLE_EQ(watch.seconds_left(12), 18.0);
    watch.finish_now();
    EXPECT_EQ(watch.observe(13, {true, 10, ID}, Writer::unknown), Verdict::ended);
}

} // namespace
} // namespace velmora::tools
