/*
 * Encodes short synthetic timelines with the real ffmpeg, then reads the files back and compares
 * them with the timeline they came from. Frames return as grey pictures whose score boxes must
 * pass the presence test exactly inside the HUD intervals, and sound returns as raw samples
 * compared by loudness. The direct HUD crop is held against the crop stage's picture of the full
 * recording, frame index by frame index, so frame counts are asserted before any indexing. The
 * last tests start the command-line program as a child process and judge its exit code, its text
 * and the files left in a temporary directory.
 */
#include "synth/crop_reader.h"
#include "synth/hud_painter.h"
#include "synth/scenario.h"
#include "synth/timeline.h"
#include "synth/video_writer.h"
#include "synth_fixtures.h"

#include "core/model/error.h"
#include "core/pipeline/hud_pass.h"
#include "core/tools/ffmpeg_runner.h"
#include "core/tools/probe.h"
#include "core/tools/process.h"
#include "support/media.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <fstream>
#include <sstream>

namespace velmora::synth {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// 15 s: lead-in, two 5-s halves with a goal, a 2-s break and a short tail.
const std::string SHORT = R"({
  "seed": 9, "lead_in_s": 2,
  "matches": [{ "my_row": "oben", "tags": {"oben": "VEL", "unten": "ORD"},
    "first_half_s": 5, "half_time_s": 2, "second_half_s": 5, "menu_after_s": 1,
    "goals": [{"half": 1, "at_s": 2, "team": "MY"}, {"half": 2, "at_s": 3, "team": "OPP"}] }]
})";

// Intervals are half-open in frame numbers: with on = 10 and off = 20, frame 10 counts as shown
// and frame 20 does not. A frame in no interval, or a timeline without intervals, gives false.
bool in_hud_interval(const Timeline& tl, long long frame) {
    for (const HudInterval& h : tl.hud_intervals()) {
        if (frame >= h.on && frame < h.off) {
            return true;
        }
    }
    return false;
}

// Decodes the whole video into memory, so it suits short clips. A file that can't be opened
// records a failure and yields an empty vector; the callers' ASSERT on the frame count then stops
// them before they index it.
std::vector<cv::Mat> read_grey_frames(const fs::path& video) {
    cv::VideoCapture cap(video.string(), cv::CAP_FFMPEG);
    EXPECT_TRUE(cap.isOpened()) << video;
    std::vector<cv::Mat> frames;
    cv::Mat f;
    while (cap.read(f) && !f.empty()) {
        // Declared inside the loop so that each stored frame owns its pixels. cv::Mat copies share
        // their buffer, and one reused Mat would leave the stored entries showing the last frame.
        cv::Mat g;
        cv::cvtColor(f, g, cv::COLOR_BGR2GRAY);
        frames.push_back(g);
    }
    return frames;
}

// One track as mono 8 kHz samples.
std::vector<std::int16_t> audio_samples(const fs::path& video, int track) {
    // ffmpeg decodes the chosen audio track to raw signed 16-bit samples on its standard output,
    // which is captured as a string of bytes.
    const auto r = tools::run_capture({testing::ffmpeg_path().string(), "-v", "error", "-i",
                                       video.string(), "-map", "0:a:" + std::to_string(track),
                                       "-ac", "1", "-ar", "8000", "-f", "s16le", "pipe:1"});
    EXPECT_TRUE(r && r->exit_code == 0);
    // Two bytes make one sample, so an odd last byte is dropped. If the process could not be run,
    // the vector stays empty and rms() of it is 0.
    std::vector<std::int16_t> s(r ? r->output.size() / 2 : 0);
    if (!s.empty()) {
        std::memcpy(s.data(), r->output.data(), s.size() * 2);
    }
    return s;
}

// Root mean square of a, or of the difference a - minus: {3, 4} gives sqrt((9 + 16) / 2), about
// 3.54. The second vector must be at least as long as the first, since it is indexed by the first
// one's length. The subtraction happens in int, so two extreme 16-bit samples cannot overflow it.
double rms(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>* minus = nullptr) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double v = a[i] - (minus ? (*minus)[i] : 0);
        sum += v * v;
    }
    return a.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(a.size()));
}

// Defaults plus the test machine's ffmpeg; tests change single fields on their own copy.
EncodeOptions encode_options() {
    EncodeOptions o;
    o.ffmpeg = testing::ffmpeg_path();
    return o;
}

// One short real encode: what the job will be given as a recording.
TEST(Video, SessionVideoIsFullHdAtTheChosenRateWithGameAndMicTracks) {
    TempDir dir;
    const Timeline tl(parse_scenario(SHORT), 5);
    const fs::path out = dir / "session.mp4";
    double last_progress = 0.0;
    write_session_video(tl, out, encode_options(), [&](double f) { last_progress = f; });
    EXPECT_DOUBLE_EQ(last_progress, 1.0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "temporary file left behind";

    const auto props = tools::ffprobe_video_props(testing::ffprobe_path(), out);
    EXPECT_EQ(props.w, 1920);
    EXPECT_EQ(props.h, 1080);
    EXPECT_DOUBLE_EQ(props.fps, 5.0);
    const auto audio = tools::ffprobe_list_audio_streams(testing::ffprobe_path(), out);
    // An ASSERT, because the lines below index both streams.
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0].title, "Game");
    EXPECT_EQ(audio[1].title, "Mic");
    EXPECT_EQ(audio[0].codec, "aac");
    EXPECT_EQ(audio[1].codec, "aac");
    const auto duration = tools::ffprobe_duration_seconds(testing::ffprobe_path(), out);
    ASSERT_TRUE(duration);
    // 2 s lead-in + 5 + 2 + 5 + 1 s after the match = 15 s. The tolerance is below one frame,
    // which lasts 0.2 s at 5 fps.
    EXPECT_NEAR(*duration, 15.0, 0.15);

    // Both tracks are audible and not the same sound.
    const auto game = audio_samples(out, 0);
    const auto mic = audio_samples(out, 1);
    ASSERT_GT(game.size(), 8000u * 14);
    // rms(game, &mic) below reads both vectors by the first one's length, so unequal lengths must
    // stop the test here.
    ASSERT_EQ(game.size(), mic.size());
    EXPECT_GT(rms(game), 1000.0);
    EXPECT_GT(rms(mic), 1000.0);
    // Two copies of one sound would cancel to about 0; different sounds leave a difference of the
    // same order as the tracks themselves.
    EXPECT_GT(rms(game, &mic), 0.5 * std::min(rms(game), rms(mic)));

    // After real compression the HUD still passes (and fails) the presence test per frame.
    const auto frames = read_grey_frames(out);
    ASSERT_EQ(static_cast<long long>(frames.size()), tl.frame_count());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const bool on = in_hud_interval(tl, static_cast<long long>(i));
        for (const cv::Rect& box : {OBEN_SCORE, UNTEN_SCORE}) {
            EXPECT_EQ(test::measure_presence(frames[i](box)).present(), on) << "frame " << i;
        }
    }
}

// The screen recorders' encodings: B-frames that other frames do not refer to, and a key frame
// every 2 s, in H.264 and in HEVC; the frames still pass the presence test as the plain ones do.
TEST(Video, ScreenRecorderEncodingsHaveBFramesAndAKeyFrameEvery2s) {
    const Timeline tl(parse_scenario(SHORT), 10);
    const struct {
        Recorder recorder;
        const char* codec;
    } cases[] = {{Recorder::screen_x264, "h264"}, {Recorder::screen_hevc, "hevc"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        // A fresh directory per case, as both cases write the same file name.
        TempDir dir;
        auto options = encode_options();
        options.recorder = c.recorder;
        const fs::path out = dir / "session.mp4";
        write_session_video(tl, out, options);
        EXPECT_EQ(tools::ffprobe_video_props(testing::ffprobe_path(), out).codec, c.codec);
        const auto r = tools::run_capture(
            {testing::ffprobe_path().string(), "-v", "error", "-select_streams", "v",
             "-show_entries", "frame=pict_type,key_frame", "-of", "csv=p=0", out.string()});
        ASSERT_TRUE(r && r->exit_code == 0);
        std::istringstream lines(r->output);
        std::vector<int> keys;
        int frames = 0;
        int b_frames = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.empty()) {
                continue; // after a key frame's side data
            }
            // A line holds the key flag first and the picture type second, such as "1,I" or "0,B".
            // The insert appends the current frame index once for a key frame and zero times
            // otherwise, so it has to run before the counter goes up.
            keys.insert(keys.end(), line.rfind("1,", 0) == 0 ? 1 : 0, frames);
            b_frames += line.find(",B") != std::string::npos ? 1 : 0;
            ++frames;
        }
        EXPECT_EQ(frames, tl.frame_count());
        // 15 s at 10 fps are 150 frames, so at least 38 of them must be B-frames.
        EXPECT_GT(b_frames, frames / 4);
        // With fewer than two key frames the loop below would compare nothing and pass.
        ASSERT_GE(keys.size(), 2u);
        for (std::size_t i = 1; i < keys.size(); ++i) {
            // 20 frames are 2 s at the timeline's 10 fps. Key frames closer together are accepted.
            EXPECT_LE(keys[i] - keys[i - 1], 20)
                << "key frames at " << keys[i - 1] << ", " << keys[i];
        }
        const auto frames_read = read_grey_frames(out);
        ASSERT_EQ(static_cast<long long>(frames_read.size()), tl.frame_count());
        for (std::size_t i = 0; i < frames_read.size(); ++i) {
            EXPECT_EQ(test::measure_presence(frames_read[i](OBEN_SCORE)).present(),
                      in_hud_interval(tl, static_cast<long long>(i)))
                << "frame " << i;
        }
    }
    EXPECT_EQ(recorder_named("screen"), Recorder::screen_x264);
    EXPECT_EQ(recorder_named("screen-hevc"), Recorder::screen_hevc);
    EXPECT_EQ(recorder_named("plain"), Recorder::plain);
    EXPECT_EQ(recorder_named("obs"), std::nullopt);
}

// Drains the source to its end. The clone gives each stored frame its own pixels, even when read()
// fills the same buffer again.
std::vector<cv::Mat> all_frames(hud::FrameSource& source) {
    std::vector<cv::Mat> frames;
    for (cv::Mat f; source.read(f);) {
        frames.push_back(f.clone());
    }
    return frames;
}

// The job's picture of the corner (5 fps, scale 2) of the recording written with `recording`,
// and the direct HUD-crop video of the same timeline read the same way, checked for its size
// and rate.
std::pair<std::vector<cv::Mat>, std::vector<cv::Mat>>
stage_and_direct_crops(const Timeline& tl, const fs::path& dir, const EncodeOptions& recording) {
    write_session_video(tl, dir / "session.mp4", recording);
    tools::HudCropPass pass;
    pass.analysis_fps = 5;
    pass.scale = 2;
    const auto stage =
        pipeline::open_hud_pass(testing::ffmpeg_path(), dir / "session.mp4", pass, tl.duration_s());
    write_hud_crop_video(tl, 2, dir / "direct.mp4", encode_options());
    const auto props = tools::ffprobe_video_props(testing::ffprobe_path(), dir / "direct.mp4");
    // At scale 2 these are 420 x 160 pixels of the recording, doubled.
    EXPECT_EQ(props.w, 840);
    EXPECT_EQ(props.h, 320);
    EXPECT_DOUBLE_EQ(props.fps, 5.0);
    const auto direct =
        open_hud_crop_video(testing::ffmpeg_path(), dir / "direct.mp4", {.scale = 2, .fps = 5});
    return {all_frames(*stage), all_frames(*direct)};
}

// The direct HUD-crop video is the picture the crop stage makes of the recording.
TEST(Video, DirectHudCropMatchesTheCropStageOfTheRecording) {
    TempDir dir;
    const Scenario s = parse_scenario(SHORT);
    const Timeline tl(s, 5);
    const auto [stage, direct] = stage_and_direct_crops(tl, dir.path(), encode_options());
    ASSERT_EQ(stage.size(), direct.size());
    ASSERT_EQ(static_cast<long long>(direct.size()), tl.frame_count());
    // The score boxes are given in recording pixels, while both crops are enlarged twice. Scaling
    // without an offset is enough because the crop starts at the recording's top left corner.
    const auto scaled = [](cv::Rect r) {
        return cv::Rect(r.x * 2, r.y * 2, r.width * 2, r.height * 2);
    };
    double total = 0.0;
    for (std::size_t i = 0; i < direct.size(); ++i) {
        cv::Mat diff;
        cv::absdiff(stage[i], direct[i], diff);
        total += cv::mean(diff)[0];
        for (const cv::Rect& box : {OBEN_SCORE, UNTEN_SCORE}) {
            const bool on = in_hud_interval(tl, static_cast<long long>(i));
            EXPECT_EQ(test::measure_presence(direct[i](scaled(box))).present(), on) << i;
            EXPECT_EQ(test::measure_presence(stage[i](scaled(box))).present(), on) << i;
        }
    }
    EXPECT_LT(total / static_cast<double>(direct.size()), 3.0) << "mean grey difference";
}

// With a recording CRF the direct crop goes through the recording's encode first: it is
// about as damaged as the crop stage's picture of a recording at that CRF (the damage lands
// on other pixels: x264 decides on the corner alone).
TEST(Video, RecordingCrfGivesTheDirectCropTheRecordingsDamage) {
    TempDir dir;
    std::string json = SHORT;
    const std::string anchor = R"("seed": 9,)";
    // The look settings are spliced in right after the seed. If the anchor text were no longer in
    // SHORT, find() would return npos and replace() would throw.
    json.replace(json.find(anchor), anchor.size(),
                 anchor + R"( "crf": 40, "grain": 6, "hud_opacity": 0.7, "background": "busy",)");
    const Scenario s = parse_scenario(json);
    const Timeline tl(s, 5);
    EncodeOptions recording = encode_options();
    // The CRF is set in two places that must agree: here for the full recording, and in the
    // scenario's look for the direct crop, whose own encode options carry no CRF.
    recording.crf = 40;
    const auto [stage, direct] = stage_and_direct_crops(tl, dir.path(), recording);
    Scenario clean = s;
    // Only the CRF is dropped. Grain, opacity and background stay the same, so the differences
    // measured below come from compression and not from another picture.
    clean.look.crf.reset();
    write_hud_crop_video(Timeline(clean, 5), 2, dir / "clean.mp4", encode_options());
    const auto plain = read_grey_frames(dir / "clean.mp4");
    ASSERT_EQ(static_cast<long long>(direct.size()), tl.frame_count());
    ASSERT_EQ(stage.size(), direct.size());
    ASSERT_EQ(plain.size(), direct.size());
    // Damage: the mean grey difference to the crop of the clean picture.
    double stage_damage = 0.0;
    double direct_damage = 0.0;
    for (std::size_t i = 0; i < direct.size(); ++i) {
        cv::Mat diff;
        cv::absdiff(stage[i], plain[i], diff);
        stage_damage += cv::mean(diff)[0] / static_cast<double>(direct.size());
        cv::absdiff(direct[i], plain[i], diff);
        direct_damage += cv::mean(diff)[0] / static_cast<double>(direct.size());
    }
    // A floor on the damage keeps the ratio below meaningful. If the stage's damage is 5.0, the
    // direct crop's must lie between 3.0 and 7.5.
    EXPECT_GT(stage_damage, 3.0);
    EXPECT_GT(direct_damage, 0.6 * stage_damage) << stage_damage;
    EXPECT_LT(direct_damage, 1.5 * stage_damage) << stage_damage;
}

// A preset ffmpeg rejects makes the encode fail after the process has started, while a missing
// program fails at the start. In both cases the target name must stay as it was: absent, or
// holding its earlier content.
TEST(Video, FailedEncodeLeavesNoFileAndKeepsAnOlderOne) {
    TempDir dir;
    const Timeline tl(parse_scenario(SHORT), 5);
    EncodeOptions bad = encode_options();
    bad.preset = "no-such-preset";
    EXPECT_THROW(write_session_video(tl, dir / "new.mp4", bad), ProcessError);
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // The stream is a temporary, so the text is flushed and the file closed before the encode
    // begins.
    std::ofstream(dir / "old.mp4") << "older recording";
    EXPECT_THROW(write_session_video(tl, dir / "old.mp4", bad), ProcessError);
    std::ifstream in(dir / "old.mp4");
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "older recording");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    EncodeOptions missing = encode_options();
    missing.ffmpeg = dir / "no-ffmpeg-here";
    EXPECT_THROW(write_hud_crop_video(tl, 3, dir / "crop.mp4", missing), Error);
    EXPECT_FALSE(fs::exists(dir / "crop.mp4"));
    EXPECT_TRUE(testing::child_pids().empty());
}

// ffmpeg would take a bare "-y.mp4" for an option and "pipe:1" for its standard output; an
// absolute path rules out both. Just the argument lists are built here, with the output as the
// last argument, and no encode runs.
TEST(Video, OutputNamesReachFfmpegAsAbsolutePaths) {
    const Timeline tl(parse_scenario(SHORT), 5);
    for (const fs::path name : {"-y.mp4", "pipe:1"}) {
        const auto session = detail::session_video_args(tl, name, encode_options());
        const auto crop = detail::hud_crop_args(840, 320, 5, name, encode_options());
        for (const auto* args : {&session, &crop}) {
            EXPECT_TRUE(fs::path(args->back()).is_absolute()) << args->back();
            EXPECT_EQ(fs::path(args->back()).filename(), name.filename());
        }
    }
}

// Result of one run of the program; exit code -1 stands for a run that gave no result.
struct CliRun {
    int exit_code = 0;
    std::string output;
};

// Puts the program's path in front of the arguments. Standard error is merged into the output so
// that error messages can be searched there.
CliRun run_cli(std::vector<std::string> args) {
    args.insert(args.begin(), VELMORA_SYNTH_EXE);
    const auto r = tools::run_capture(args, tools::StderrMode::MergeIntoStdout);
    EXPECT_TRUE(r);
    return r ? CliRun{r->exit_code, r->output} : CliRun{-1, {}};
}

TEST(Cli, BadScenarioIsReportedByFieldAndWritesNothing) {
    TempDir dir;
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    };
    const std::string not_json = write("broken.json", "{ \"matches\": [ {");
    std::string no_field = SHORT;
    // The comma and space go with the field, so the text remains valid JSON and the failure is
    // about the missing field, not the syntax.
    no_field.erase(no_field.find(R"("half_time_s": 2, )"),
                   std::string(R"("half_time_s": 2, )").size());
    const std::string missing = write("missing.json", no_field);
    const auto outputs = std::vector<std::string>{"--out",      (dir / "v.mp4").string(),
                                                  "--truth",    (dir / "t.json").string(),
                                                  "--hud-crop", (dir / "c.mp4").string()};
    struct Case {
        std::string scenario;
        std::string message;
    };
    for (const Case& c :
         {Case{not_json, "not valid JSON"}, Case{missing, "matches[0].half_time_s: missing"},
          Case{(dir / "absent.json").string(), "cannot read"}}) {
        std::vector<std::string> args{"--scenario", c.scenario};
        args.insert(args.end(), outputs.begin(), outputs.end());
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(dir / "v.mp4"));
        EXPECT_FALSE(fs::exists(dir / "t.json"));
        EXPECT_FALSE(fs::exists(dir / "c.mp4"));
    }
    // The two scenario files written above are all that may be left; good.json is created after
    // this count.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

    // A missing encoder fails before any truth is written.
    const std::string good = write("good.json", SHORT);
    const CliRun r = run_cli({"--scenario", good, "--out", (dir / "v.mp4").string(), "--truth",
                              (dir / "t.json").string(), "--ffmpeg", (dir / "no-ffmpeg").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(fs::exists(dir / "t.json"));
    EXPECT_FALSE(fs::exists(dir / "v.mp4"));
}

TEST(Cli, WritesTruthAtTheRequestedRateAndDocumentsItsFlags) {
    TempDir dir;
    std::ofstream(dir / "s.json") << SHORT;
    const CliRun r = run_cli({"--scenario", (dir / "s.json").string(), "--truth",
                              (dir / "t.json").string(), "--fps", "10", "--seed", "4"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::ifstream in(dir / "t.json");
    const auto j = nlohmann::json::parse(in);
    // The scenario's name is the file name without its extension. The seed flag wins over the 9 in
    // the file, and 15 s at 10 fps make 150 frames.
    EXPECT_EQ(j["scenario"], "s");
    EXPECT_EQ(j["fps"], 10);
    EXPECT_EQ(j["seed"], 4);
    EXPECT_EQ(j["frames"], 150);
    // 2 s lead-in + 5 s first half + 2 s break = 9 s.
    EXPECT_EQ(j["matches"][0]["kickoff_2"], 9.0);
    EXPECT_EQ(j["goals"].size(), 2u);

    const CliRun help = run_cli({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    for (const char* flag : {"--scenario", "--out", "--truth", "--hud-crop", "--fps",
                             "--analysis-fps", "--scale", "--seed", "--recorder"}) {
        EXPECT_NE(help.output.find(flag), std::string::npos) << flag;
    }
    // A scenario without any output is a usage error with code 2, distinct from the 1 of a failed
    // run.
    EXPECT_EQ(run_cli({"--scenario", (dir / "s.json").string()}).exit_code, 2); // nothing to do
}

} // namespace
} // namespace velmora::synth
