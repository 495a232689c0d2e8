// Cutting clips for real out of a tiny recording with two different tones as its tracks.
#include "core/export/clip_cut.h"

#include "core/model/error.h"
#include "media_checks.h"
#include "support/media.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace velmora::exporter {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The tests tell the tracks apart by pitch alone: a clip's level at 440 Hz against its level at
// 660 Hz shows which source track it carries.
constexpr int GAME_HZ = 440; // first track of make_test_video
constexpr int CHAT_HZ = 660; // second track

// The recording is made once for the suite and used as input only. The tests write their clips
// into the same folder, so a new test needs file names of its own. The quote, blanks and umlauts
// in the folder name go through the paths handed to ffmpeg.
class CutClip : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>("velmora-cut");
        folder_ = *dir_ / "Tom's Aufnahmen ÄÖü ñ";
        fs::create_directories(folder_);
        recording_ = testing::make_test_video(folder_ / "session 1.mp4",
                                              {.seconds = 3.0, .audio_titles = {"Game", "Chat"}});
    }
    // Released here, not at static destruction; folder_ and recording_ still hold their old paths
    // afterwards and must not be used.
    static void TearDownTestSuite() { dir_.reset(); }

    static fs::path out(const std::string& name) { return folder_ / name; }

    // A pointer, so that the directory is made in SetUpTestSuite and not while statics are
    // initialised.
    static inline std::unique_ptr<TempDir> dir_;
    static inline fs::path folder_;
    static inline fs::path recording_;
    // Track indexes count from 0, the tokens from 1: token "1" picks index 0, the 440 Hz track.
    const std::vector<int> two_tracks{0, 1};
};

TEST_F(CutClip, KeepsTheChosenTrack) {
    // Each token is checked both ways: the tone that must be loud and the one that must be gone.
    const struct {
        std::string token;
        int loud_hz, quiet_hz;
    } cases[] = {{"1", GAME_HZ, CHAT_HZ}, {"2", CHAT_HZ, GAME_HZ}};
    for (const auto& c : cases) {
        SCOPED_TRACE("token " + c.token);
        const fs::path clip = out("clip " + c.token + ".mp4");
        cut_clip(testing::ffmpeg_path(), recording_, 0.5, 2.5, clip, c.token, two_tracks);
        EXPECT_EQ(testing::count_streams(clip, "video"), 1);
        EXPECT_EQ(testing::count_streams(clip, "audio"), 1);
        EXPECT_NEAR(testing::container_duration(clip), 2.0, 0.1);
        // The difference of two levels in the same clip does not depend on how loud the clip is as
        // a whole.
        EXPECT_GT(testing::tone_level_db(clip, 0, c.loud_hz) -
                      testing::tone_level_db(clip, 0, c.quiet_hz),
                  15.0);
    }
}

TEST_F(CutClip, MixesTracksIntoOne) {
    const fs::path clip = out("mix.mp4");
    cut_clip(testing::ffmpeg_path(), recording_, 0.0, 1.5, clip, "mix_1_2", two_tracks);
    ASSERT_EQ(testing::count_streams(clip, "audio"), 1);
    const double game = testing::tone_level_db(clip, 0, GAME_HZ);
    const double chat = testing::tone_level_db(clip, 0, CHAT_HZ);
    // Equal levels alone would also fit a clip in which both tones are missing; the floor below
    // rules that out.
    EXPECT_NEAR(game, chat, 3.0);
    EXPECT_GT(game, -35.0); // both tones are there, not one alone
}

// Without sound the clip gets silence as long as its picture, so that the joins' audio
// crossfades work; in MPEG-TS the seek lead is dropped from the silence too.
TEST_F(CutClip, RecordingWithoutAudioGetsASilentTrackAsLongAsThePicture) {
    const fs::path silent =
        testing::make_test_video(out("stumm.mp4"), {.seconds = 2.0, .audio_titles = {}});
    const fs::path silent_ts = out("stumm.ts");
    // A stream copy, so both inputs hold the same pictures and differ in their container.
    testing::run_ffmpeg({"-i", silent.string(), "-c", "copy", silent_ts.string()});
    for (const fs::path& input : {silent, silent_ts}) {
        SCOPED_TRACE(input.filename().string());
        // Both inputs have the stem "stumm", so the extension goes into the name, without its dot:
        // "stumm clip ts.mp4". Otherwise the second clip would be written over the first.
        const fs::path clip =
            out(input.stem().string() + " clip " + input.extension().string().substr(1) + ".mp4");
        // The token still names two tracks, but the empty track list says there are none, and the
        // clip must get silence instead of an error.
        cut_clip(testing::ffmpeg_path(), input, 1.0, 1.8, clip, "mix_1_2", std::vector<int>{});
        const auto streams = testing::stream_facts(clip);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0].type, "video");
        EXPECT_EQ(streams[1].type, "audio");
        EXPECT_EQ(streams[1].codec, "aac");
        EXPECT_EQ(streams[1].channels, 2);
        EXPECT_EQ(streams[1].sample_rate, 48000);
        // From 1.0 to 1.8 s makes 0.8 s; the sound is then measured against the picture, not
        // against the request.
        EXPECT_NEAR(streams[0].duration, 0.8, 0.11);
        EXPECT_NEAR(streams[1].duration, streams[0].duration, 0.05);
        EXPECT_LT(testing::peak_level_db(clip, 0.0, 0.0), -80.0);
    }
}

TEST_F(CutClip, BadInputRaisesTheChildProcessError) {
    const fs::path corrupt = out("kaputt.mp4");
    std::ofstream(corrupt, std::ios::binary) << std::string(4096, '\x5a');
    // One input does not exist, the other exists but holds no media; both must end in the same
    // kind of error.
    for (const fs::path& input : {out("fehlt.mp4"), corrupt}) {
        SCOPED_TRACE(input.string());
        try {
            cut_clip(testing::ffmpeg_path(), input, 0, 1, out("x.mp4"), "1", two_tracks);
            // Reached only if cut_clip returns normally. The try block stands in for EXPECT_THROW
            // because the fields of the error are checked too.
            ADD_FAILURE() << "no error";
        } catch (const ProcessError& e) {
            EXPECT_NE(e.exit_status(), 0);
            EXPECT_NE(e.command().find(input.filename().string()), std::string::npos);
            EXPECT_NE(std::string(e.what()).find("exit status"), std::string::npos);
        }
    }
}

TEST_F(CutClip, ReportsTheShareOfTheClipWritten) {
    const struct {
        double start, end;
        double written; // the share ffmpeg's output time reaches before the end is reported
    } cases[] = {
        {0.5, 2.5, 1.0},
        {1.0, 6.0, 0.4}, // asked past the end of the 3 s recording: 2 of 5 s are there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        std::vector<double> seen;
        // The empty braces stand where a cut for a crossfade passes its key frame times.
        cut_clip(testing::ffmpeg_path(), recording_, c.start, c.end, out("progress.mp4"), "1",
                 two_tracks, {}, [&](double f) { seen.push_back(f); });
        EXPECT_EQ(testing::progress_faults(seen), "");
        if (c.written < 1.0) {
            // The last value is the reported end, so the one before it holds ffmpeg's own share.
            // With fewer than two values the index size() - 2 would wrap around, hence the ASSERT.
            ASSERT_GE(seen.size(), 2u);
            EXPECT_NEAR(seen[seen.size() - 2], c.written, 0.05);
        }
    }
}

// ffmpeg takes the text before a colon for a protocol and a leading dash for an option, so bare
// names like these must reach it in a form it reads as files.
TEST_F(CutClip, RelativeNamesThatLookLikeOptionsOrProtocols) {
    const fs::path before = fs::current_path();
    fs::copy_file(recording_, out("in:put.mp4"));
    // The names are relative only if the process stands in the folder. The working directory
    // belongs to the whole process, so it is put back on the normal path and on the error path, or
    // later tests would start from here.
    fs::current_path(folder_);
    try {
        cut_clip(testing::ffmpeg_path(), "in:put.mp4", 0, 1, "-clip.mp4", "1", two_tracks);
    } catch (...) {
        fs::current_path(before);
        throw;
    }
    fs::current_path(before);
    EXPECT_EQ(testing::count_streams(out("-clip.mp4"), "video"), 1);
}

} // namespace
} // namespace velmora::exporter
