// The analyser's frames straight from ffmpeg: the same frames as the kept crop video, and every
// way the pipe can end (a failing, crashing, stalling or cancelled ffmpeg) said as such.
// Fake tools (shell scripts) stand in for an ffmpeg that crashes or hangs.
#include "core/model/error.h"
#include "core/pipeline/hud_pass.h"
#include "core/tools/cancel.h"
#include "support/media.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <chrono>
#include <fstream>
#include <thread>

namespace velmora::pipeline {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using velmora::testing::TempDir;

// One byte for each pixel, since the piped frames are grey: 420 * 160 = 67200 bytes. The fake
// tools must send exactly this many for a whole frame.
constexpr int FRAME_BYTES = 420 * 160; // scale 1

// The smallest recording size the job takes, at TestVideo's 10 fps.
velmora::testing::TestVideo recording_of(double seconds) {
    velmora::testing::TestVideo video;
    video.width = 640;
    video.height = 360;
    video.seconds = seconds;
    return video;
}

// The height must agree with that of recording_of, and the scale with FRAME_BYTES; the tests vary
// the frame rate alone.
tools::HudCropPass pass_at(int fps) {
    tools::HudCropPass pass;
    pass.analysis_fps = fps;
    pass.scale = 1;
    pass.recording_height = 360;
    return pass;
}

std::vector<cv::Mat> grey_frames(hud::FrameSource& source) {
    std::vector<cv::Mat> frames;
    for (cv::Mat frame; source.read(frame);) {
        frames.push_back(frame.clone());
    }
    return frames;
}

// A video file's frames as OpenCV's own reader gives them, grey.
std::vector<cv::Mat> file_frames(const fs::path& video) {
    cv::VideoCapture cap(video.string(), cv::CAP_FFMPEG);
    EXPECT_TRUE(cap.isOpened()) << video;
    std::vector<cv::Mat> frames;
    for (cv::Mat frame; cap.read(frame) && !frame.empty();) {
        cv::Mat grey;
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
        frames.push_back(grey);
    }
    return frames;
}

void expect_same_frames(const std::vector<cv::Mat>& a, const std::vector<cv::Mat>& b) {
    // The sizes are asserted before the pixels are compared, because the loop indexes both lists
    // and OpenCV cannot compare matrices of different size. A failed assertion leaves only this
    // helper, not the test that called it.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].size(), b[i].size()) << i;
        EXPECT_EQ(cv::countNonZero(a[i] != b[i]), 0) << "frame " << i;
    }
}

// The kept crop is lossless: whoever inspects it sees what the analyser saw.
TEST(HudPass, KeepsTheCropItsFramesCameFromByteForByte) {
    TempDir dir;
    const auto video = recording_of(3.0);
    const fs::path rec = velmora::testing::make_test_video(dir / "rec.mp4", video);
    const fs::path ffmpeg = velmora::testing::ffmpeg_path();
    auto pass = pass_at(5);
    pass.keep_crop = dir / "kept.mp4";
    const auto source = open_hud_pass(ffmpeg, rec, pass, video.seconds);
    EXPECT_EQ(source->frame_count(), 15);
    EXPECT_EQ(source->frame_size(), cv::Size(420, 160));
    EXPECT_DOUBLE_EQ(source->fps(), 5.0);
    const auto piped = grey_frames(*source);
    ASSERT_EQ(piped.size(), 15u);
    // The test pattern moves: frames alike would hide a pipe that repeats or drops one.
    EXPECT_GT(cv::norm(piped.front(), piped.back(), cv::NORM_L1), 0.0);
    expect_same_frames(piped, file_frames(dir / "kept.mp4"));

    // The faster decode, frames nothing refers to skipped too: ffmpeg takes its options and
    // gives as many frames.
    auto fast = pass_at(5);
    fast.fast = true;
    fast.recording_fps = video.fps;
    EXPECT_EQ(grey_frames(*open_hud_pass(ffmpeg, rec, fast, video.seconds)).size(), 15u);
}

fs::path fake_ffmpeg(const TempDir& dir, const std::string& body) {
    const fs::path p = dir / "ffmpeg";
    // The stream is a temporary, so the script is written and closed before it is made executable
    // and run; a file still open for writing could not be executed.
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

// Makes a shell command that sends this many black frames. A fraction leaves the last one
// unfinished: 1.5 frames are 100800 bytes, one whole frame and half of another.
std::string frames_of_zeros(double frames) {
    return "head -c " + std::to_string(static_cast<long>(frames * FRAME_BYTES)) + " /dev/zero";
}

// The first frame comes through; the end is an error that gives ffmpeg's reason, never a
// short recording.
TEST(HudPass, AnFfmpegThatEndsBadlyGivesItsReason) {
    // $$ is the shell's own process id, so the second script dies by signal 11 itself. The third
    // ends with status 0 and is still an error: of its 2.5 frames the last has just 33600 of the
    // 67200 bytes.
    const struct {
        const char* name;
        std::string body;
        std::vector<std::string> said;
    } cases[] = {
        {"fails",
         frames_of_zeros(1.5) + "; echo 'rec.mp4: Invalid data found' >&2; exit 1",
         {"Invalid data found", "status 1"}},
        {"crashes", frames_of_zeros(1) + "; kill -SEGV $$", {"\nffmpeg crashed (signal 11)"}},
        {"stops mid-frame", frames_of_zeros(2.5) + "; exit 0", {"33600 of 67200"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto source =
            open_hud_pass(fake_ffmpeg(dir, c.body), dir / "rec.mp4", pass_at(5), 60.0);
        cv::Mat frame;
        ASSERT_TRUE(source->read(frame));
        try {
            // Reads until something is thrown. If the loop ends by itself, the broken stream was
            // taken for a normal end.
            while (source->read(frame)) {
            }
            // A cancel is caught ahead of the general Error, so that it is reported as the wrong
            // kind of ending and not judged by its text.
            ADD_FAILURE() << "ended as if the recording ended";
        } catch (const tools::Cancelled&) {
            ADD_FAILURE() << "taken for a cancel";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), StartsWith(tools::HUD_CROP_FAILED));
            for (const auto& s : c.said) {
                EXPECT_THAT(e.what(), HasSubstr(s));
            }
        }
    }
    // The real ffmpeg on what is no recording.
    TempDir dir;
    std::ofstream(dir / "notes.mp4") << "this is not a video";
    for (const auto& [input, reason] :
         {std::pair{dir / "notes.mp4", "Invalid data found when processing input"},
          std::pair{dir / "missing.mp4", "No such file or directory"}}) {
        // Opening stands outside the try block: a bad input is expected to show up at the first
        // read, once ffmpeg has said what is wrong.
        const auto source = open_hud_pass(velmora::testing::ffmpeg_path(), input, pass_at(5), 0.0);
        cv::Mat frame;
        try {
            source->read(frame);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), StartsWith(tools::HUD_CROP_FAILED));
            EXPECT_THAT(e.what(), HasSubstr(reason));
        }
    }
    // The sources went out of scope with their loops, so none of their processes may be left, not
    // even an unreaped one.
    EXPECT_TRUE(velmora::testing::child_pids().empty());
}

TEST(HudPass, AnFfmpegThatFallsSilentIsStoppedByTheWatchdog) {
    TempDir dir;
    const auto start = std::chrono::steady_clock::now();
    // One whole frame is sent, then silence. exec replaces the shell with sleep, so the process
    // being watched is the one that hangs; otherwise stopping the shell could leave the sleep
    // running. The last argument shortens the allowed silence to half a second.
    const auto source = open_hud_pass(fake_ffmpeg(dir, frames_of_zeros(1) + "; exec sleep 60"),
                                      dir / "rec.mp4", pass_at(5), 60.0, 500ms);
    cv::Mat frame;
    ASSERT_TRUE(source->read(frame));
    try {
        source->read(frame);
        ADD_FAILURE() << "no timeout";
    } catch (const ProcessTimeout& e) {
        // The timeout has to be the one for missing output, not one for the total running time.
        EXPECT_TRUE(e.stalled());
    }
    // Well below the 60 s of the sleep, so the process was stopped and did not simply finish.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_TRUE(velmora::testing::child_pids().empty());
}

// A cancel from another thread ends the reads at once, frames read ahead or not, and
// leaves no ffmpeg behind.
TEST(HudPass, ACancelStopsTheRealFfmpegAtOnce) {
    TempDir dir;
    // 40 s at 10 fps are 400 frames, so plenty remain after the first one.
    const auto video = recording_of(40.0);
    const fs::path rec = velmora::testing::make_test_video(dir / "rec.mp4", video);
    tools::CancelFlag flag;
    // The scope is set before the pass is opened. Locals are destroyed in reverse order, so the
    // source goes first, then the scope, and the flag outlives both.
    tools::CancelScope scope(&flag);
    const auto source =
        open_hud_pass(velmora::testing::ffmpeg_path(), rec, pass_at(10), video.seconds);
    cv::Mat frame;
    ASSERT_TRUE(source->read(frame));
    // The join makes sure that the flag is set before the next read starts. That read must then
    // throw, even if another frame is already waiting.
    std::thread([&flag] { flag.cancel(); }).join();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(source->read(frame), tools::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(velmora::testing::child_pids().empty());
}

} // namespace
} // namespace velmora::pipeline
