// A session in several files: its list, where a time lies, which files fit together, and the
// real files read as one recording.
#include "core/pipeline/session.h"

#include "core/export/clip_cut.h"
#include "core/model/error.h"
#include "core/model/messages.h"
#include "core/model/utf8_path.h"
#include "core/tools/media_input.h"
#include "core/tools/probe.h"
#include "support/media.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace velmora::pipeline {
namespace {

namespace fs = std::filesystem;
using model::SessionPart;
using testing::ffmpeg_path;
using testing::ffprobe_path;

TEST(SessionList, NamesEveryFileWithItsLength) {
    const std::string nl = tools::concat_list_line("");
    const std::vector<SessionPart> parts{{"/rec/Tom's evening 1.mkv", 0.0, 1800.5},
                                         {"/rec/Tom's evening 2.mkv", 1800.5, 95.25}};
    EXPECT_EQ(session_list_text(parts),
              "ffconcat version 1.0" + nl + "file '/rec/Tom'\\''s evening 1.mkv'" + nl +
                  "duration 1800.500000" + nl + "file '/rec/Tom'\\''s evening 2.mkv'" + nl +
                  "duration 95.250000" + nl);
    // A line break would let the rest of a name act as a directive.
    EXPECT_THROW(session_list_text({{"/rec/a.mkv\nfile '/etc/passwd", 0.0, 1.0}}), Error);

    const struct {
        double t;
        std::size_t part;
        double file_t;
    } places[] = {{0.0, 0, 0.0},     {1800.4, 0, 1800.4}, {1800.5, 1, 0.0},
                  {1850.0, 1, 49.5}, {2000.0, 1, 199.5}, // past the end: in the last
                  {-1.0, 0, -1.0}};
    for (const auto& p : places) {
        const auto [k, file_t] = model::locate_in_session(parts, p.t);
        EXPECT_EQ(k, p.part) << p.t;
        EXPECT_NEAR(file_t, p.file_t, 1e-9) << p.t;
    }
}

TEST(SessionParts, OnlyFilesOfOneRecordingFit) {
    const auto facts = [](int w, int h, double avg, double base, const char* codec, int tracks) {
        RecordingFacts f;
        f.duration = 600.0;
        f.video.known = true;
        f.video.w = w;
        f.video.h = h;
        f.video.fps = avg;
        f.video.base_fps = base;
        f.video.codec = codec;
        for (int i = 0; i < tracks; ++i) {
            f.audio.push_back({i, i + 1, "aac", 2, ""});
        }
        return f;
    };
    const RecordingFacts first = facts(1920, 1080, 60.0, 60.0, "h264", 2);
    const struct {
        RecordingFacts part;
        const char* why;
    } cases[] = {
        {facts(1920, 1080, 60.0, 60.0, "h264", 2), ""},
        // A variable frame rate: the average differs, the base rate does not.
        {facts(1920, 1080, 57.3, 60.0, "h264", 2), ""},
        {facts(2560, 1440, 60.0, 60.0, "h264", 2), "frame size 2560x1440 instead of 1920x1080"},
        {facts(1920, 1080, 30.0, 30.0, "h264", 2), "30 frames per second instead of 60"},
        {facts(1920, 1080, 29.97, 29.97, "h264", 2), "29.97 frames per second instead of 60"},
        {facts(1920, 1080, 60.0, 60.0, "hevc", 2), "video codec hevc instead of h264"},
        {facts(1920, 1080, 60.0, 60.0, "h264", 1), "1 audio tracks instead of 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(part_mismatch(first, c.part), c.why);
    }
}

class SplitRecording : public ::testing::Test {
protected:
    // A moving picture that changes every frame, with sound, 12 frames per second and a key
    // frame every 2 s, split at key frames as a recorder does.
    void SetUp() override {
        testing::make_test_video(whole_, {.seconds = 18,
                                          .width = 640,
                                          .height = 360,
                                          .fps = 12,
                                          .audio_titles = {""},
                                          .key_frame_distance = 24});
        parts_ = testing::split_video(whole_, {6, 12}, dir_.path());
    }

    // The first frame of a clip cut from `input` at `t`.
    cv::Mat first_frame(const fs::path& input, double t, double length = 0.5) {
        const fs::path out = dir_ / ("cut_" + std::to_string(++cuts_) + ".mp4");
        exporter::cut_clip(ffmpeg_path(), input, t, t + length, out, "1", std::vector<int>{0});
        cv::VideoCapture cap(out.string(), cv::CAP_FFMPEG);
        cv::Mat frame;
        cap.read(frame);
        return frame;
    }

    testing::TempDir dir_{"velmora-split"};
    fs::path whole_ = dir_ / "whole.mp4";
    std::vector<fs::path> parts_;
    int cuts_ = 0;
};

double frame_difference(const cv::Mat& a, const cv::Mat& b) {
    if (a.empty() || b.empty() || a.size() != b.size()) {
        return 255.0;
    }
    cv::Mat d;
    cv::absdiff(a, b, d);
    return cv::mean(d)[0];
}

TEST_F(SplitRecording, IsReadAsOneRecordingFrameExactly) {
    const Session s = open_session(ffprobe_path(), parts_, dir_.path());
    ASSERT_EQ(s.parts.size(), 3u);
    EXPECT_EQ(s.input, dir_ / SESSION_LIST_NAME);
    EXPECT_NEAR(s.facts.duration.value_or(0.0), 18.0, 0.05);
    EXPECT_NEAR(s.parts[1].offset, 6.0, 0.05);
    EXPECT_NEAR(s.parts[2].offset, 12.0, 0.05);
    // ffprobe reads the list as one recording too.
    EXPECT_NEAR(tools::ffprobe_duration_seconds(ffprobe_path(), s.input).value_or(0.0), 18.0, 0.1);
    EXPECT_EQ(tools::ffprobe_list_audio_streams(ffprobe_path(), s.input).size(), 1u);

    // Between two frames, in each file and just before a boundary: the cut of the session
    // starts on the frame that the same cut of that file starts on, not on a neighbour.
    for (const auto& [k, frame] :
         {std::pair{0, 24}, std::pair{0, 70}, std::pair{1, 18}, std::pair{2, 39}}) {
        const double in_file = (frame + 0.5) / 12.0;
        const cv::Mat from_session = first_frame(s.input, s.parts[k].offset + in_file);
        const cv::Mat from_file = first_frame(parts_[k], in_file);
        const cv::Mat neighbour = first_frame(parts_[k], in_file + 1.0 / 12.0);
        EXPECT_LT(frame_difference(from_session, from_file), 1.5) << k << " " << frame;
        EXPECT_GT(frame_difference(from_file, neighbour), 3.0) << k << " " << frame;
    }
    // A clip across a boundary takes picture and sound from both files.
    const fs::path across = dir_ / "across.mp4";
    exporter::cut_clip(ffmpeg_path(), s.input, 4.0, 8.0, across, "1", std::vector<int>{0});
    EXPECT_NEAR(tools::ffprobe_duration_seconds(ffprobe_path(), across).value_or(0.0), 4.0, 0.15);
    EXPECT_TRUE(tools::ffprobe_has_audio(ffprobe_path(), across));
}

TEST_F(SplitRecording, PartsWithoutSoundAreOneSessionWithSilentClips) {
    std::vector<fs::path> silent;
    for (const auto& part : parts_) {
        silent.push_back(dir_ / ("silent " + part.filename().string()));
        testing::run_ffmpeg(
            {"-i", part.string(), "-map", "0:v", "-c", "copy", silent.back().string()});
    }
    const Session s = open_session(ffprobe_path(), silent, dir_.path());
    EXPECT_TRUE(s.facts.audio.empty());
    // Said once for the session, not once a file.
    EXPECT_EQ(s.warnings, (std::vector<std::string>{
                              model::message(model::Msg::silent_recording, {to_utf8(silent[0])})}));
    const fs::path across = dir_ / "silent across.mp4";
    exporter::cut_clip(ffmpeg_path(), s.input, 4.0, 8.0, across, "1", std::vector<int>{});
    EXPECT_NEAR(tools::ffprobe_duration_seconds(ffprobe_path(), across).value_or(0.0), 4.0, 0.15);
    EXPECT_TRUE(tools::ffprobe_has_audio(ffprobe_path(), across));

    // A part with sound does not join parts without, nor the other way round.
    for (const auto& [files, why] :
         {std::pair{std::vector<fs::path>{silent[0], parts_[1]}, "1 audio tracks instead of 0"},
          std::pair{std::vector<fs::path>{parts_[0], silent[1]}, "0 audio tracks instead of 1"}}) {
        try {
            inspect_session(ffprobe_path(), files);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
    }
}

TEST_F(SplitRecording, APartThatDoesNotFitIsRefusedByName) {
    const fs::path other = dir_ / "other size.mp4";
    testing::make_test_video(
        other, {.seconds = 1.0, .width = 1280, .height = 720, .fps = 12, .audio_titles = {"Game"}});
    try {
        open_session(ffprobe_path(), {parts_[0], other, parts_[2]}, dir_.path());
        FAIL() << "accepted";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  to_utf8(other) + " does not fit the session's first part (" + to_utf8(parts_[0]) +
                      "): frame size 1280x720 instead of 640x360.");
    }
    EXPECT_FALSE(fs::exists(dir_ / SESSION_LIST_NAME)); // refused before any work
    // One file is its own input, without a list.
    const Session one = open_session(ffprobe_path(), {whole_}, dir_.path());
    EXPECT_EQ(one.input, whole_);
    ASSERT_EQ(one.parts.size(), 1u);
    EXPECT_EQ(one.parts[0].path, to_utf8(whole_));
    EXPECT_EQ(one.parts[0].offset, 0.0);
}

// One file twice would count its goals twice, with a phantom goal at the join: refused by
// both names, whatever the second name is, before anything is probed or written.
TEST_F(SplitRecording, AFileGivenTwiceIsRefusedByBothNames) {
    const fs::path link = dir_ / "hard link.mp4";
    fs::create_hard_link(parts_[1], link);
    const fs::path copy = dir_ / "copy.mp4";
    fs::copy_file(parts_[1], copy);
    const fs::path spelled = dir_ / "." / parts_[1].filename();
    const struct {
        const char* name;
        fs::path second;
    } cases[] = {
        {"the same path", parts_[1]},
        {"another spelling", spelled},
        {"a hard link", link},
        {"a copy", copy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            open_session(ffprobe_path(), {parts_[0], parts_[1], c.second}, dir_.path());
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), to_utf8(parts_[1]) + " and " + to_utf8(c.second) +
                                                 " are the same recording; a session takes each "
                                                 "file only once.");
        }
        EXPECT_FALSE(fs::exists(dir_ / SESSION_LIST_NAME));
    }
    EXPECT_NO_THROW(refuse_repeated_files({parts_[0], parts_[1], parts_[2]}));
    EXPECT_NO_THROW(
        refuse_repeated_files({parts_[0], dir_ / "missing.mp4"})); // the probe's to name
}

} // namespace
} // namespace velmora::pipeline
