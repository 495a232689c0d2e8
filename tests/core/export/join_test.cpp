// Plain joins and crossfade highlights: the command lines as data, then real joins of clips
// cut from a tiny recording, in folders whose names carry a quote, blanks and umlauts.
#include "core/export/join.h"
#include "core/model/events.h"
#include "core/tools/media_input.h"

#include "core/export/arg_text.h"
#include "core/export/clip_cut.h"
#include "core/export/crossfade.h"
#include "core/model/error.h"
#include "core/tools/process.h"
#include "media_checks.h"
#include "support/media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>

namespace velmora::exporter {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(Crossfade, FadesFitTheirNeighboursAndEndOnFrames) {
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
        const auto fades = clamped_fades(c.durations, c.fade);
        ASSERT_EQ(fades.size(), c.fades.size());
        for (std::size_t i = 0; i < fades.size(); ++i) {
            EXPECT_DOUBLE_EQ(fades[i], c.fades[i]) << c.fade << " at " << i;
        }
    }
    // Whole frames, at least one; half a frame rounds down so that both fades fit a clip.
    EXPECT_EQ(detail::frame_fades({0.35, 0.45, 0.01, 0.36}, 10.0),
              (std::vector<double>{0.3, 0.4, 0.1, 0.4}));
}

TEST(Crossfade, CutsAtTheKeyFramesNearestTheFades) {
    using detail::ClipVideo;
    const ClipVideo a{5.0, 10.0, 10240, false, {0.0, 0.5, 4.3}};
    const ClipVideo b{4.0, 10.0, 10240, false, {0.0, 0.5, 2.0, 3.3}};
    const ClipVideo c{3.0, 10.0, 10240, false, {0.0, 0.5, 2.3}};
    const auto cuts = detail::plan_cuts({a, b, c}, {0.5, 0.5});
    ASSERT_TRUE(cuts);
    const std::vector<std::pair<double, double>> expected{{0.0, 4.3}, {0.5, 3.3}, {0.5, 3.0}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ((*cuts)[i].in, expected[i].first) << i;
        EXPECT_DOUBLE_EQ((*cuts)[i].out, expected[i].second) << i;
    }
    // No key frame after the fade in, or none between it and the fade out: no exact cut.
    EXPECT_FALSE(detail::plan_cuts({a, ClipVideo{4.0, 10.0, 10240, false, {0.0}}}, {0.5}));
    EXPECT_FALSE(
        detail::plan_cuts({a, ClipVideo{4.0, 10.0, 10240, false, {0.0, 3.8}}, c}, {0.5, 0.5}));
    // A clip whose fades take all of it has an empty body, which is fine.
    EXPECT_TRUE(
        detail::plan_cuts({a, ClipVideo{1.0, 10.0, 10240, false, {0.0, 0.5}}, c}, {0.5, 0.5}));
    // Key frames asked of a clip: after its fade in, before its fade out with room to spare.
    const struct {
        double duration, fade, in, out;
    } keys[] = {{10.0, 0.35, 0.35, 9.4}, {1.0, 0.45, 0.45, 0.5}};
    for (const auto& k : keys) {
        const auto kf = crossfade_key_frames(k.duration, k.fade);
        ASSERT_EQ(kf.size(), 2u);
        EXPECT_NEAR(kf[0], k.in, 1e-9);
        EXPECT_NEAR(kf[1], k.out, 1e-9);
    }
}

// The plan of a join as data: fades, cuts, overlaps and length, or the encode that clips
// without usable key frames need first.
TEST(Crossfade, PlanOfAJoin) {
    using detail::ClipVideo;
    const ClipVideo a{5.0, 10.0, 10240, false, {0.0, 0.5, 4.3}};
    const ClipVideo b{4.0, 10.0, 10240, false, {0.0, 0.5, 2.0, 3.3}};
    const ClipVideo b_frames{4.0, 10.0, 10240, true, {0.0, 0.5, 2.0, 3.3}};
    const ClipVideo no_keys{4.0, 10.0, 10240, false, {0.0}};

    const auto plan = detail::plan_join({a, b}, 0.5);
    EXPECT_FALSE(plan.encode_clips);
    EXPECT_FALSE(plan.end_to_end);
    EXPECT_EQ(plan.fades, std::vector<double>{0.5});
    EXPECT_TRUE(plan.warnings.empty());
    EXPECT_DOUBLE_EQ(plan.length, 8.5);
    ASSERT_EQ(plan.cuts.size(), 2U);
    EXPECT_DOUBLE_EQ(plan.cuts[0].out, 4.3);
    EXPECT_DOUBLE_EQ(plan.cuts[1].in, 0.5);
    ASSERT_EQ(plan.overlaps.size(), 1U);
    const detail::Overlap& o = plan.overlaps[0];
    EXPECT_DOUBLE_EQ(o.from, 4.3);
    EXPECT_NEAR(o.tail, 0.7, 1e-12);
    EXPECT_EQ(o.head_frames, 5);
    EXPECT_NEAR(o.length, 0.7, 1e-12); // the tail and the head, less the fade they share
    EXPECT_EQ(o.timescale, 10240);

    // B-frames or no key frame where a fade ends: every clip is encoded once, and the cuts
    // are planned again from the encoded clips at the same fades.
    for (const auto& second : {b_frames, no_keys}) {
        auto encode = detail::plan_join({a, second}, 0.5);
        EXPECT_TRUE(encode.encode_clips);
        EXPECT_TRUE(encode.cuts.empty());
        EXPECT_DOUBLE_EQ(encode.widest_fade, 0.5);
        EXPECT_FALSE(detail::plan_cuts_again(encode, {a, second}));
        ASSERT_TRUE(detail::plan_cuts_again(encode, {a, b}));
        EXPECT_EQ(encode.overlaps.size(), 1U);
        EXPECT_DOUBLE_EQ(encode.length, 8.5);
    }

    // A fade longer than its clips allow is shortened, with a line that says so; one too
    // short to write joins the clips end to end, whole.
    const ClipVideo short_clip{1.0, 10.0, 10240, false, {0.0, 0.4, 0.5}};
    const auto shortened = detail::plan_join({a, short_clip}, 2.0);
    EXPECT_EQ(shortened.fades, std::vector<double>{0.4}); // 0.45 s in whole frames
    EXPECT_EQ(shortened.warnings.size(), 1U);
    for (double fade : {0.0, 0.0005}) {
        const auto joined = detail::plan_join({a, b_frames}, fade);
        EXPECT_TRUE(joined.end_to_end);
        EXPECT_FALSE(joined.encode_clips);
        EXPECT_EQ(joined.fades, std::vector<double>{0.0});
        EXPECT_TRUE(joined.overlaps.empty());
        EXPECT_DOUBLE_EQ(joined.length, 9.0);
        EXPECT_DOUBLE_EQ(joined.cuts[1].out, 4.0);
    }
}

TEST(Crossfade, ListAndSoundGraph) {
    const std::string nl = tools::concat_list_line(""); // the platform's line ending
    const std::vector<detail::Cut> cuts{{0.0, 4.3}, {0.5, 0.5}, {1.0 / 3.0, 3.0}};
    EXPECT_EQ(detail::crossfade_list_text({"/c/a.mp4", "/c/b.mp4", "/c/c'.mp4"}, {5.0, 1.0, 3.0},
                                          {"/c/p1.mp4", "/c/p2.mp4"}, cuts),
              "file '/c/a.mp4'" + nl + "outpoint 4.299999" + nl + "file '/c/p1.mp4'" + nl +
                  "file '/c/p2.mp4'" + nl + "file '/c/c'\\''.mp4'" + nl + "inpoint 0.333333" + nl);
    // End to end: whole clips, no points.
    EXPECT_EQ(detail::crossfade_list_text({"/c/a.mp4", "/c/b.mp4"}, {5.0, 1.0}, {},
                                          {{0.0, 5.0}, {0.0, 1.0}}),
              "file '/c/a.mp4'" + nl + "file '/c/b.mp4'" + nl);
    // Each clip's sound as long as its picture, then faded or joined.
    const std::string trimmed = "[0:a]asetpts=PTS-STARTPTS,apad,atrim=duration=5.000000[a0];"
                                "[1:a]asetpts=PTS-STARTPTS,apad,atrim=duration=4.000000[a1];"
                                "[2:a]asetpts=PTS-STARTPTS,apad,atrim=duration=2.500000[a2];";
    EXPECT_EQ(detail::audio_graph({5.0, 4.0, 2.5}, {0.5, 0.3}),
              trimmed + "[a0][a1]acrossfade=d=0.500000[x1];[x1][a2]acrossfade=d=0.300000[aout]");
    EXPECT_EQ(detail::audio_graph({5.0, 4.0, 2.5}, {0.0, 0.0}),
              trimmed + "[a0][a1][a2]concat=n=3:v=0:a=1[aout]");
}

TEST(ConcatList, QuotesAreEscapedAndLineBreaksRefused) {
    const std::string nl = tools::concat_list_line(""); // the platform's line ending
    EXPECT_EQ(detail::concat_list_text({"/v/Tom's clips/a'b.mp4", "/v/Ä ö/ñ.mp4"}),
              "file '/v/Tom'\\''s clips/a'\\''b.mp4'" + nl + "file '/v/Ä ö/ñ.mp4'" + nl);
    // A line break would end the directive; the rest of the name would be read as a new one.
    EXPECT_THROW(detail::concat_list_text({"/v/a.mp4\nfile '/etc/passwd"}), Error);
    EXPECT_THROW(detail::concat_list_text({"/v/a\r.mp4"}), Error);
}

TEST(ConcatList, JoinedByStreamCopyWithTheIndexInFront) {
    EXPECT_EQ(detail::concat_args("/ff/ffmpeg", "/run/_concat_list.txt", "/run/highlights.mp4"),
              (std::vector<std::string>{"/ff/ffmpeg", "-y", "-f", "concat", "-safe", "0", "-i",
                                        "/run/_concat_list.txt", "-c", "copy", "-movflags",
                                        "+faststart", "/run/highlights.mp4"}));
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

// The join as one ffmpeg graph over all clips at once: the same picture, but its memory grows
// with the number of clips.
void one_graph_join(const std::vector<fs::path>& clips, const std::vector<double>& durations,
                    double fade, const fs::path& out) {
    std::vector<std::string> args{testing::ffmpeg_path().string(), "-v", "error", "-y"};
    std::string graph;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        args.insert(args.end(), {"-i", clips[i].string()});
        graph += "[" + std::to_string(i) + ":v]setpts=PTS-STARTPTS[v" + std::to_string(i) + "];";
    }
    std::string prev = "v0";
    double offset = 0.0;
    for (std::size_t i = 1; i < clips.size(); ++i) {
        offset += durations[i - 1] - fade;
        graph += "[" + prev + "][v" + std::to_string(i) +
                 "]xfade=transition=fade:duration=" + model::dec(fade, 3) +
                 ":offset=" + model::dec(offset, 3) + "[x" + std::to_string(i) + "];";
        prev = "x" + std::to_string(i);
    }
    graph += "[" + prev + "]format=yuv420p[out]";
    args.insert(args.end(), {"-filter_complex", graph, "-map", "[out]", "-c:v", "libx264", "-crf",
                             "18", out.string()});
    tools::run_checked(args);
}

double mean_difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    if (a.empty() || a.size() != b.size()) {
        return 255.0;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(int(a[i]) - int(b[i]));
    }
    return sum / static_cast<double>(a.size());
}

TEST_F(JoinMedia, ClipsCutForCrossfadesAreCopiedWithTheSamePictureAsOneGraph) {
    // Cut as the job cuts goal clips: key frames where the fades begin and end.
    const double fade = 0.5;
    std::vector<fs::path> keyed;
    std::vector<double> durations;
    std::vector<detail::ClipVideo> videos;
    for (int i = 0; i < 3; ++i) {
        keyed.push_back(out_dir("keyed") / ("clip" + std::to_string(i) + ".mp4"));
        cut_clip(testing::ffmpeg_path(), *dir_ / "rec.mp4", 0.4 * i, 0.4 * i + 2.0 - 0.3 * (i == 1),
                 keyed.back(), "1", std::vector<int>{0, 1},
                 crossfade_key_frames(2.0 - 0.3 * (i == 1), fade));
        videos.push_back(detail::probe_clip_video(testing::ffprobe_path(), keyed.back()));
        durations.push_back(videos.back().duration);
        EXPECT_FALSE(videos.back().has_b_frames);
    }
    // Every body can be copied: no clip needs an encode of its own.
    ASSERT_TRUE(detail::plan_cuts(videos, {fade, fade}));

    const fs::path folder = out_dir("keyed out");
    const fs::path out = folder / "highlights.mp4";
    build_highlights_crossfade(testing::ffmpeg_path(), testing::ffprobe_path(), keyed, out, fade);
    const fs::path reference = folder / "reference.mp4";
    one_graph_join(keyed, durations, fade, reference);

    const auto facts = testing::stream_facts(out);
    ASSERT_EQ(facts.size(), 2u);
    const double expected = durations[0] + durations[1] + durations[2] - 2 * fade;
    EXPECT_NEAR(facts[0].duration, expected, 0.1);
    EXPECT_NEAR(facts[1].duration, facts[0].duration, 0.1); // within one frame at 10 fps
    EXPECT_EQ(testing::video_frame_times(out), testing::video_frame_times(reference));
    EXPECT_EQ(testing::decode_errors(out), "");
    // The middle of each crossfade, and the middle of a copied body, as the one graph has them.
    const double first = durations[0] - fade;
    const double second = first + durations[1] - fade;
    for (double t : {first + fade / 2, second + fade / 2, first + fade + 0.3}) {
        EXPECT_LT(mean_difference(testing::grey_frame(out, t + 0.02),
                                  testing::grey_frame(reference, t + 0.02)),
                  2.0)
            << t;
    }
    // Only the result is left beside it.
    for (const auto& e : fs::directory_iterator(folder)) {
        EXPECT_TRUE(e.path() == out || e.path() == reference) << e.path();
    }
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

TEST_F(JoinMedia, EveryJoinReportsRisingProgressToTheEnd) {
    const fs::path folder = out_dir("progress");
    std::vector<fs::path> keyed;
    for (int i = 0; i < 3; ++i) {
        keyed.push_back(folder / ("keyed" + std::to_string(i) + ".mp4"));
        cut_clip(testing::ffmpeg_path(), *dir_ / "rec.mp4", 0.3 * i, 0.3 * i + 2.0, keyed.back(),
                 "1", std::vector<int>{0, 1}, crossfade_key_frames(2.0, 0.5));
    }
    const fs::path out = folder / "out.mp4";
    testing::expect_steady_progress({
        {"plain join",
         [&](const ProgressFn& p) { concat_clips(testing::ffmpeg_path(), clips_, out, p, 6.0); },
         1},
        {"one clip copied",
         [&](const ProgressFn& p) {
             concat_clips(testing::ffmpeg_path(), {clips_[0]}, out, p, 2.0);
         },
         1},
        {"crossfade of clips cut for it",
         [&](const ProgressFn& p) {
             build_highlights_crossfade(testing::ffmpeg_path(), testing::ffprobe_path(), keyed, out,
                                        0.5, {}, p);
         },
         5},
        {"crossfade of clips encoded first",
         [&](const ProgressFn& p) {
             build_highlights_crossfade(testing::ffmpeg_path(), testing::ffprobe_path(), clips_,
                                        out, 0.5, {}, p);
         },
         8},
        {"clips end to end",
         [&](const ProgressFn& p) {
             build_highlights_crossfade(testing::ffmpeg_path(), testing::ffprobe_path(), clips_,
                                        out, 0.0, {}, p);
         },
         3},
    });
    // The fraction is ffmpeg's output time against the length given: told twice the real
    // length, the join is half done when ffmpeg has written everything.
    std::vector<double> seen;
    concat_clips(
        testing::ffmpeg_path(), clips_, out, [&](double f) { seen.push_back(f); }, 12.0);
    EXPECT_EQ(testing::progress_faults(seen, 2), "");
    EXPECT_NEAR(seen[seen.size() - 2], 0.5, 0.05);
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

// What the cut gives a recording without sound: its silent track carries both joins through, as
// long as the picture.
TEST_F(JoinMedia, ClipsOfARecordingWithoutSoundJoinBothWays) {
    const fs::path folder = out_dir("ohne Ton");
    const fs::path rec =
        testing::make_test_video(folder / "stumm.mp4", {.seconds = 3.0, .audio_titles = {}});
    std::vector<fs::path> clips;
    for (int i = 0; i < 2; ++i) {
        clips.push_back(folder / ("clip" + std::to_string(i) + ".mp4"));
        cut_clip(testing::ffmpeg_path(), rec, 0.5 * i, 0.5 * i + 2.0, clips.back(), "1",
                 std::vector<int>{}, crossfade_key_frames(2.0, 0.5));
    }
    const fs::path faded = folder / "highlights.mp4";
    const fs::path plain = folder / "match.mp4";
    build_highlights_crossfade(testing::ffmpeg_path(), testing::ffprobe_path(), clips, faded, 0.5);
    concat_clips(testing::ffmpeg_path(), clips, plain);
    for (const auto& [out, length] : {std::pair{faded, 3.5}, std::pair{plain, 4.0}}) {
        SCOPED_TRACE(out.filename().string());
        const auto streams = testing::stream_facts(out);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_NEAR(streams[0].duration, length, 0.11);
        EXPECT_EQ(streams[1].type, "audio");
        EXPECT_NEAR(streams[1].duration, streams[0].duration, 0.11);
        EXPECT_EQ(testing::decode_errors(out), "");
    }
}

} // namespace
} // namespace velmora::exporter
