/*
 * Follows recordings that are still being written, from telling their container to copying them
 * whole. The first tests take the parts singly: the container by its bytes, whether a writer holds
 * the file, and the verdicts a growth watch draws from timed observations. The last two put them
 * together, with follow_file passing a file's bytes to a sink and reporting a verdict through its
 * status callback. One of them feeds a decoder while a thread writes the file, the other cuts or
 * deletes the file halfway.
 */
#include "core/tools/growing_file.h"

#include "core/model/error.h"
#include "core/tools/follow_feed.h"
#include "core/tools/frame_pipe.h"

#include "support/media.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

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
    // One source is copied into each container without encoding again, so the cases differ in the
    // container and not in the video.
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
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // it is examined. The first half has no index yet, and the .mkv name must not sway the answer.
    std::ofstream(dir.path() / "half.mkv", std::ios::binary) << plain.substr(0, plain.size() / 2);
    EXPECT_EQ(container_of(dir.path() / "half.mkv"), Container::index_at_end);
    std::ofstream(dir.path() / "notes.mp4") << "not a video at all, just words in a file\n";
    EXPECT_EQ(container_of(dir.path() / "notes.mp4"), Container::unknown);
    // A file that does not exist gives unknown rather than an exception.
    EXPECT_EQ(container_of(dir.path() / "missing.mkv"), Container::unknown);
}

TEST(Writer, AFileOpenForWritingIsSeenUntilItsWriterClosesIt) {
    TempDir dir;
    const fs::path file = dir.path() / "rec.mkv";
    // Held by pointer so that reset() closes the file at a chosen moment.
    auto writer = std::make_unique<std::ofstream>(file, std::ios::binary);
    *writer << "bytes";
    // Without the flush the five bytes could still sit in the stream's buffer.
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
    // The new file holds the same five bytes, so size cannot tell the two apart and identity must.
    // Had the first been deleted beforehand, the file system could have given its number to the
    // new one.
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
    // Both limits are inclusive. Still for 4.9 s is growing, for 5.0 s paused, and a writer that
    // holds the file keeps it paused even at 500 s. With no writer to see, the default idle time
    // of 60 s runs from the last growth: bytes came at 20, so 79.9 is waiting and 80 is ended. A
    // close ends it at once. Another identity means replaced although the size went up, from 100
    // to 500.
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
        // A new watch per case, because it remembers the size, identity and time of the last
        // growth.
        GrowthWatch watch;
        for (const Step& s : c.steps) {
            EXPECT_EQ(watch.observe(s.t, s.state, s.writer), s.verdict) << c.name << " at " << s.t;
        }
    }

    GrowthWatch watch(30.0);
    EXPECT_EQ(watch.observe(0, {true, 10, ID}, Writer::unknown), Verdict::growing);
    EXPECT_EQ(watch.observe(12, {true, 10, ID}, Writer::unknown), Verdict::waiting);
    // Growth was last seen at 0, so 30 - 12 leaves 18 s. finish_now then ends the wait at 13, well
    // before 30.
    EXPECT_DOUBLE_EQ(watch.seconds_left(12), 18.0);
    watch.finish_now();
    EXPECT_EQ(watch.observe(13, {true, 10, ID}, Writer::unknown), Verdict::ended);
}

// Writes `bytes` in pieces, as a recorder does, and closes the file.
void write_slowly(std::ofstream out, const std::string& bytes, int pieces,
                  std::chrono::milliseconds pause) {
    // Adding 1 keeps the step above zero and the number of writes within `pieces`: 100 bytes in 12
    // pieces gives steps of 9, and the twelfth write has the 1 byte left. `pieces` must not be 0.
    const std::size_t step = bytes.size() / pieces + 1;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        out.write(bytes.data() + at,
                  static_cast<std::streamsize>(std::min(step, bytes.size() - at)));
        // Makes each piece visible to the follower instead of leaving it in the stream's buffer.
        // The file closes when the function ends, as the stream was taken by value.
        out.flush();
        std::this_thread::sleep_for(pause);
    }
}

// A recording written in pieces while followed: the decoder that reads the copy gives the
// finished file's frames, byte for byte, and the copy ends as its writer closes the file.
TEST(FollowFile, AGrowingRecordingIsCopiedWholeAndEndsAtTheWritersClose) {
    TempDir dir;
    TestVideo v;
    v.seconds = 3.0;
    v.key_frame_distance = 10;
    const std::string finished = read_file(make_test_video(dir.path() / "finished.mkv", v));
    const fs::path growing = dir.path() / "growing.mkv";
    std::ofstream out(growing, std::ios::binary); // the recorder holds it from the start

    const auto decode_args = [](const std::string& input) {
        return std::vector<std::string>{velmora::testing::ffmpeg_path().string(),
                                        "-v",
                                        "error",
                                        "-i",
                                        input,
                                        "-f",
                                        "rawvideo",
                                        "-pix_fmt",
                                        "gray",
                                        "-"};
    };
    constexpr std::size_t FRAME = 320 * 180;
    // Reads until the pipe has no more frames and joins them into one string.
    const auto frames_of = [&](FramePipe& pipe) {
        std::string all;
        FramePipe::Frame f;
        while (pipe.next(f)) {
            all.append(f.begin(), f.end());
        }
        return all;
    };
    // The reference: the same decode from the finished file, without following.
    FramePipe whole(decode_args((dir.path() / "finished.mkv").string()), FRAME,
                    std::chrono::seconds(0));
    const std::string expected = frames_of(whole);
    // 3 s make 30 frames of 57600 bytes. It comes before the thread starts, since leaving the test
    // with an unjoined thread would terminate the program.
    ASSERT_EQ(expected.size(), 30 * FRAME);

    // Streams cannot be copied, so the open file moves into the thread, which becomes its only
    // writer. Twelve pieces 150 ms apart take about 1.8 s.
    std::thread recorder(write_slowly, std::move(out), finished, 12,
                         std::chrono::milliseconds(150));
    std::vector<GrowthWatch::Verdict> seen;
    std::uintmax_t copied = 0;
    // The decoder reads standard input, which the function passed here fills by following the
    // file. `seen` and `copied` are captured by reference and so are declared before the pipe.
    FramePipe followed(decode_args("pipe:0"), FRAME, std::chrono::seconds(0), 8,
                       [&](const ByteSink& sink, const std::atomic<bool>& stop) {
                           FollowOptions o;
                           // Polling every 50 ms is quicker than the pieces arrive, so some polls
                           // find nothing new.
                           o.poll_s = 0.05;
                           // Lets the pipe call off the copy, which otherwise goes on until the
                           // recording ends.
                           o.stop = &stop;
                           o.on_status = [&](const FollowStatus& s) { seen.push_back(s.verdict); };
                           copied = follow_file(growing, sink, o);
                       });
    const std::string got = frames_of(followed);
    recorder.join();
    EXPECT_EQ(copied, finished.size());
    // Compared inside EXPECT_TRUE so that a mismatch prints two sizes rather than megabytes of
    // frames.
    EXPECT_TRUE(got == expected) << got.size() << " bytes of frames, " << expected.size()
                                 << " expected";
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), GrowthWatch::Verdict::growing);
    EXPECT_EQ(seen.back(), GrowthWatch::Verdict::ended);
}

TEST(FollowFile, ARecordingCutShortOrDeletedWhileFollowedEndsWithItsReason) {
    for (const bool deleted : {false, true}) {
        TempDir dir;
        const fs::path file = dir.path() / "rec.flv";
        // The writer stays open during the whole follow, so the end must come from the file's own
        // state and not from a close.
        auto writer = std::make_unique<std::ofstream>(file, std::ios::binary);
        *writer << std::string(5000, 'x');
        writer->flush();
        std::string copy;
        FollowOptions o;
        o.poll_s = 0.05;
        o.on_status = [&](const FollowStatus& s) {
            // Waits until all 5000 bytes are reported, then removes the file or cuts it to 100.
            // Doing so again would do no harm: fs::remove returns false for a file that is gone.
            if (s.bytes == 5000) {
                if (deleted) {
                    fs::remove(file);
                } else {
                    fs::resize_file(file, 100);
                }
            }
        };
        try {
            // The sink appends and, through the comma operator, returns true for each piece.
            follow_file(
                file, [&](const char* d, std::size_t n) { return copy.append(d, n), true; }, o);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("rec.flv"), std::string::npos) << text;
            // The message must name the file and tell the two endings apart.
            EXPECT_NE(text.find(deleted ? "deleted" : "cut short"), std::string::npos) << text;
        }
        EXPECT_EQ(copy.size(), 5000u); // what was copied stays copied
    }
}

} // namespace
} // namespace velmora::tools
