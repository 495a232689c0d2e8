// Plain joins and crossfade highlights: the command lines as data, then real joins of clips
// cut from a tiny recording, in folders whose names carry a quote, blanks and umlauts.
#include "core/export/join.h"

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

TEST(CrossfadeGraph, WorkedExample) {
    const std::string expected =
        "[0:v]setpts=PTS-STARTPTS,format=yuv420p[v0];[0:a]asetpts=PTS-STARTPTS[a0];"
        "[1:v]setpts=PTS-STARTPTS,format=yuv420p[v1];[1:a]asetpts=PTS-STARTPTS[a1];"
        "[2:v]setpts=PTS-STARTPTS,format=yuv420p[v2];[2:a]asetpts=PTS-STARTPTS[a2];"
        "[v0][v1]xfade=transition=fade:duration=0.350:offset=11.650[v1x];"
        "[a0][a1]acrossfade=d=0.350[a1x];"
        "[v1x][v2]xfade=transition=fade:duration=0.350:offset=21.300[v2x];"
        "[a1x][a2]acrossfade=d=0.350[a2x];"
        "[v2x]format=yuv420p[vout]";
    EXPECT_EQ(detail::crossfade_graph({12.0, 10.0, 8.0}, 0.35), expected);
}

TEST(CrossfadeGraph, OffsetIsClampedAtZero) {
    EXPECT_NE(detail::crossfade_graph({5.0, 5.0}, 0.35)
                  .find("[v0][v1]xfade=transition=fade:duration=0.350:offset=4.650[v1x]"),
              std::string::npos);
    EXPECT_NE(detail::crossfade_graph({5.0, 5.0}, 6.0).find("duration=6.000:offset=0.000[v1x]"),
              std::string::npos);
}

TEST(CrossfadeGraph, FadesFitTheirNeighbours) {
    struct Case {
        std::vector<double> durations;
        double fade;
        std::vector<double> fades;
    } cases[] = {
        {{12.0, 10.0, 8.0}, 0.35, {0.35, 0.35}},
        {{7.1, 10.0, 10.0}, 8.0, {0.45 * 7.1, 4.5}}, // fades in and out of clip 2: 3.195 + 4.5
        {{1.0, 20.0, 1.0}, 2.0, {0.45, 0.45}},
        {{5.0, 5.0}, 0.0, {0.0}},
    };
    for (const auto& c : cases) {
        const auto fades = detail::clamped_fades(c.durations, c.fade);
        ASSERT_EQ(fades.size(), c.fades.size());
        for (std::size_t i = 0; i < fades.size(); ++i) {
            EXPECT_DOUBLE_EQ(fades[i], c.fades[i]) << c.fade << " at " << i;
        }
    }
    // Each fade gets its own length in the graph.
    EXPECT_NE(detail::crossfade_graph({7.1, 10.0, 10.0}, {3.195, 4.5})
                  .find("duration=3.195:offset=3.905[v1x];[a0][a1]acrossfade=d=3.195[a1x];"
                        "[v1x][v2]xfade=transition=fade:duration=4.500:offset=9.405[v2x]"),
              std::string::npos);
}

TEST(CrossfadeArgs, OrderOfTheCommandLine) {
    const std::vector<std::string> expected{"/ff/ffmpeg",
                                            "-y",
                                            "-i",
                                            "/r/a.mp4",
                                            "-i",
                                            "/r/b.mp4",
                                            "-filter_complex",
                                            detail::crossfade_graph({5.0, 4.0}, 0.35),
                                            "-map",
                                            "[vout]",
                                            "-map",
                                            "[a1x]",
                                            "-c:v",
                                            "libx264",
                                            "-preset",
                                            "veryfast",
                                            "-crf",
                                            "18",
                                            "-pix_fmt",
                                            "yuv420p",
                                            "-profile:v",
                                            "high",
                                            "-level",
                                            "4.2",
                                            "-c:a",
                                            "aac",
                                            "-b:a",
                                            "192k",
                                            "-movflags",
                                            "+faststart",
                                            "/r/out.mp4"};
    EXPECT_EQ(detail::crossfade_args("/ff/ffmpeg", {"/r/a.mp4", "/r/b.mp4"}, {5.0, 4.0},
                                     "/r/out.mp4", {0.35}),
              expected);
}

TEST(ConcatList, QuotesAreEscapedAndLineBreaksRefused) {
    const std::string nl =
#ifdef _WIN32
        "\r\n";
#else
        "\n";
#endif
    EXPECT_EQ(detail::concat_list_text({"/v/Tom's clips/a'b.mp4", "/v/Ä ö/ñ.mp4"}),
              "file '/v/Tom'\\''s clips/a'\\''b.mp4'" + nl + "file '/v/Ä ö/ñ.mp4'" + nl);
    // A line break would end the directive; the rest of the name would be read as a new one.
    EXPECT_THROW(detail::concat_list_text({"/v/a.mp4\nfile '/etc/passwd"}), Error);
    EXPECT_THROW(detail::concat_list_text({"/v/a\r.mp4"}), Error);
}

TEST(Joins, EmptyListIsRefused) {
    for (int which = 0; which < 2; ++which) {
        try {
            if (which == 0) {
                concat_clips("ffmpeg", {}, "/tmp/out.mp4");
            } else {
                build_highlights_crossfade("ffmpeg", "ffprobe", {}, "/tmp/out.mp4");
            }
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Keine Clips zum Zusammenfügen.");
        }
    }
}

class JoinMedia : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>("velmora-join");
        clip_dir_ = *dir_ / "Tom's clips ÄÖü ñ";
        fs::create_directories(clip_dir_);
        const fs::path rec = testing::make_test_video(
            *dir_ / "rec.mp4", {.seconds = 3.0, .audio_titles = {"Game", "Chat"}});
        for (int i = 0; i < 3; ++i) {
            const fs::path clip = clip_dir_ / ("m01_clip_00" + std::to_string(i + 1) + "_MY.mp4");
            cut_clip(testing::ffmpeg_path(), rec, 0.3 * i, 0.3 * i + 2.0, clip, "1",
                     std::vector<int>{0, 1});
            clips_.push_back(clip);
        }
        short_clip_ = clip_dir_ / "short.mp4";
        cut_clip(testing::ffmpeg_path(), rec, 1.0, 2.0, short_clip_, "1", std::vector<int>{0});
    }
    static void TearDownTestSuite() {
        clips_.clear();
        dir_.reset();
    }

    static fs::path out_dir(const std::string& name) {
        const fs::path d = *dir_ / name;
        fs::create_directories(d);
        return d;
    }

    static inline std::unique_ptr<TempDir> dir_;
    static inline fs::path clip_dir_;
    static inline std::vector<fs::path> clips_;
    static inline fs::path short_clip_;
};

TEST_F(JoinMedia, CrossfadeOfThreeClips) {
    const fs::path out = out_dir("Höhepunkte 'neu'") / "highlights.mp4";
    build_highlights_crossfade(testing::ffmpeg_path(), testing::ffprobe_path(), clips_, out, 0.5);
    double sum = 0.0;
    for (const auto& c : clips_) {
        sum += testing::container_duration(c);
    }
    EXPECT_NEAR(testing::container_duration(out), sum - 2 * 0.5, 0.1); // one frame at 10 fps
    EXPECT_EQ(testing::count_streams(out, "video"), 1);
    EXPECT_EQ(testing::count_streams(out, "audio"), 1);
    EXPECT_EQ(testing::decode_errors(out), "");
}

TEST_F(JoinMedia, PictureAndSoundStayTogetherForAnyFade) {
    // A 1 s clip between two of 2 s: no fade, a fade that fits, and one longer than a clip.
    const std::vector<fs::path> clips{clips_[0], short_clip_, clips_[1]};
    double sum = 0.0;
    for (const auto& c : clips) {
        sum += testing::container_duration(c);
    }
    const struct {
        double fade;
        double faded; // seconds the fades take off in all
        std::size_t warnings;
    } cases[] = {{0.0, 0.0, 0}, {0.3, 0.6, 0}, {5.0, 0.45 + 0.45, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fade);
        const fs::path out = out_dir("fade " + std::to_string(c.fade)) / "highlights.mp4";
        std::vector<std::string> log;
        build_highlights_crossfade(testing::ffmpeg_path(), testing::ffprobe_path(), clips, out,
                                   c.fade, [&](const std::string& l) { log.push_back(l); });
        const auto facts = testing::stream_facts(out);
        ASSERT_EQ(facts.size(), 2u);
        EXPECT_EQ(facts[1].type, "audio");
        EXPECT_NEAR(facts[1].duration, facts[0].duration, 0.1); // one frame at 10 fps
        EXPECT_NEAR(facts[0].duration, sum - c.faded, 0.15);    // fades end on frames
        EXPECT_EQ(log.size(), c.warnings);
        for (const auto& l : log) {
            EXPECT_EQ(l.rfind("WARN: ", 0), 0u) << l;
        }
        EXPECT_EQ(testing::decode_errors(out), "");
    }
}

TEST_F(JoinMedia, PlainJoinKeepsEveryClipAndLeavesNoList) {
    const fs::path folder = out_dir("Tom's Ergebnis ÄÖü ñ");
    const fs::path out = folder / "match cut.mp4";
    concat_clips(testing::ffmpeg_path(), clips_, out);
    double sum = 0.0;
    for (const auto& c : clips_) {
        sum += testing::container_duration(c);
    }
    EXPECT_NEAR(testing::container_duration(out), sum, 0.1);
    EXPECT_EQ(testing::count_streams(out, "video"), 1);
    EXPECT_EQ(testing::count_streams(out, "audio"), 1);
    EXPECT_EQ(testing::decode_errors(out), "");
    EXPECT_FALSE(fs::exists(folder / CONCAT_LIST_NAME));
}

TEST_F(JoinMedia, OneClipIsCopiedByBothJoins) {
    const fs::path folder = out_dir("single");
    const fs::path a = folder / "a.mp4";
    const fs::path b = folder / "b.mp4";
    concat_clips(testing::ffmpeg_path(), {clips_[0]}, a);
    build_highlights_crossfade(testing::ffmpeg_path(), testing::ffprobe_path(), {clips_[0]}, b);
    for (const auto& f : {a, b}) {
        EXPECT_NEAR(testing::container_duration(f), testing::container_duration(clips_[0]), 0.02);
        EXPECT_EQ(testing::count_streams(f, "audio"), 1);
    }
}

TEST_F(JoinMedia, FailedJoinsRaiseTheChildProcessErrorAndLeaveNoList) {
    const fs::path folder = out_dir("kaputt");
    const fs::path corrupt = folder / "corrupt.mp4";
    std::ofstream(corrupt, std::ios::binary) << std::string(4096, '\x33');
    const fs::path missing = folder / "fehlt.mp4";
    for (const auto& bad : {missing, corrupt}) {
        SCOPED_TRACE(bad.string());
        EXPECT_THROW(concat_clips(testing::ffmpeg_path(), {bad, clips_[0]}, folder / "out.mp4"),
                     ProcessError);
        EXPECT_FALSE(fs::exists(folder / CONCAT_LIST_NAME));
        // Later in the list, ffmpeg itself ends with status 0 and a join without that clip.
        try {
            concat_clips(testing::ffmpeg_path(), {clips_[0], bad}, folder / "out.mp4");
            ADD_FAILURE() << "an incomplete join passed as a success";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(bad.filename().string()), std::string::npos);
        }
        EXPECT_FALSE(fs::exists(folder / CONCAT_LIST_NAME));
        EXPECT_THROW(build_highlights_crossfade(testing::ffmpeg_path(), testing::ffprobe_path(),
                                                {clips_[0], bad}, folder / "hl.mp4"),
                     ProcessError);
    }
    EXPECT_THROW(
        concat_clips(testing::ffmpeg_path(), {clips_[0], folder / "a\nb.mp4"}, folder / "out.mp4"),
        Error);
    EXPECT_FALSE(fs::exists(folder / CONCAT_LIST_NAME));
}

TEST_F(JoinMedia, CrossfadeOverAClipWithoutAudioFails) {
    const fs::path folder = out_dir("stumm");
    const fs::path silent =
        testing::make_test_video(folder / "stumm.mp4", {.seconds = 1.0, .audio_titles = {}});
    try {
        build_highlights_crossfade(testing::ffmpeg_path(), testing::ffprobe_path(),
                                   {clips_[0], silent}, folder / "hl.mp4");
        ADD_FAILURE() << "no error";
    } catch (const ProcessError& e) {
        EXPECT_NE(e.exit_status(), 0);
        EXPECT_NE(e.command().find("acrossfade"), std::string::npos);
    }
}

} // namespace
} // namespace velmora::exporter
