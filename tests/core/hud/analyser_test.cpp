#include "core/hud/analyser.h"
#include "core/pipeline/hud_pass.h"

#include "crop_video.h"
#include "support/media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace velmora::hud {
namespace {

using model::Event;
using testing::analyse_crop_video;
using testing::Segment;
using testing::write_crop_video;
using velmora::testing::TempDir;

TEST(AnalyseHudCrop, InputWithoutFramesGivesEmptyLists) {
    // An ffmpeg that ends well without a frame, as for a recording shorter than one.
    const auto source = pipeline::open_grey_frames(
        {velmora::testing::ffmpeg_path().string(), "-nostats", "-f", "lavfi", "-i",
         "color=size=420x160:rate=5:duration=0", "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"},
        {420, 160}, 5.0, 0);
    const auto r = analyze_hud_frames(*source, {.my_pos = "oben", .analysis_fps = 5});
    EXPECT_TRUE(r.events.empty());
    EXPECT_TRUE(r.goals.empty());
}

// The events of the timeline (HUD state and match phases), without the goal detector's.
std::vector<Event> timeline_events(const std::vector<Event>& events) {
    static const std::set<std::string> types = {
        "HUD_ON",   "HUD_OFF",   "MATCH_START", "KICKOFF_1",
        "HT_START", "KICKOFF_2", "FT",          "MATCH_END_CANDIDATE"};
    std::vector<Event> out;
    std::copy_if(events.begin(), events.end(), std::back_inserter(out),
                 [](const Event& e) { return types.count(e.type) > 0; });
    return out;
}

Event ev(double t, const char* type, int match) {
    return {t, type, model::Payload{{"match", static_cast<long long>(match)}}};
}
Event ev(double t, const char* type) {
    return {t, type, {}};
}

// 5 fps; both halves show the HUD for more than the minute a match shows at least. While the
// HUD is hidden one frame per second is examined, so a return is seen at the
// fourth examined frame with HUD (3 s after it reappears, on the 1 s grid that began at the
// HUD_OFF), a disappearance at the fourth frame without (0.6 s after).
TEST(AnalyseHudCrop, DebouncesHudChangesAndSamplesHiddenStretches) {
    TempDir dir;
    const auto video = write_crop_video(
        dir / "s.avi", {{5, false}, {80, true}, {25, false}, {70, true}, {3, false}, {10, true}});
    std::vector<std::string> lines;
    std::vector<double> progress;
    const auto r = analyse_crop_video(video,
                                      {.my_pos = "oben",
                                       .analysis_fps = 5,
                                       .confirm_frames = 3,
                                       .on_log = [&](const std::string& l) { lines.push_back(l); },
                                       .on_prog = [&](double p) { progress.push_back(p); }},
                                      965);
    const auto events = timeline_events(r.events);
    const std::vector<Event> expected = {
        ev(0, "HUD_OFF"),          ev(8, "HUD_ON"),     ev(8, "MATCH_START", 1),
        ev(8, "KICKOFF_1", 1),     ev(85.6, "HUD_OFF"), ev(85.6, "HT_START", 1),
        ev(113.6, "KICKOFF_2", 1), ev(113.6, "HUD_ON"), ev(180.6, "HUD_OFF"),
        ev(186.6, "HUD_ON"),       ev(193.0, "FT", 1),
    };
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(events[i].t, expected[i].t, 1e-9) << i;
        EXPECT_EQ(events[i].type, expected[i].type) << i;
        EXPECT_EQ(events[i].payload, expected[i].payload) << i;
    }
    EXPECT_EQ(lines,
              (std::vector<std::string>{"[00:00] HUD_OFF", "[00:08] HUD_ON", "[00:08] MATCH 1",
                                        "[00:08] KICKOFF_1", "[01:25] HUD_OFF", "[01:25] HT_START",
                                        "[01:53] KICKOFF_2", "[01:53] HUD_ON", "[03:00] HUD_OFF",
                                        "[03:06] HUD_ON", "[03:13] FT"}));
    // 965 frames. Reports come for examined frames at multiples of 10: 0-40 while hidden
    // (steps of 5 from 0), 50-420 and 570-900 and 940-960 while shown; the hidden stretches
    // after 85.6 s and 180.6 s step through odd multiples of 5 and report nothing.
    ASSERT_EQ(progress.size(), 5u + 38u + 34u + 3u);
    for (std::size_t i = 0; i < progress.size(); ++i) {
        const double index = progress[i] * 965;
        EXPECT_NEAR(index, std::round(index / 10) * 10, 1e-6);
        if (i > 0) {
            EXPECT_GT(progress[i], progress[i - 1]);
        }
    }
    EXPECT_DOUBLE_EQ(progress.back(), 960.0 / 965.0);
    // 168 frames of the hidden stretches were passed over without decoding.
    EXPECT_EQ(r.frames, 965);
    EXPECT_EQ(r.examined, 797);
}

TEST(AnalyseHudCrop, HudShownAtTheFirstFrameIsNoKickOff) {
    TempDir dir;
    const auto video = write_crop_video(dir / "s.avi", {{30, true}, {25, false}, {10, true}});
    const auto events =
        timeline_events(analyse_crop_video(video, {.my_pos = "unten", .analysis_fps = 5}).events);
    const std::vector<Event> expected = {
        ev(0, "HUD_ON"),          ev(30.6, "HUD_OFF"),
        ev(58.6, "HUD_ON"),       ev(58.6, "MATCH_START", 1),
        ev(58.6, "KICKOFF_1", 1),
    };
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(events[i].t, expected[i].t, 1e-9) << i;
        EXPECT_EQ(events[i].type, expected[i].type) << i;
    }
}

} // namespace
} // namespace velmora::hud
