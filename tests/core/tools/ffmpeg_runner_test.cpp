/*
 * Checks the ffmpeg and ffprobe helpers from their argument lists up to real runs on small
 * generated videos. Progress lines go through a parser on their own first, then through whole
 * encodes whose callbacks collect fractions, log lines or throw. The HUD crop is tested as a
 * filter string, as a full command line, and by the grey pixels that command writes to standard
 * output. The failure tests follow ffmpeg's own message into the returned reason and into the
 * exception text. Files live in a temporary folder per test or helper call, and one test also
 * changes the process's working folder and puts it back.
 */
#include "core/model/hud_rect.h"
#include "core/tools/ffmpeg_runner.h"

#include "core/model/error.h"
#include "core/tools/probe.h"
#include "support/media.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <sstream>
#include <stdexcept>

namespace velmora::tools {
namespace {

namespace fs = std::filesystem;
using velmora::testing::ffmpeg_path;
using velmora::testing::ffprobe_path;
using velmora::testing::TempDir;

struct Report {
    double fraction;
    std::string message;
    // Fractions are compared exactly, so the expected values in the table must be the very doubles
    // the parser computes, such as 0.061 for 6.1 s of 100 s.
    bool operator==(const Report&) const = default;
};

// Feeds the lines in order to one parser, because its state carries over: the last fraction and
// the last message shape later reports. The callback writes to a local vector by reference, which
// is fine as the parser ends with this function.
std::vector<Report> parse(std::optional<double> duration, const std::vector<std::string>& lines) {
    std::vector<Report> out;
    ProgressParser p(duration, [&](double f, const std::string& m) { out.push_back({f, m}); });
    for (const auto& l : lines) {
        p.feed(l);
    }
    return out;
}

// Despite its key, out_time_ms counts microseconds: 5000000 is 5 s, or 0.05 of 100 s. A time is
// reported once it lies at least 0.01 above the last one, so 0.055 is dropped and 0.061 passes. In
// doubles 0.06 - 0.05 comes out just under 0.01, which is why the second case has one report. A
// line of 200 characters is ignored, one of 199 is kept. With no duration, or a zero one, time
// lines become plain messages at 0.0.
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
    // The case name is printed on failure, since the two vectors alone do not tell which row
    // broke.
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.duration, c.lines), c.expected) << c.name;
    }
}

TEST(FfmpegRunner, ReportsRisingProgressAndExitCode) {
    TempDir dir;
    std::vector<double> fractions;
    // The source is 3 s long and the duration passed is 3.0, so the fractions run against the true
    // length. The argument list starts after the program name, which is passed apart.
    const int code = run_ffmpeg_with_progress(
        ffmpeg_path(),
        {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=10:duration=3", "-c:v", "libx264",
         "-preset", "ultrafast", (dir / "out.mp4").string()},
        3.0, [&](double f, const std::string&) { fractions.push_back(f); });
    EXPECT_EQ(code, 0);
    // Fatal on purpose: back() on an empty vector below would be undefined.
    ASSERT_FALSE(fractions.empty());
    // Equal neighbours are allowed here, because a message line repeats the last fraction.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_GT(fractions.back(), 0.5);
    EXPECT_LE(fractions.back(), 1.0);

    // An input that does not exist must come back as an exit code, not an exception. The empty
    // callback and absent duration show that both are optional.
    const int bad = run_ffmpeg_with_progress(
        ffmpeg_path(), {"-i", (dir / "missing.mp4").string(), (dir / "x.mp4").string()},
        std::nullopt, {});
    EXPECT_NE(bad, 0);
}

TEST(FfmpegRunner, ThrowingCallbackLeavesNoChildBehind) {
    TempDir dir;
    // The starting point has to be empty, or the same check at the end could fail for a child that
    // this run never started.
    EXPECT_TRUE(velmora::testing::child_pids().empty());
    // Ten minutes of video at 25 fps is 15000 frames, long enough for ffmpeg to be still encoding
    // when the first report throws. The exception must reach the caller with its own type, and the
    // child must be ended and reaped on the way out.
    EXPECT_THROW(run_ffmpeg_with_progress(
                     ffmpeg_path(),
                     {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=600", "-c:v",
                      "libx264", "-preset", "ultrafast", (dir / "long.mp4").string()},
                     600.0, [](double, const std::string&) { throw std::runtime_error("cancel"); }),
                 std::runtime_error);
    EXPECT_TRUE(velmora::testing::child_pids().empty());
}

TEST(HudCrop, FilterChainAndArguments) {
    // At the default height the enlargement is a plain multiple of the crop, and fps comes before
    // scale so that dropped frames are not enlarged.
    EXPECT_EQ(detail::hud_crop_filter(12, 3),
              "crop=420:160:0:0,fps=12,scale=iw*3:ih*3,format=gray");
    EXPECT_EQ(detail::hud_crop_filter(10, 2),
              "crop=420:160:0:0,fps=10,scale=iw*2:ih*2,format=gray");
    // Other heights: the corner at the recording's scale, brought to the 1080p crop's size.
    EXPECT_EQ(detail::hud_crop_filter(12, 3, 720),
              "crop=280:107:0:0,fps=12,scale=1260:480,format=gray");
    EXPECT_EQ(detail::hud_crop_filter(12, 3, 1440),
              "crop=560:213:0:0,fps=12,scale=1260:480,format=gray");
    // Here the corner is already 840x320, the size that scale 2 asks for, and the scale step stays
    // in the chain all the same.
    EXPECT_EQ(detail::hud_crop_filter(12, 2, 2160),
              "crop=840:320:0:0,fps=12,scale=840:320,format=gray");
}

// The one-pass decode: raw grey frames on standard output, a kept crop as a second output,
// the filters on one thread, the loop filter skipped unless asked for, and the faster and the
// hardware decode only when asked (frames nothing refers to only when at most every second
// frame is analysed).
TEST(HudCrop, PassArguments) {
    const std::vector<std::string> head{"ffmpeg", "-y", "-nostats", "-filter_threads", "1"};
    // Element 3 is the filter chain, which the kept-crop check below reuses by that index. The
    // chain's 12 fps and factor 3 are the defaults of HudCropPass, as the cases do not set them.
    const std::vector<std::string> tail{
        "-i",   "/v/in.mkv", "-vf",      "crop=420:160:0:0,fps=12,scale=iw*3:ih*3,format=gray",
        "-an",  "-f",        "rawvideo", "-pix_fmt",
        "gray", "pipe:1"};
    // The decode options go between head and tail, ahead of "-i", because ffmpeg applies an option
    // to the file named next. After "-i" they would no longer address the input's decoder.
    const auto with = [&](std::vector<std::string> decode) {
        std::vector<std::string> a = head;
        a.insert(a.end(), decode.begin(), decode.end());
        a.insert(a.end(), tail.begin(), tail.end());
        return a;
    };
    const std::vector<std::string> loop{"-skip_loop_filter", "all"};
    const std::vector<std::string> noref{"-skip_frame", "noref"};
    const std::vector<std::string> both{"-skip_loop_filter", "all", "-skip_frame", "noref"};
    const std::vector<std::string> hw{"-hwaccel", "auto", "-skip_loop_filter", "all"};
    const std::vector<std::string> hw_both{"-hwaccel", "auto",        "-skip_loop_filter",
                                           "all",      "-skip_frame", "noref"};
    // The decode column follows from the flags and the frame rate. With 12 analysed frames a
    // second, fast adds "-skip_frame noref" from 24 fps up (24 = 2 * 12): 24.0 and 30.0 get it,
    // 23.976 does not. A rate of 0.0 does not get it either. Asking for the loop filter removes
    // just its own option, so fast at 30 fps with the filter on leaves noref alone.
    const struct {
        bool loop_filter;
        bool fast;
        bool hwaccel;
        double recording_fps;
        std::vector<std::string> decode;
    } cases[] = {{false, false, false, 60.0, loop},  {true, false, false, 60.0, {}},
                 {false, true, false, 24.0, both},   {false, true, false, 30.0, both},
                 {false, true, false, 23.976, loop}, {false, true, false, 0.0, loop},
                 {true, true, false, 30.0, noref},   {false, false, true, 60.0, hw},
                 {false, true, true, 60.0, hw_both}};
    for (const auto& c : cases) {
        HudCropPass pass;
        pass.loop_filter = c.loop_filter;
        pass.fast = c.fast;
        pass.hwaccel = c.hwaccel;
        pass.recording_fps = c.recording_fps;
        EXPECT_EQ(hud_crop_pipe_argv("ffmpeg", "/v/in.mkv", pass), with(c.decode))
            << c.loop_filter << " " << c.fast << " " << c.hwaccel << " " << c.recording_fps;
    }
    // A pass with nothing set but the kept crop must decode like the first case.
    HudCropPass kept;
    kept.keep_crop = "/r/_hud_crop.mp4";
    auto expected = with(loop);
    // The second output repeats "-vf" and "-an" because ffmpeg's output options hold for one
    // output file and do not carry over to the next. With libx264, "-qp 0" is lossless, so the
    // kept file has the pixels that were analysed.
    expected.insert(expected.end(), {"-vf", tail[3], "-an", "-c:v", "libx264", "-preset",
                                     "ultrafast", "-qp", "0", "/r/_hud_crop.mp4"});
    EXPECT_EQ(hud_crop_pipe_argv("ffmpeg", "/v/in.mkv", kept), expected);
}

// The frames the crop command hands to the encoder, one "stream, dts, pts, duration, size,
// md5" line each.
std::string frame_md5s(std::vector<std::string> decode_and_filter) {
    // The caller gives only the middle of the command: the program goes in front, the framemd5
    // output behind. The inserted "-v error" keeps the log quiet.
    decode_and_filter.insert(decode_and_filter.begin(), {ffmpeg_path().string(), "-v", "error"});
    decode_and_filter.insert(decode_and_filter.end(), {"-an", "-f", "framemd5", "-"});
    std::string lines;
    std::istringstream out(run_capture_checked(decode_and_filter).output);
    for (std::string line; std::getline(out, line);) {
        // Lines starting with '#' are the framemd5 header. Without them one line stands for one
        // frame, so the lines can be counted as well as compared.
        if (!line.empty() && line[0] != '#') {
            lines += line + "\n";
        }
    }
    return lines;
}

TEST(HudCrop, SameFramesAsScalingBeforeFps) {
    // Enlarging before fps dropped the frames cost more for the same result; the command
    // as run, decoding options included, must still give the frames of that older chain.
    TempDir dir;
    // The rates include some that 12 and 10 do not divide evenly, such as 25 to 12, where the
    // choice of the frames to keep is less obvious than in 60 to 12.
    for (const int source_fps : {25, 30, 50, 60}) {
        const fs::path in = dir / ("in" + std::to_string(source_fps) + ".mp4");
        // 480x270 is large enough to hold the 420x160 crop that a pass without a recording height
        // cuts out.
        velmora::testing::make_test_video(in, {.seconds = 2.0,
                                               .width = 480,
                                               .height = 270,
                                               .fps = source_fps,
                                               .audio_titles = {"Game"}});
        for (const auto& [analysis_fps, scale] : {std::pair{12, 3}, std::pair{10, 2}}) {
            SCOPED_TRACE(std::to_string(source_fps) + " fps to " + std::to_string(analysis_fps));
            HudCropPass pass;
            pass.analysis_fps = analysis_fps;
            pass.scale = scale;
            pass.loop_filter = true; // the filters' order is the claim, not the decoder's
            auto args = hud_crop_pipe_argv(ffmpeg_path(), in, pass);
            // Cuts all that follows the filter chain, the raw output and its pipe, since
            // frame_md5s adds an output of its own. The + 2 steps over "-vf" and its value, so the
            // command has to contain "-vf".
            args.erase(std::find(args.begin(), args.end(), "-vf") + 2, args.end());
            // The program name goes too, as frame_md5s puts it in front again.
            args.erase(args.begin());
            const std::string old_chain = "crop=420:160:0:0,scale=iw*" + std::to_string(scale) +
                                          ":ih*" + std::to_string(scale) +
                                          ",fps=" + std::to_string(analysis_fps) + ",format=gray";
            const std::string expected = frame_md5s({"-i", in.string(), "-vf", old_chain});
            // Two seconds give 24 frames at 12 fps and 20 at 10. Without this count two empty
            // outputs would pass as equal.
            EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 2 * analysis_fps);
            EXPECT_EQ(frame_md5s(args), expected);
        }
    }
}

// Restores the working folder when a test that changed it ends.
class WorkingFolder {
public:
    // The old folder is read in the initializer, before the body changes it. The working folder
    // belongs to the whole process, so code on other threads sees the change too.
    explicit WorkingFolder(const fs::path& to) : previous_(fs::current_path()) {
        fs::current_path(to);
    }
    ~WorkingFolder() { fs::current_path(previous_); }
    // A copy would restore the folder a second time, at a moment of its own.
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path previous_;
};

TEST(RelativeNames, ProbesAndHudCropTakeThemAsFiles) {
    // Passed as typed, ffmpeg would read these as a protocol or an option.
    TempDir dir;
    // Declared after dir and so destroyed before it: the process has left the temporary folder by
    // the time dir's destructor runs.
    const WorkingFolder here(dir.path());
    for (const std::string name : {"a:b.mp4", "-dash.mp4", "pipe:0.mp4"}) {
        SCOPED_TRACE(name);
        velmora::testing::make_test_video(
            dir / name, {.seconds = 1.0, .width = 640, .height = 360, .audio_titles = {"Game"}});
        const fs::path rel(name);
        const auto args = detail::duration_args(ffprobe_path(), rel);
        // The relative name has become an absolute path. That starts with a slash, so neither a
        // dash nor a "pipe:" prefix leads it any more.
        EXPECT_EQ(args.back(), (dir / name).string());

        ASSERT_TRUE(ffprobe_duration_seconds(ffprobe_path(), rel));
        EXPECT_NEAR(ffprobe_stream_duration(ffprobe_path(), rel), 1.0, 0.1);
        EXPECT_EQ(ffprobe_video_props(ffprobe_path(), rel).w, 640);
        EXPECT_EQ(ffprobe_list_audio_streams(ffprobe_path(), rel).size(), 1u);

        HudCropPass pass;
        pass.analysis_fps = 4;
        pass.scale = 1;
        pass.recording_height = 360;
        // The kept crop's name is made awkward as well, with a leading dash and a colon, and being
        // relative it must land in the working folder.
        pass.keep_crop = "-hud:" + name;
        const auto frames = run_capture_checked(hud_crop_pipe_argv(ffmpeg_path(), rel, pass));
        // One byte per grey pixel: 4 frames of 420x160 are 268800 bytes. The source corner is only
        // 140x53 at this height and is enlarged to that size.
        EXPECT_EQ(frames.output.size(), 4u * pass.frame_width() * pass.frame_height());
        EXPECT_EQ(ffprobe_video_props(ffprobe_path(), dir / ("-hud:" + name)).w, 420);
    }
}

// The corner at the recording's scale is black with a white square in its lower right
// quarter, everything else white: the crop must show exactly that corner at any size.
void check_crop(int width, int height) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    TempDir dir;
    const fs::path in = dir / "in.mp4";
    const auto corner = velmora::model::hud_source_rect(height);
    // The second box is drawn over the first, so their order in the chain matters. For a 420x160
    // corner the mark starts at 262,100 and is 105x40; doubled by the pass, it covers about 524 to
    // 734 across and 200 to 280 down.
    const std::string box = "drawbox=x=0:y=0:w=" + std::to_string(corner.w) +
                            ":h=" + std::to_string(corner.h) + ":color=black:t=fill";
    const std::string mark = "drawbox=x=" + std::to_string(corner.w * 5 / 8) +
                             ":y=" + std::to_string(corner.h * 5 / 8) +
                             ":w=" + std::to_string(corner.w / 4) +
                             ":h=" + std::to_string(corner.h / 4) + ":color=white:t=fill";
    velmora::testing::run_ffmpeg({"-f", "lavfi", "-i",
                                  "color=white:size=" + std::to_string(width) + "x" +
                                      std::to_string(height) + ":rate=5:duration=1",
                                  "-vf", box + "," + mark, "-c:v", "libx264", "-preset",
                                  "ultrafast", in.string()});
    HudCropPass pass;
    pass.analysis_fps = 4;
    pass.scale = 2;
    pass.recording_height = height;
    std::string raw = run_capture_checked(hud_crop_pipe_argv(ffmpeg_path(), in, pass)).output;
    // Must hold before the buffer is viewed as an image. When it fails it leaves only this helper,
    // and the caller's loop goes on with the next size.
    ASSERT_EQ(raw.size(), 4u * 840 * 320) << "a second at 4 fps, 840x320 grey";
    // cv::Mat takes rows before columns and does not copy here: it views the first of the four
    // frames inside raw, which therefore has to outlive it.
    const cv::Mat frame(320, 840, CV_8UC1, raw.data());
    // Dark outside the mark, bright inside it, in the crop's own 840x320 pixels.
    EXPECT_LT(cv::mean(frame(cv::Rect(0, 0, 500, 190)))[0], 40.0);
    EXPECT_GT(cv::mean(frame(cv::Rect(545, 210, 190, 70)))[0], 215.0);
    // The strip right of the mark reaches the crop's edge, where a crop taken too wide would let
    // in the white around the corner.
    EXPECT_LT(cv::mean(frame(cv::Rect(790, 0, 50, 320)))[0], 40.0);

    // The review's thumbnail shows the same corner, 420 pixels wide, without a probe.
    const auto png = hud_snapshot_png(ffmpeg_path(), in, 0.5, 420);
    ASSERT_TRUE(png);
    // imdecode wants a matrix, so the PNG bytes are wrapped as a single row. The const_cast serves
    // the constructor, which takes a non-const pointer; decoding only reads.
    const cv::Mat thumb = cv::imdecode(
        cv::Mat(1, static_cast<int>(png->size()), CV_8U, const_cast<char*>(png->data())),
        cv::IMREAD_GRAYSCALE);
    // The size is settled first, because a rectangle outside the image makes OpenCV throw.
    ASSERT_EQ(thumb.cols, 420);
    ASSERT_EQ(thumb.rows, 160);
    // These are the three areas from above at half size: 500x190 becomes 250x95, and 545,210
    // becomes 272,105.
    EXPECT_LT(cv::mean(thumb(cv::Rect(0, 0, 250, 95)))[0], 40.0);
    EXPECT_GT(cv::mean(thumb(cv::Rect(272, 105, 95, 35)))[0], 215.0);
    EXPECT_LT(cv::mean(thumb(cv::Rect(395, 0, 25, 160)))[0], 40.0);
}

TEST(HudCrop, TheCornerAtTheRecordingsScale) {
    // 1440x1080 has the height of the first size but another width. The corner is worked out from
    // the height alone, so it is 420x160 in both.
    for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{1280, 720}, std::pair{2560, 1440},
                               std::pair{3840, 2160}, std::pair{1440, 1080}}) {
        check_crop(w, h);
    }
}

TEST(FfmpegReason, ReachesTheCaller) {
    // ffmpeg's own last words, behind a command line long enough to have buried them.
    TempDir dir;
    const fs::path text = dir / "notes.mp4";
    std::ofstream(text) << "this is not a video";
    // The clip has no audio track, so "-map 0:a" below finds nothing to map.
    const fs::path silent =
        velmora::testing::make_test_video(dir / "silent.mp4", {.seconds = 1.0, .audio_titles = {}});
    const std::string out = (dir / "out.mp4").string();
    const std::vector<std::string> padding{"-metadata", "comment=" + std::string(20000, 'c')};
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"-i", text.string(), out}, "Invalid data found when processing input"},
        {{"-i", silent.string(), "-map", "0:a", out}, "matches no streams"},
        {{"-i", "nosuchproto://x.mp4", out}, "Protocol not found"},
        {{"-i", (dir / "missing.mp4").string(), out}, "No such file or directory"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // The padding goes in front of the last argument, as ffmpeg applies options to the output
        // named after them. The loop variable is a reference, so the padded arguments also serve
        // the two checked runs below.
        c.args.insert(c.args.end() - 1, padding.begin(), padding.end());
        std::string reason;
        EXPECT_NE(run_ffmpeg_with_progress(ffmpeg_path(), c.args, 1.0, {}, &reason), 0);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // The "configuration:" line belongs to ffmpeg's start banner, which must not pass for the
        // reason.
        EXPECT_EQ(reason.find("configuration:"), std::string::npos) << reason;

        std::vector<std::string> argv{ffmpeg_path().string(), "-y"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        try {
            // run_checked must throw. An exception of another type would pass the handler below
            // and fail the test as well.
            run_checked(argv);
            ADD_FAILURE() << "no error";
        } catch (const ProcessError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(c.reason), std::string::npos) << msg;
            // The command alone is over 20000 characters, so a message under 8000 proves that it
            // was shortened. The next check wants its end, with the output's name, to survive.
            EXPECT_LT(msg.size(), 8000u);
            EXPECT_NE(msg.find(out + "' returned non-zero exit status"), std::string::npos);
        }
        // The same command with progress fails the same way, naming what it ran.
        try {
            run_ffmpeg_checked(argv, 1.0, [](double) {});
            ADD_FAILURE() << "no error";
        } catch (const ProcessError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(c.reason), std::string::npos) << msg;
            EXPECT_LT(msg.size(), 8000u);
            // The progress options are appended after the output, so they close the quoted
            // command.
            EXPECT_NE(msg.find(out + " -progress pipe:1 -nostats' returned non-zero exit status"),
                      std::string::npos)
                << msg;
        }
    }
}

TEST(FfmpegRunner, CheckedRunReportsItsOutputAgainstTheKnownLength) {
    TempDir dir;
    // "-y" must stay the second element: the last check removes it by position.
    const auto encode = [&](double seconds) {
        return std::vector<std::string>{ffmpeg_path().string(),
                                        "-y",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "testsrc2=size=160x90:rate=10:duration=" +
                                            std::to_string(seconds),
                                        "-c:v",
                                        "libx264",
                                        "-preset",
                                        "ultrafast",
                                        (dir / "out.mp4").string()};
    };
    std::vector<double> fractions;
    std::vector<std::string> log;
    run_ffmpeg_checked(
        encode(3.0), 3.0, [&](double f) { fractions.push_back(f); },
        [&](const std::string& l) { log.push_back(l); });
    ASSERT_FALSE(fractions.empty());
    // Only rises are reported, and the last block counts the whole output.
    EXPECT_TRUE(std::adjacent_find(fractions.begin(), fractions.end(), std::greater_equal<>()) ==
                fractions.end());
    EXPECT_GE(fractions.back(), 0.9);
    EXPECT_LE(fractions.back(), 1.0);
    // ffmpeg's log reaches the observer, its progress blocks do not.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l.find("Output #0") != std::string::npos;
    }));
    // rfind with position 0 matches only at the start of the line, so a log line that merely
    // contains such a key is allowed.
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("out_time_ms=", 0) == 0 || l.rfind("progress=", 0) == 0;
    }));

    // Without a length there are no fractions, and a command must begin as the exporters
    // write theirs.
    fractions.clear();
    run_ffmpeg_checked(encode(1.0), 0.0, [&](double f) { fractions.push_back(f); });
    // all_of is true for an empty vector, so no call at all is as good as calls with 0.0.
    EXPECT_TRUE(std::all_of(fractions.begin(), fractions.end(), [](double f) { return f == 0.0; }));
    auto no_y = encode(1.0);
    no_y.erase(no_y.begin() + 1);
    // A command without "-y" is the caller's mistake and gives std::logic_error, where a failed
    // run gives ProcessError.
    EXPECT_THROW(run_ffmpeg_checked(no_y, 1.0), std::logic_error);
}

} // namespace
} // namespace velmora::tools
