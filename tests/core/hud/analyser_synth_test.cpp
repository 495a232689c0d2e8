// The timeline analyser on HUD-crop videos rendered by velmora-synth: HUD changes, kick-offs,
// breaks and the end of the video, against the scenarios' ground truth.
#include "core/hud/analyser.h"
#include "core/model/time_format.h"

#include "crop_video.h"
#include "support/media.h"
#include "synth_crop.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::hud {
namespace {

using model::Event;
using model::Payload;
using testing::analyse_crop_video;
using testing::render_crop;
using testing::timeline_events;
using velmora::testing::TempDir;

constexpr int FPS = 6;

Event ev(double t, const char* type, int match) {
    return {t, type, Payload{{"match", static_cast<long long>(match)}}};
}
Event ev(double t, const char* type) {
    return {t, type, {}};
}

struct Analysis {
    HudAnalysis result;
    std::vector<std::string> lines;
};

Analysis analyse(const std::filesystem::path& video, const std::string& my_pos = "oben") {
    Analysis run;
    run.result = analyse_crop_video(
        video, {.my_pos = my_pos,
                .analysis_fps = FPS,
                .confirm_frames = 2,
                .on_log = [&](const std::string& l) { run.lines.push_back(l); }});
    return run;
}

// The first frame of a fade-out still shows the display at more than half its opacity and
// counts as shown; the disappearance is reported on the fourth frame after it.
constexpr long long OFF_SEEN_AFTER = 4;

// The HUD's appearances and disappearances as the analyser reports them: a disappearance
// OFF_SEEN_AFTER frames after the truth's, a return on the fourth examined
// frame with HUD while hidden frames are examined once a second (3 to 4 s after the truth's).
// Returns the HUD_ON times, one per truth interval.
std::vector<double> expect_hud_changes_follow_truth(const std::vector<Event>& events,
                                                    const synth::Timeline& truth) {
    std::vector<double> on_times;
    std::vector<double> off_times;
    for (const auto& e : events) {
        if (e.type == "HUD_ON") {
            on_times.push_back(e.t);
        } else if (e.type == "HUD_OFF") {
            off_times.push_back(e.t);
        }
    }
    const auto& intervals = truth.hud_intervals();
    EXPECT_EQ(on_times.size(), intervals.size());
    const bool starts_hidden = intervals.empty() || intervals.front().on > 0;
    std::size_t off_i = 0;
    if (starts_hidden) {
        EXPECT_EQ(off_times.at(off_i++), 0.0);
    }
    for (std::size_t i = 0; i < std::min(on_times.size(), intervals.size()); ++i) {
        const double on = truth.time_of(intervals[i].on);
        if (intervals[i].on == 0) {
            EXPECT_EQ(on_times[i], 0.0);
        } else {
            EXPECT_GE(on_times[i], on + 3.0 - 1e-9) << "HUD_ON " << i;
            EXPECT_LT(on_times[i], on + 4.0) << "HUD_ON " << i;
        }
        if (intervals[i].off < truth.frame_count()) {
            EXPECT_NEAR(off_times.at(off_i++), truth.time_of(intervals[i].off + OFF_SEEN_AFTER),
                        1e-9)
                << "HUD_OFF " << i;
        }
    }
    EXPECT_EQ(off_i, off_times.size());
    return on_times;
}

// One match with a 16 s free kick (a HUD gap of about 19 s between the events), half time, a
// short replay and full time after 95 s of menus; then a second match that the video ends in,
// in its second half.
const std::string SESSION = R"({
  "seed": 3, "lead_in_s": 6,
  "matches": [
    { "my_row": "oben", "tags": {"oben": "VEL", "unten": "KSV"},
      "first_half_s": 200, "half_time_s": 25, "second_half_s": 200, "menu_after_s": 95,
      "goals": [],
      "gaps": [{"half": 1, "at_s": 60, "length_s": 16},
               {"half": 2, "at_s": 50, "length_s": 5, "kind": "replay"}] },
    { "my_row": "oben", "tags": {"oben": "VEL", "unten": "KSV"},
      "first_half_s": 75, "half_time_s": 25, "second_half_s": 20, "menu_after_s": 2,
      "goals": [] }
  ]
})";

// SESSION is rendered once for the tests that read it.
class SessionVideo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir("velmora-hud-session");
        crop_ = new testing::SynthCrop(render_crop(SESSION, dir_->path(), FPS));
    }
    static void TearDownTestSuite() {
        delete crop_;
        delete dir_;
    }
    static TempDir* dir_;
    static testing::SynthCrop* crop_;
};
TempDir* SessionVideo::dir_ = nullptr;
testing::SynthCrop* SessionVideo::crop_ = nullptr;

TEST_F(SessionVideo, Timeline) {
    const auto& crop = *crop_;
    const Analysis run = analyse(crop.video);
    const auto on = expect_hud_changes_follow_truth(run.result.events, crop.truth);
    ASSERT_EQ(on.size(), 6u);
    const auto& iv = crop.truth.hud_intervals();
    const auto off = [&](std::size_t i) { return crop.truth.time_of(iv[i].off + OFF_SEEN_AFTER); };
    const double end = crop.truth.duration_s();

    // The free kick's gap, between its events, stays below the 20 s of a break.
    EXPECT_GT(on[1] - off(0), 18.0);
    EXPECT_LT(on[1] - off(0), 20.0);

    const std::vector<Event> expected = {
        ev(0, "HUD_OFF"),
        ev(on[0], "HUD_ON"),
        ev(on[0], "MATCH_START", 1),
        ev(on[0], "KICKOFF_1", 1),
        ev(off(0), "HUD_OFF"),
        ev(on[1], "HUD_ON"), // free kick: no break
        ev(off(1), "HUD_OFF"),
        ev(off(1), "HT_START", 1),
        ev(on[2], "KICKOFF_2", 1),
        ev(on[2], "HUD_ON"),
        ev(off(2), "HUD_OFF"),
        ev(on[3], "HUD_ON"), // replay
        ev(off(3), "HUD_OFF"),
        ev(off(3), "FT", 1),
        ev(on[4], "HUD_ON"),
        ev(on[4], "MATCH_START", 2),
        ev(on[4], "KICKOFF_1", 2),
        ev(off(4), "HUD_OFF"),
        ev(off(4), "HT_START", 2),
        ev(on[5], "KICKOFF_2", 2),
        ev(on[5], "HUD_ON"),
        ev(off(5), "HUD_OFF"),
        ev(end, "FT", 2), // the video ends in the menus
    };
    EXPECT_EQ(timeline_events(run.result.events), expected);
    // The first kick-off is the truth's, seen 3-4 s late like every return of the HUD.
    EXPECT_NEAR(on[0], crop.truth.time_of(crop.truth.matches()[0].kickoff_1) + 3.5, 0.5);

    std::vector<std::string> lines;
    for (const auto& e : expected) {
        const std::string stamp = "[" + model::fmt_time(e.t) + "] ";
        lines.push_back(stamp + (e.type == "MATCH_START"
                                     ? "MATCH " + std::to_string(testing::int_of(e, "match"))
                                     : e.type));
    }
    EXPECT_EQ(run.lines, lines);
}

// Where the video ends decides the last match's full time.
TEST_F(SessionVideo, EndOfVideoClosesTheMatch) {
    struct Case {
        const char* name;
        double cut;
        std::vector<Event> ft;
    };
    const double ht_off =
        crop_->truth.time_of(crop_->truth.hud_intervals()[1].off + OFF_SEEN_AFTER);
    const double ft_off =
        crop_->truth.time_of(crop_->truth.hud_intervals()[3].off + OFF_SEEN_AFTER);
    const Case cases[] = {
        {"first half, HUD shown", 150, {}},
        {"half-time gap shorter than a break so far", 222, {}},
        {"half-time gap that is a break already", 230, {ev(ht_off, "FT", 1)}},
        {"second half, HUD shown", 350, {ev(350, "FT", 1)}},
        {"second half, HUD hidden for a replay", 284, {ev(284, "FT", 1)}},
        {"played-out second half, HUD hidden shorter than a break", 445, {ev(ft_off, "FT", 1)}},
        {"second half, HUD hidden for long", 470, {ev(ft_off, "FT", 1)}},
    };
    for (const auto& c : cases) {
        const auto part = testing::cut_video(
            crop_->video, dir_->path() / ("cut" + std::to_string(c.cut) + ".mp4"), c.cut);
        const auto events = analyse(part).result.events;
        EXPECT_EQ(testing::of_types(events, {"FT"}), c.ft) << c.name;
        EXPECT_TRUE(testing::of_types(events, {"MATCH_START"}).size() == 1) << c.name;
    }
}

// The video starts in play (no kick-off yet); the analyser's first kick-off is the return of
// the HUD after the synthetic match's half time. That match's "second half" ends after 170 s
// with 2-1; after the menus the next match kicks off at 0-0. 170 s after the analyser's
// kick-off is too early for the timeline to call full time, whatever the scores show: it takes
// the gap for half time. The tag check then sees the scores reset after a long gap and ends the
// match at the gap instead, so that it has no second half.
const std::string GAP_AT_170 = R"({
  "seed": 4, "lead_in_s": 0,
  "matches": [
    { "my_row": "oben", "tags": {"oben": "VEL", "unten": "KSV"},
      "first_half_s": 40, "half_time_s": 25, "second_half_s": 170, "menu_after_s": 40,
      "goals": [{"half": 2, "at_s": 30, "team": "MY"}, {"half": 2, "at_s": 90, "team": "MY"},
                {"half": 2, "at_s": 120, "team": "OPP"}] },
    { "my_row": "oben", "tags": {"oben": "VEL", "unten": "KSV"},
      "first_half_s": 75, "half_time_s": 25, "second_half_s": 20, "menu_after_s": 2,
      "goals": [] }
  ]
})";

TEST(AnalyserOnSynth, GapAt170SecondsEndsTheMatchOnlyThroughTheTagCheck) {
    TempDir dir;
    const auto crop = render_crop(GAP_AT_170, dir.path(), FPS);
    const Analysis run = analyse(crop.video);
    const auto on = expect_hud_changes_follow_truth(run.result.events, crop.truth);
    ASSERT_EQ(on.size(), 4u);
    const auto off = [&](std::size_t i) {
        return crop.truth.time_of(crop.truth.hud_intervals()[i].off + OFF_SEEN_AFTER);
    };
    EXPECT_EQ(on[0], 0.0); // HUD at the first frame: no kick-off there
    EXPECT_GT(off(1) - on[1], 160.0);
    EXPECT_LT(off(1) - on[1], 180.0);
    const auto phases = testing::of_types(
        run.result.events, {"MATCH_START", "KICKOFF_1", "HT_START", "KICKOFF_2", "FT"});
    ASSERT_GE(phases.size(), 5u);
    const std::vector<Event> first = {ev(on[1], "MATCH_START", 1), ev(on[1], "KICKOFF_1", 1),
                                      ev(off(1), "FT", 1)};
    EXPECT_EQ(std::vector<Event>(phases.begin(), phases.begin() + 3), first);
    const auto confirmed = testing::of_types(run.result.events, {"NEW_MATCH_CONFIRMED"});
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(testing::text_of(confirmed[0], "reason"), "LONGOFF_RESET");
    EXPECT_NEAR(confirmed[0].t, on[2] + 0.95, 1.0 / FPS);
    EXPECT_EQ(phases[3], ev(confirmed[0].t, "MATCH_START", 2));
    EXPECT_EQ(phases[4], ev(confirmed[0].t, "KICKOFF_1", 2));
    ASSERT_EQ(run.result.goals.size(), 2u); // the user's; the opponent's is not recorded
    EXPECT_EQ(run.result.goals[1].match, 1);
}

// A 42 s replay 100 s into the second half: too early for full time, long enough to be a
// match-end candidate; the same teams after it clear the candidate.
const std::string EARLY_LONG_GAP = R"({
  "seed": 6, "lead_in_s": 5,
  "matches": [
    { "my_row": "oben", "tags": {"oben": "VEL", "unten": "KSV"},
      "first_half_s": 200, "half_time_s": 25, "second_half_s": 200, "menu_after_s": 3,
      "goals": [{"half": 1, "at_s": 50, "team": "MY"}],
      "gaps": [{"half": 2, "at_s": 100, "length_s": 42, "kind": "replay"}] }
  ]
})";

TEST(AnalyserOnSynth, LongGapEarlyInTheSecondHalfIsAMatchEndCandidate) {
    TempDir dir;
    const auto crop = render_crop(EARLY_LONG_GAP, dir.path(), FPS);
    const Analysis run = analyse(crop.video);
    const auto on = expect_hud_changes_follow_truth(run.result.events, crop.truth);
    ASSERT_EQ(on.size(), 3u);
    const auto off = [&](std::size_t i) {
        return crop.truth.time_of(crop.truth.hud_intervals()[i].off + OFF_SEEN_AFTER);
    };
    const auto phases = testing::of_types(
        run.result.events, {"KICKOFF_1", "HT_START", "KICKOFF_2", "FT", "MATCH_END_CANDIDATE",
                            "MATCH_END_CANDIDATE_CLEARED", "NEW_MATCH_CONFIRMED"});
    ASSERT_EQ(phases.size(), 6u);
    EXPECT_EQ(phases[0], ev(on[0], "KICKOFF_1", 1));
    EXPECT_EQ(phases[1], ev(off(0), "HT_START", 1));
    EXPECT_EQ(phases[2], ev(on[1], "KICKOFF_2", 1));
    EXPECT_EQ(phases[3], (Event{off(1), "MATCH_END_CANDIDATE",
                                Payload{{"match", 1LL},
                                        {"reason", std::string("EARLY_2ND_LONG_OFF")},
                                        {"break_len", model::dec(on[2] - off(1), 1)},
                                        {"elapsed2", model::dec(off(1) - on[1], 1)}}}));
    EXPECT_GE(on[2] - off(1), 40.0);
    EXPECT_LT(off(1) - on[1], 180.0);
    // The same teams after the gap: the tag check drops the candidate.
    EXPECT_EQ(phases[4].type, "MATCH_END_CANDIDATE_CLEARED");
    EXPECT_EQ(testing::int_of(phases[4], "match"), 1);
    EXPECT_LE(std::stod(testing::text_of(phases[4], "dist")), 0.28);
    EXPECT_NEAR(phases[4].t, on[2] + 0.95, 1.0 / FPS);
    // The video ends 3 s into the full-time menus of a played-out second half.
    EXPECT_EQ(phases[5], ev(off(2), "FT", 1));
    ASSERT_EQ(run.result.goals.size(), 1u);
    EXPECT_EQ(run.result.goals[0].match, 1);
}

// Results tables that hold still for 20 s in the middle of the half-time menus (a few seconds
// after the HUD went) and of the 83 s of menus between two matches (half a minute after it
// went, so that it comes back like a new match's HUD). Match 2's HUD hides for a replay 8 s
// after its kick-off: a brief interruption of a match's first display.
const std::string STILL_MENUS = R"({
  "seed": 8, "lead_in_s": 6, "corner_menus": ["half_time", "between"], "still_menu_s": 20,
  "matches": [
    { "my_row": "oben", "tags": {"oben": "VEL", "unten": "KSV"},
      "first_half_s": 80, "half_time_s": 30, "second_half_s": 70, "menu_after_s": 90,
      "goals": [{"half": 1, "at_s": 40, "team": "MY"}] },
    { "my_row": "oben", "tags": {"oben": "VEL", "unten": "JUV"},
      "first_half_s": 80, "half_time_s": 25, "second_half_s": 30, "menu_after_s": 2,
      "goals": [{"half": 2, "at_s": 10, "team": "OPP"}],
      "gaps": [{"half": 1, "at_s": 8, "length_s": 5, "kind": "replay"}] }
  ]
})";

TEST(AnalyserOnSynth, StillMenusAreNoMatchAndScoreNoGoal) {
    TempDir dir;
    const auto crop = render_crop(STILL_MENUS, dir.path(), FPS);
    std::vector<std::string> lines;
    const HudAnalysis run = analyse_crop_video(
        crop.video, {.my_pos = "oben",
                     .analysis_fps = FPS,
                     .confirm_frames = 2,
                     .include_opponent_goals = true,
                     .on_log = [&](const std::string& l) { lines.push_back(l); }});
    const auto& r = run.events;
    const auto& goals = run.goals;
    // The log tells nothing of what was taken back.
    const auto lines_with = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        });
    };
    EXPECT_EQ(lines_with("] MATCH "), 2);
    EXPECT_EQ(lines_with("] GOAL "), 2);

    EXPECT_TRUE(std::is_sorted(r.begin(), r.end(),
                               [](const Event& a, const Event& b) { return a.t < b.t; }));
    const auto phases = testing::of_types(r, {"KICKOFF_1", "HT_START", "KICKOFF_2", "FT"});
    std::vector<std::pair<std::string, long long>> seen;
    for (const auto& e : phases) {
        seen.emplace_back(e.type, testing::int_of(e, "match"));
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, long long>>{{"KICKOFF_1", 1},
                                                                    {"HT_START", 1},
                                                                    {"KICKOFF_2", 1},
                                                                    {"FT", 1},
                                                                    {"KICKOFF_1", 2},
                                                                    {"HT_START", 2},
                                                                    {"KICKOFF_2", 2},
                                                                    {"FT", 2}}));
    // Each kick-off is the real one, seen 3 to 4 s late; match 2's despite its early replay.
    const auto kickoffs = testing::of_types(r, {"KICKOFF_1"});
    ASSERT_EQ(kickoffs.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const double truth = testing::secs(crop.truth, crop.truth.matches()[i].kickoff_1);
        EXPECT_GE(kickoffs[i].t, truth + 3.0 - 1e-9) << i;
        EXPECT_LT(kickoffs[i].t, truth + 4.0) << i;
    }
    // Each still table was shown as a HUD and taken back.
    const auto taken_back = testing::of_types(r, {"MENU_NOT_HUD"});
    ASSERT_EQ(crop.truth.corner_menus().size(), 3u);
    for (const auto& menu : crop.truth.corner_menus()) {
        const double from = testing::secs(crop.truth, menu.still_begin);
        const double to = testing::secs(crop.truth, menu.still_end);
        EXPECT_TRUE(std::any_of(taken_back.begin(), taken_back.end(), [&](const Event& e) {
            const double since = std::stod(testing::text_of(e, "since"));
            return since >= from && since <= to;
        })) << from;
    }
    // The true goals only.
    ASSERT_EQ(goals.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& truth = crop.truth.goals()[i];
        EXPECT_NEAR(goals[i].t, testing::secs(crop.truth, truth.frame), 1.0) << i;
        EXPECT_EQ(goals[i].team, truth.team) << i;
        EXPECT_EQ(goals[i].match, truth.match) << i;
    }
}

} // namespace
} // namespace velmora::hud
