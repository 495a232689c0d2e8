/*
 * Feeds hand-made settings, recording facts and decoded lengths to the job checks and compares the
 * sentences that come back. A refusal is a thrown Error, while a warning is a returned value; in
 * the tables an empty text means that nothing of that kind may come. The first test spells its
 * bounds out in the expected sentences, while the range test takes them from the shared limits.
 * The last test also watches whether the check calls the function it is handed for the length the
 * recording really holds.
 */
#include "core/pipeline/job_checks.h"

#include "core/model/limits.h"
#include "core/model/messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace velmora::pipeline {
namespace {

// Turns the outcome into text, so that accepted and refused values can share one table: the
// message of the Error, or an empty string when nothing was thrown. An exception of another type
// passes through and fails the test.
std::string refusal(const JobParams& p) {
    try {
        check_job_values(p);
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

TEST(JobChecks, ValuesThatCannotWorkAreNamed) {
    // NaN compares false with every number, so a check that only asks "below the low bound or
    // above the high one" would let it pass.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The crossfade rows sit on both sides of the clip length: 8 + 2 = 10 s, so 9.99 is taken and
    // 10 is refused. Zero seconds before is fine while the sum stays above 0. With all three at 0
    // the crossfade is not shorter than the clip either, yet the message has to be the one about
    // empty clips.
    const struct {
        double pre, post, fade;
        int fps;
        const char* message;
    } cases[] = {
        {8, 2, 0.35, 12, ""},
        {8, 2, 9.99, 12, ""},
        {0, 1, 0, 1, ""},
        {-5, 2, 0.35, 12, "Seconds before must be a number from 0 to 3600, not -5."},
        {8, nan, 0.35, 12, "Seconds after must be a number from 0 to 3600, not nan."},
        {8, 2, inf, 12, "Crossfade must be a number from 0 to 3600, not inf."},
        {8, 2, 0.35, 0, "Analysis FPS must be a number from 1 to 120, not 0."},
        {0, 0, 0, 12, "Seconds before and after add up to 0: the clips would be empty."},
        {8, 2, 10, 12,
         "The crossfade (10 s) must be shorter than a clip (8 s before + 2 s after)."},
    };
    for (const auto& c : cases) {
        JobParams p;
        p.pre_s = c.pre;
        p.post_s = c.post;
        p.fade_s = c.fade;
        p.analysis_fps = c.fps;
        EXPECT_EQ(refusal(p), c.message) << c.pre << " " << c.post << " " << c.fade;
    }
    // The delivered files are listed one per line: a line break in the folder would split them.
    for (const char* folder : {"/out/two\nlines", "/out/cr\r"}) {
        JobParams p;
        p.output_dir = folder;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. An accepted folder gives an empty string and fails it.
        EXPECT_EQ(refusal(p).rfind("An output folder with a line break in its name", 0), 0u)
            << folder;
    }
}

// Each value is checked against its own entry of the table, bounds included.
TEST(JobChecks, EachValueTakesItsWholeRangeAndNothingBeyond) {
    const auto& l = model::LIMITS;
    // The setters take a double so that one loop serves whole and fractional fields. The casts
    // lose nothing outside the bounds, because those rows step by 1: for the analysis FPS, 1 to
    // 120, the values tried are 0 and 121.
    const struct {
        const model::Limit& limit;
        double step; // the least change the value can take
        std::function<void(JobParams&, double)> set;
    } values[] = {
        {l.pre_s, 0.001, [](JobParams& p, double v) { p.pre_s = v; }},
        {l.post_s, 0.001, [](JobParams& p, double v) { p.post_s = v; }},
        {l.fade_s, 0.001, [](JobParams& p, double v) { p.fade_s = v; }},
        {l.analysis_fps, 1, [](JobParams& p, double v) { p.analysis_fps = static_cast<int>(v); }},
        {l.scale, 1, [](JobParams& p, double v) { p.scale = static_cast<int>(v); }},
        {l.confirm_frames, 1,
         [](JobParams& p, double v) { p.confirm_frames = static_cast<int>(v); }},
    };
    for (const auto& v : values) {
        const std::string name = model::message(v.limit.field);
        // Clips long enough for the longest crossfade, so that only the range can refuse.
        const auto with = [&](double value) {
            JobParams p;
            p.pre_s = l.pre_s.high;
            p.post_s = l.post_s.high;
            p.fade_s = 0.0;
            // Must come after the base values, as it may replace one of them. At 0 seconds before,
            // the clip still has its full seconds after, so it is not refused as empty.
            v.set(p, value);
            return refusal(p);
        };
        EXPECT_EQ(with(v.limit.low), "") << name;
        EXPECT_EQ(with(v.limit.high), "") << name;
        for (double outside : {v.limit.low - v.step, v.limit.high + v.step}) {
            // The comparison stops before the refused value, so the way that number is printed is
            // not tested here.
            EXPECT_EQ(with(outside).rfind(name + " must be a number from " +
                                              model::number_text(v.limit.low) + " to " +
                                              model::number_text(v.limit.high) + ", not ",
                                          0),
                      0u)
                << name << " " << outside << ": " << with(outside);
        }
    }
}

TEST(JobChecks, RecordingsThatCannotGiveHighlights) {
    // A row with {} in place of this has no video track. With a length of 10 s it is refused for
    // that, and with no length as a file that cannot be read.
    const auto video = [](int w, int h) {
        tools::VideoProps v;
        v.known = true;
        v.w = w;
        v.h = h;
        v.fps = 30.0;
        return v;
    };
    const std::vector<tools::AudioStreamInfo> one_track = {{0, 1, "aac", 2, "Game"}};
    // 1366x768 is not exactly 16:9 (1.7786 against 1.7778) and must still pass without a warning.
    // 638x360 and 640x358 each miss the smallest size on one side only, so both sides have to be
    // checked.
    const struct {
        RecordingFacts facts;
        const char* error;
        std::vector<std::string> warnings;
    } cases[] = {
        {{10.0, video(1920, 1080), one_track}, "", {}},
        // Every 16:9 size from 640x360 up is taken as it is.
        {{10.0, video(1280, 720), one_track}, "", {}},
        {{10.0, video(3840, 2160), one_track}, "", {}},
        {{10.0, video(1366, 768), one_track}, "", {}},
        {{10.0, video(640, 360), one_track}, "", {}},
        {{10.0, video(2560, 1080), one_track},
         "",
         {"WARN: the recording is 2560x1080, not 16:9; the score display is looked for in the "
          "top-left corner at the scale of the picture's height."}},
        {{10.0, video(1440, 1080), one_track},
         "",
         {"WARN: the recording is 1440x1080, not 16:9; the score display is looked for in the "
          "top-left corner at the scale of the picture's height."}},
        {{10.0, video(638, 360), one_track},
         "rec.mp4 is 638x360 pixels; below 640x360 the score digits are too small to tell apart.",
         {}},
        {{10.0, video(640, 358), one_track},
         "rec.mp4 is 640x358 pixels; below 640x360 the score digits are too small to tell apart.",
         {}},
        {{std::nullopt, {}, {}}, "rec.mp4 is not a video file that ffmpeg can read.", {}},
        {{10.0, {}, one_track}, "rec.mp4 has no video track.", {}},
        // Without sound the picture is still read; the clips get a silent track.
        {{10.0, video(1920, 1080), {}},
         "",
         {"WARN: rec.mp4 has no audio track; the clips and highlights get a silent one."}},
        {{10.0, video(2560, 1080), {}},
         "",
         {"WARN: the recording is 2560x1080, not 16:9; the score display is looked for in the "
          "top-left corner at the scale of the picture's height.",
          "WARN: rec.mp4 has no audio track; the clips and highlights get a silent one."}},
        {{10.0, video(320, 180), {}},
         "rec.mp4 is 320x180 pixels; below 640x360 the score digits are too small to tell apart.",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.facts.video.w) + "x" + std::to_string(c.facts.video.h));
        try {
            EXPECT_EQ(check_recording(c.facts, "rec.mp4"), c.warnings);
            // Reached only when nothing was thrown, so a row that expects a refusal fails here
            // instead of passing unnoticed.
            EXPECT_STREQ("", c.error);
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

// Both 4 of 8 s and 300 of 600 s are half the recording, but only the second is warned about: the
// share missing does not decide alone.
TEST(JobChecks, TruncationIsWarnedOnlyWhenMuchIsMissing) {
    EXPECT_FALSE(truncation_warning(600.0, 598.0));
    EXPECT_FALSE(truncation_warning(std::nullopt, 10.0));
    EXPECT_FALSE(truncation_warning(600.0, 0.0)); // nothing decoded: the crop says why
    EXPECT_FALSE(truncation_warning(8.0, 4.0));   // within the few seconds of slack
    EXPECT_EQ(truncation_warning(600.0, 300.0).value_or(""),
              "WARN: the recording states 600.0 s but only 300.0 s can be read; the file is "
              "probably truncated.");
}

// A recording whose index promises more than its data holds is warned about and its
// analysis stands; an ffmpeg that delivered less than the data holds, or nothing, failed.
TEST(JobChecks, FramesShortOfTheRecordingAreWarnedOrFailedByWhatItReallyHolds) {
    // Kept in a named string because the table holds only pointers into it, which must stay valid
    // until the loop ends.
    const std::string truncated = "WARN: the recording states 600.0 s but only 300.0 s can be "
                                  "read; the file is probably truncated.";
    // Three rows state 600 s and decode 300 s; what the data holds decides between them. At 301 s
    // the result is warned about and storable, at an unknown length it is warned about but not
    // storable, and at 600 s it is an error. In rows with an error, the warning and storable
    // columns are not compared.
    const struct {
        const char* name;
        std::optional<double> stated;
        double decoded;
        std::optional<double> holds;
        bool asked;
        const char* warning;
        bool storable;
        const char* error;
    } cases[] = {
        {"whole", 600.0, 598.0, 600.0, false, "", true, ""},
        {"crashed recorder", 600.0, 300.0, 301.0, true, truncated.c_str(), true, ""},
        {"unknown hold", 600.0, 300.0, std::nullopt, true, truncated.c_str(), false, ""},
        {"silent stop", 600.0, 300.0, 600.0, true, "", true,
         "ffmpeg delivered only 300.0 s of rec.mp4 and reported success, but its video track "
         "holds 600.0 s; the analysis would be incomplete and is discarded."},
        {"no frame", 600.0, 0.0, 600.0, false, "", true,
         "ffmpeg delivered not a single frame of rec.mp4 yet reported success; without frames "
         "there is no analysis."},
        {"no frame, no length", std::nullopt, 0.0, std::nullopt, false, "", true,
         "ffmpeg delivered not a single frame of rec.mp4 yet reported success; without frames "
         "there is no analysis."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        const auto readable = [&] {
            asked = true;
            return c.holds;
        };
        try {
            const DecodedVerdict v = check_decoded(c.stated, c.decoded, readable, "rec.mp4");
            EXPECT_STREQ("", c.error);
            EXPECT_EQ(v.warning.value_or(""), c.warning);
            EXPECT_EQ(v.storable, c.storable);
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        // The demux reads the whole recording: only a shortfall pays for it.
        EXPECT_EQ(asked, c.asked);
    }
}

} // namespace
} // namespace velmora::pipeline
