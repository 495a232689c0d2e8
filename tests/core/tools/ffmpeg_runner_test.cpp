#include "core/tools/ffmpeg_runner.h"

#include "core/model/error.h"
#include "core/tools/probe.h"
#include "support/media.h"

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

namespace velmora::tools {
namespace {

namespace fs = std::filesystem;
using velmora::testing::ffmpeg_path;
using velmora::testing::ffprobe_path;
using velmora::testing::TempDir;

struct Report {
    double fraction;
    std::string message;
    bool operator==(const Report&) const = default;
};

std::vector<Report> parse(std::optional<double> duration, const std::vector<std::string>& lines) {
    std::vector<Report> out;
    ProgressParser p(duration, [&](double f, const std::string& m) { out.push_back({f, m}); });
    for (const auto& l : lines) {
        p.feed(l);
    }
    return out;
}

TEST(ProgressParser, Table) {
    const std::string long_line(200, 'x');
    const std::string longest_short(199, 'y');
    struct Case {
        const char* name;
        std::optional<double> duration;
        std::vector<std::string> lines;
        std::vector<Report> expected;
    } cases[] = {
        {"one percent steps",
         100.0,
         {"out_time_ms=5000000", "out_time_ms=5500000", "out_time_ms=6100000"},
         {{0.05, "ffmpeg\u2026"}, {0.061, "ffmpeg\u2026"}}},
        {"step compared in floating point",
         100.0,
         {"out_time_ms=5000000", "out_time_ms=6000000"},
         {{0.05, "ffmpeg\u2026"}}},
        {"messages carry the last fraction",
         100.0,
         {"  frame=10 ", "", "progress=continue", "out_time_ms=N/A", "out_time_ms=20000000",
          "speed=2x"},
         {{0.0, "frame=10"}, {0.2, "frame=10"}, {0.2, "speed=2x"}}},
        {"clamped and never lower",
         10.0,
         {"out_time_ms=-5", "out_time_ms=99000000", "out_time_ms=1000000"},
         {{0.0, "ffmpeg\u2026"}, {1.0, "ffmpeg\u2026"}}},
        {"long lines ignored", 100.0, {long_line, longest_short}, {{0.0, longest_short}}},
        {"no duration: times are messages",
         std::nullopt,
         {"out_time_ms=5000000", "bitrate=1k"},
         {{0.0, "out_time_ms=5000000"}, {0.0, "bitrate=1k"}}},
        {"zero duration", 0.0, {"out_time_ms=5000000"}, {{0.0, "out_time_ms=5000000"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.duration, c.lines), c.expected) << c.name;
    }
}

TEST(FfmpegRunner, ReportsRisingProgressAndExitCode) {
    TempDir dir;
    std::vector<double> fractions;
    const int code = run_ffmpeg_with_progress(
        ffmpeg_path(),
        {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=10:duration=3", "-c:v", "libx264",
         "-preset", "ultrafast", (dir / "out.mp4").string()},
        3.0, [&](double f, const std::string&) { fractions.push_back(f); });
    EXPECT_EQ(code, 0);
    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_GT(fractions.back(), 0.5);
    EXPECT_LE(fractions.back(), 1.0);

    const int bad = run_ffmpeg_with_progress(
        ffmpeg_path(), {"-i", (dir / "missing.mp4").string(), (dir / "x.mp4").string()},
        std::nullopt, {});
    EXPECT_NE(bad, 0);
}

TEST(FfmpegRunner, ThrowingCallbackLeavesNoChildBehind) {
    TempDir dir;
    EXPECT_TRUE(velmora::testing::child_pids().empty());
    EXPECT_THROW(run_ffmpeg_with_progress(
                     ffmpeg_path(),
                     {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=600", "-c:v",
                      "libx264", "-preset", "ultrafast", (dir / "long.mp4").string()},
                     600.0, [](double, const std::string&) { throw std::runtime_error("cancel"); }),
                 std::runtime_error);
    EXPECT_TRUE(velmora::testing::child_pids().empty());
}

TEST(HudCrop, FilterChainAndArguments) {
    EXPECT_EQ(detail::hud_crop_filter(12, 3),
              "crop=420:160:0:0,scale=iw*3:ih*3,fps=12,format=gray");
    EXPECT_EQ(detail::hud_crop_filter(10, 2),
              "crop=420:160:0:0,scale=iw*2:ih*2,fps=10,format=gray");
    EXPECT_EQ(detail::hud_crop_encode_args("in put.mkv", "o.mp4", 12, 3),
              (std::vector<std::string>{
                  "-i", "in put.mkv", "-vf", "crop=420:160:0:0,scale=iw*3:ih*3,fps=12,format=gray",
                  "-an", "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "o.mp4"}));
}

// The top-left 420x160 source pixels are black, everything else white: the crop must be
// all dark at any input resolution.
void check_crop(const std::string& size) {
    TempDir dir;
    const fs::path in = dir / "in.mp4";
    velmora::testing::run_ffmpeg({"-f", "lavfi", "-i",
                                  "color=white:size=" + size + ":rate=5:duration=1", "-vf",
                                  "drawbox=x=0:y=0:w=420:h=160:color=black:t=fill", "-c:v",
                                  "libx264", "-preset", "ultrafast", in.string()});
    const fs::path out = dir / "_hud_crop.mp4";
    std::vector<std::string> logs;
    std::vector<double> progress;
    build_hud_crop(
        ffmpeg_path(), ffprobe_path(), in, out, 4, 2,
        [&](const std::string& l) { logs.push_back(l); }, [&](double f) { progress.push_back(f); });
    EXPECT_EQ(logs, std::vector<std::string>{"HUD"});
    EXPECT_FALSE(progress.empty());
    const auto v = ffprobe_video_props(ffprobe_path(), out);
    EXPECT_EQ(v.w, 840);
    EXPECT_EQ(v.h, 320);
    EXPECT_DOUBLE_EQ(v.fps, 4.0);
    EXPECT_FALSE(ffprobe_has_audio(ffprobe_path(), out));
    cv::VideoCapture cap(out.string());
    cv::Mat frame;
    ASSERT_TRUE(cap.read(frame));
    cv::Scalar mean = cv::mean(frame);
    EXPECT_LT(mean[0], 40.0) << size;
}

TEST(HudCrop, TopLeftCornerAtAnyResolution) {
    check_crop("1920x1080");
    check_crop("3840x2160");
}

TEST(HudCrop, FailuresRaise) {
    TempDir dir;
    try {
        build_hud_crop(ffmpeg_path(), ffprobe_path(), dir / "missing.mp4", dir / "out.mp4", 12, 3,
                       {}, [](double) {});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "ffmpeg HUD-Crop fehlgeschlagen.");
    }
    EXPECT_THROW(build_hud_crop(ffmpeg_path(), std::nullopt, dir / "missing.mp4", dir / "out.mp4"),
                 ProcessError);
}

} // namespace
} // namespace velmora::tools
