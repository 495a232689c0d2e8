// The goal detector and the tag check inside the analyser, on HUD-crop videos rendered by
// velmora-synth, against the scenarios' ground truth.
#include "core/hud/analyser.h"

#include "crop_video.h"
#include "support/media.h"
#include "synth_crop.h"

#include <opencv2/videoio.hpp>

#include <algorithm>

#include <gtest/gtest.h>

namespace velmora::hud {
namespace {

using model::Event;
using model::GoalEvent;
using testing::analyse_crop_video;
using testing::int_of;
using testing::of_types;
using testing::render_crop;
using testing::text_of;
using velmora::testing::TempDir;

constexpr int FPS = 6;
constexpr double FRAME = 1.0 / FPS;

HudAnalysis analyse(const std::filesystem::path& video, const std::string& my_pos,
                    bool include_opponent_goals = false) {
    return analyse_crop_video(video, {.my_pos = my_pos,
                                      .analysis_fps = FPS,
                                      .confirm_frames = 2,
                                      .include_opponent_goals = include_opponent_goals});
}

std::vector<std::string> types_of(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
        out.push_back(e.type);
    }
    return out;
}

// Two goals of the user's team one second apart, an opponent goal, a goal followed by a
// replay, and HUD fades around a free kick and a replay without any goal.
const std::string GOALS = R"({
  "seed": 21, "lead_in_s": 5,
  "matches": [
    { "my_row": "oben", "tags": {"oben": "VEL", "unten": "KSV"},
      "first_half_s": 90, "half_time_s": 25, "second_half_s": 40, "menu_after_s": 2,
      "goals": [{"half": 1, "at_s": 20, "team": "MY"}, {"half": 1, "at_s": 21, "team": "MY"},
                {"half": 1, "at_s": 45, "team": "OPP"},
                {"half": 2, "at_s": 20, "team": "MY", "hud": "replay", "replay_s": 4}],
      "gaps": [{"half": 1, "at_s": 60, "length_s": 3},
               {"half": 1, "at_s": 70, "length_s": 5, "kind": "replay"}] }
  ]
})";

class GoalsVideo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir("velmora-hud-goals");
        crop_ = new testing::SynthCrop(render_crop(GOALS, dir_->path(), FPS));
    }
    static void TearDownTestSuite() {
        delete crop_;
        delete dir_;
    }
    static double change_t(std::size_t goal) {
        return crop_->truth.time_of(crop_->truth.goals().at(goal).change_frame);
    }
    static TempDir* dir_;
    static testing::SynthCrop* crop_;
};
TempDir* GoalsVideo::dir_ = nullptr;
testing::SynthCrop* GoalsVideo::crop_ = nullptr;

TEST_F(GoalsVideo, UserGoalsAreDatedAtTheConfirmation) {
    const auto r = analyse(crop_->video, "oben");
    // Confirmed on the second changed frame (confirm_frames 2), well within 0.5 s. The second
    // change came 1 s after the first: one goal. The goal before the replay is decided across
    // the replay's gap, dated at the change seen before it.
    const auto goal_events = of_types(r.events, {"GOAL", "GOAL_CATCHUP"});
    ASSERT_EQ(types_of(goal_events), (std::vector<std::string>{"GOAL", "GOAL_CATCHUP"}));
    EXPECT_NEAR(goal_events[0].t, change_t(0) + FRAME, 1e-9);
    EXPECT_NEAR(goal_events[1].t, change_t(3) + FRAME, 1e-9);
    for (const auto& g : goal_events) {
        EXPECT_EQ(text_of(g, "side"), "OBEN");
    }
    EXPECT_EQ(r.goals,
              (std::vector<GoalEvent>{{goal_events[0].t, "oben", "MY", 1, {-1, -1}, {-1, -1}},
                                      {goal_events[1].t, "oben", "MY", 1, {-1, -1}, {-1, -1}}}));
    // The fades around the free kick and the replays gave no goal, and the
    // opponent's goal was noted but not recorded.
    const auto opp = of_types(r.events, {"OPP_SCORE_IGNORED", "GOAL_OPP"});
    ASSERT_EQ(opp.size(), 1u);
    EXPECT_EQ(opp[0].type, "OPP_SCORE_IGNORED");
    EXPECT_EQ(text_of(opp[0], "side"), "UNTEN");
    EXPECT_GT(opp[0].t, change_t(2));
    EXPECT_LT(opp[0].t, change_t(2) + 0.5);
}

TEST_F(GoalsVideo, OpponentGoalsRecordedWhenAsked) {
    const auto r = analyse(crop_->video, "oben", true);
    const auto opp = of_types(r.events, {"OPP_SCORE_IGNORED", "GOAL_OPP"});
    ASSERT_EQ(opp.size(), 1u);
    EXPECT_EQ(opp[0].type, "GOAL_OPP");
    ASSERT_EQ(r.goals.size(), 3u);
    EXPECT_EQ(r.goals[1], (GoalEvent{opp[0].t, "unten", "OPP", 1, {-1, -1}, {-1, -1}}));
    // The user's goals are the same as without opponents.
    EXPECT_EQ(r.goals[0].team, "MY");
    EXPECT_EQ(r.goals[2].team, "MY");
}

// The user (lower row) scores while the HUD is hidden for 6 s, and again for 9 s: between the
// analyser's HUD_OFF and HUD_ON that is about 9 s and 12 s.
const std::string HIDDEN_GOALS = R"({
  "seed": 22, "lead_in_s": 5,
  "matches": [
    { "my_row": "unten", "tags": {"oben": "RMA", "unten": "VEL"},
      "first_half_s": 100, "half_time_s": 25, "second_half_s": 30, "menu_after_s": 2,
      "goals": [{"half": 1, "at_s": 25, "team": "MY", "hud": "hidden", "hidden_s": 6},
                {"half": 1, "at_s": 60, "team": "MY", "hud": "hidden", "hidden_s": 9}] }
  ]
})";

TEST(GoalsOnSynth, GoalsScoredWhileTheHudWasHiddenAreCaughtUpAfterAnyGap) {
    TempDir dir;
    const auto crop = render_crop(HIDDEN_GOALS, dir.path(), FPS);
    const auto r = analyse(crop.video, "unten");
    const auto hud = of_types(r.events, {"HUD_ON", "HUD_OFF"});
    // HUD_OFF 0, then on/off pairs: kick-off, first hidden goal, second hidden goal.
    ASSERT_GE(hud.size(), 6u);
    EXPECT_GT(hud[5].t - hud[4].t, 10.0);

    const auto goals = of_types(r.events, {"GOAL_CATCHUP", "GOAL", "GOAL_CAND"});
    ASSERT_EQ(types_of(goals), (std::vector<std::string>{"GOAL_CATCHUP", "GOAL_CATCHUP"}));
    EXPECT_EQ(text_of(goals[0], "side"), "UNTEN");
    EXPECT_EQ(r.goals,
              (std::vector<GoalEvent>{{hud[2].t - 1.2, "unten", "MY", 1, {-1, -1}, {-1, -1}},
                                      {hud[4].t - 1.2, "unten", "MY", 1, {-1, -1}, {-1, -1}}}));
}

// A translucent HUD over a busy, grainy, strongly compressed picture, with menus whose text
// fills the HUD's corner before kick-off, at half time and after full time. The opponent
// scores while the HUD is hidden for 6 s (about 9 s between HUD_OFF and HUD_ON).
const std::string TRANSLUCENT_WITH_CORNER_MENUS = R"({
  "seed": 64, "lead_in_s": 30, "hud_opacity": 0.65, "background": "busy", "grain": 8,
  "crf": 30, "corner_menus": ["lead_in", "half_time", "after"],
  "matches": [
    { "my_row": "oben", "tags": {"oben": "VEL", "unten": "ORD"},
      "first_half_s": 70, "half_time_s": 30, "second_half_s": 60, "menu_after_s": 30,
      "goals": [{"half": 1, "at_s": 25, "team": "MY"},
                {"half": 2, "at_s": 15, "team": "OPP", "hud": "hidden", "hidden_s": 6},
                {"half": 2, "at_s": 40, "team": "MY"}] }
  ]
})";

TEST(GoalsOnSynth, TranslucentHudAndCornerMenusGiveTheTrueGoalsAndOneMatch) {
    TempDir dir;
    const auto crop = render_crop(TRANSLUCENT_WITH_CORNER_MENUS, dir.path(), FPS);
    std::vector<std::string> log;
    const auto r = analyse_crop_video(
        crop.video, {.my_pos = "oben",
                     .analysis_fps = FPS,
                     .confirm_frames = 2,
                     .include_opponent_goals = true,
                     .on_log = [&](const std::string& line) { log.push_back(line); }});
    const auto& truth = crop.truth;

    // Every goal once, by the right team; the hidden one dated before the HUD hid.
    ASSERT_EQ(r.goals.size(), truth.goals().size()) << ::testing::PrintToString(r.goals);
    for (std::size_t i = 0; i < r.goals.size(); ++i) {
        const auto& g = truth.goals()[i];
        const double true_t =
            truth.time_of(g.hud == synth::GoalHud::Hidden ? g.hud_off : g.change_frame);
        EXPECT_EQ(r.goals[i].team, g.team) << i;
        EXPECT_NEAR(r.goals[i].t, true_t, 2.0) << i;
    }
    const auto catch_up = of_types(r.events, {"GOAL_OPP"});
    ASSERT_EQ(catch_up.size(), 1u);
    EXPECT_TRUE(std::get<bool>(*catch_up[0].payload.find("catch_up")));

    // The menus were taken for the HUD and taken back; one match with its true phases.
    EXPECT_FALSE(of_types(r.events, {"MENU_NOT_HUD"}).empty());
    const auto& m = truth.matches().at(0);
    const auto phase = [&](const char* type) {
        const auto found = of_types(r.events, {type});
        EXPECT_EQ(found.size(), 1u) << type;
        return found.empty() ? -1.0 : found[0].t;
    };
    EXPECT_NEAR(phase("HT_START"), truth.time_of(m.ht_start), 1.0);
    EXPECT_NEAR(phase("FT"), truth.time_of(m.ft), 1.0);
    EXPECT_NEAR(phase("KICKOFF_1"), truth.time_of(m.kickoff_1), 3.5);
    EXPECT_EQ(of_types(r.events, {"MATCH_START"}).size(), 1u);
    // Nothing of the menus reached the log either: one match, and only the true goals.
    const auto lines_with = [&](const std::string& text) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    EXPECT_EQ(lines_with("] MATCH "), 1) << ::testing::PrintToString(log);
    EXPECT_EQ(lines_with("] GOAL "), 3) << ::testing::PrintToString(log);
}

// A row that flashes, or a strip over it, after each goal: the tags are covered, and the
// display is no menu. After a goal scored while the display was hidden, it comes back under
// the banner, whose tag is then no evidence that the user's team changed rows. On the default
// look, on thin light digits straight on the panel (their strokes never reach the white of a
// disc) and on outlined light digits on a dark disc over a busy picture with a longer banner.
TEST(GoalsOnSynth, GoalBannersOverTheRowTakeNothingBack) {
    const struct {
        const char* name;
        std::string look;
        const char* banner_s;
    } looks[] = {
        {"default", "", "4"},
        {"thin", R"("digit_font": "DejaVuSans-ExtraLight", "polarity": "light_on_dark",
  "score_box": "none", "digit_height": 1.0, )",
         "4"},
        {"outlined", R"("digit_font": "DejaVuSans-BoldOblique", "polarity": "light_on_dark",
  "score_box": "disc", "digit_height": 0.9, "digit_outline": 1, "hud_opacity": 0.75,
  "background": "busy", "grain": 2, "crf": 27, )",
         "5"},
    };
    for (const auto& look : looks) {
        for (const char* banner : {"flash", "strip"}) {
            SCOPED_TRACE(std::string(banner) + " " + look.name);
            TempDir dir;
            const std::string scenario = "{ " + look.look + R"(
  "seed": 4, "lead_in_s": 4, "goal_banner_s": )" +
                                         look.banner_s + R"(, "goal_banner": ")" + banner + R"(",
  "matches": [
    { "my_row": "oben", "tags": {"oben": "VEL", "unten": "ORD"},
      "first_half_s": 80, "half_time_s": 20, "second_half_s": 30, "menu_after_s": 2,
      "goals": [{"half": 1, "at_s": 8, "team": "MY"}, {"half": 1, "at_s": 40, "team": "OPP"},
                {"half": 1, "at_s": 58, "team": "MY", "hud": "hidden", "hidden_s": 5},
                {"half": 2, "at_s": 12, "team": "MY"}] }
  ]
})";
            // Thin strokes and outlines at the job's own enlargement of the corner.
            const auto crop = render_crop(scenario, dir.path(), FPS, look.look.empty() ? 1 : 3);
            const auto r = analyse(crop.video, "oben", true);
            ASSERT_EQ(r.goals.size(), 4u) << ::testing::PrintToString(r.goals);
            for (std::size_t i = 0; i < r.goals.size(); ++i) {
                const auto& g = crop.truth.goals()[i];
                const bool hidden = g.hud == synth::GoalHud::Hidden;
                EXPECT_EQ(r.goals[i].team, g.team) << i;
                // A goal scored out of sight is dated shortly before the display hid.
                EXPECT_NEAR(r.goals[i].t, crop.truth.time_of(hidden ? g.hud_off : g.change_frame),
                            hidden ? 2.0 : 0.5)
                    << i;
            }
            EXPECT_TRUE(of_types(r.events, {"MENU_NOT_HUD"}).empty());
            EXPECT_TRUE(of_types(r.events, {"TEAM_POS_SWITCH"}).empty());
            EXPECT_EQ(of_types(r.events, {"MATCH_START"}).size(), 1u);
        }
    }
}

// The user's score box flickers between two new digits for 13 s: synthetic frames of the
// scores 1 and 2, interleaved frame by frame, spliced into the frames of 0.
TEST(GoalsOnSynth, FlickeringChangeEndsInSettleTimeout) {
    TempDir dir;
    const auto crop = render_crop(R"({
      "seed": 23, "lead_in_s": 5,
      "matches": [
        { "my_row": "oben", "tags": {"oben": "VEL", "unten": "KSV"},
          "first_half_s": 80, "half_time_s": 10, "second_half_s": 10, "menu_after_s": 1,
          "goals": [{"half": 1, "at_s": 30, "team": "MY"}, {"half": 1, "at_s": 45, "team": "MY"}] }
      ]
    })",
                                  dir.path(), FPS);
    std::vector<cv::Mat> frames;
    {
        cv::VideoCapture in(crop.video.string(), cv::CAP_FFMPEG);
        cv::Mat f;
        while (in.read(f)) {
            frames.push_back(f.clone());
        }
    }
    const auto at = [&](double t) { return static_cast<std::size_t>(std::lround(t * FPS)); };
    ASSERT_GE(frames.size(), at(85));
    const auto out_path = dir / "flicker.avi";
    cv::VideoWriter out(out_path.string(), cv::CAP_FFMPEG,
                        cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), FPS, frames[0].size());
    ASSERT_TRUE(out.isOpened());
    for (std::size_t i = 0; i < at(70); ++i) {
        const double t = static_cast<double>(i) / FPS;
        if (t < 20.0) {
            out.write(frames[i]); // 0-0
        } else if (t < 33.0) {
            const std::size_t k = i - at(20);
            // score 1 shows from 35 s, score 2 from 50 s
            out.write(k % 2 == 0 ? frames[at(36) + k % 48] : frames[at(51) + k % 48]);
        } else {
            out.write(frames[at(51) + (i - at(33)) % at(30)]);
        }
    }
    out.release();

    const auto r = analyse(out_path, "oben");
    const auto det = of_types(r.events, {"GOAL_CAND", "SETTLE_TIMEOUT", "GOAL", "BASELINE_OBEN"});
    ASSERT_EQ(types_of(det), (std::vector<std::string>{"BASELINE_OBEN", "GOAL_CAND",
                                                       "SETTLE_TIMEOUT", "BASELINE_OBEN"}));
    EXPECT_NEAR(det[1].t, 20.0 + FRAME, 1e-9);
    EXPECT_GT(det[2].t - det[1].t, 10.0);
    EXPECT_LT(det[2].t - det[1].t, 10.0 + 2 * FRAME);
    EXPECT_EQ(text_of(det[2], "side"), "OBEN");
    EXPECT_GT(det[3].t, 33.0); // a fresh baseline once the box holds still
    EXPECT_TRUE(r.goals.empty());
}

// Match 1: a 0-0 half time after 200 s (full time if the scores counted as reset), a 2-1 at
// full time after a short second half; match 2 kicks off at 0-0 after 35 s of menus (full
// time only if the scores count as reset).
const std::string RESET = R"({
  "seed": 24, "lead_in_s": 5,
  "matches": [
    { "my_row": "oben", "tags": {"oben": "VEL", "unten": "KSV"},
      "first_half_s": 200, "half_time_s": 25, "second_half_s": 60, "menu_after_s": 35,
      "goals": [{"half": 2, "at_s": 10, "team": "MY"}, {"half": 2, "at_s": 25, "team": "OPP"},
                {"half": 2, "at_s": 40, "team": "MY"}] },
    { "my_row": "oben", "tags": {"oben": "VEL", "unten": "KSV"},
      "first_half_s": 75, "half_time_s": 25, "second_half_s": 20, "menu_after_s": 2,
      "goals": [] }
  ]
})";

TEST(GoalsOnSynth, ScoresResetOnlyAtANewZeroZero) {
    TempDir dir;
    const auto crop = render_crop(RESET, dir.path(), FPS);
    const auto r = analyse(crop.video, "oben");
    const auto phases =
        of_types(r.events, {"KICKOFF_1", "HT_START", "KICKOFF_2", "FT", "NEW_MATCH_CONFIRMED"});
    ASSERT_GE(phases.size(), 3u);
    // 0-0 before and after the half-time gap: no reset, so half time although 197 s passed.
    EXPECT_EQ(phases[1].type, "HT_START");
    EXPECT_GT(phases[1].t - phases[0].t, 180.0);
    EXPECT_EQ(phases[2].type, "KICKOFF_2");

    // 2-1 before the gap, 0-0 after: a reset, so full time (the match is far too short for
    // any other rule), and the new match is not ended again by the tag check.
    ASSERT_EQ(types_of(phases),
              (std::vector<std::string>{"KICKOFF_1", "HT_START", "KICKOFF_2", "FT", "KICKOFF_1",
                                        "HT_START", "KICKOFF_2", "FT"}));
    EXPECT_EQ(int_of(phases[4], "match"), 2);
}

// After a lead-in of 40 s the first kick-off comes with a long gap, a 0-0 and no score seen
// before: the tag check would take that for a new match and start match 2 0.95 s after match
// 1, had the timeline not just begun match 1 at this very return of the HUD.
TEST(GoalsOnSynth, TagCheckLeavesAGapAloneThatAlreadyStartedTheMatch) {
    TempDir dir;
    const auto crop = render_crop(R"({
      "seed": 26, "lead_in_s": 40,
      "matches": [
        { "my_row": "oben", "tags": {"oben": "VEL", "unten": "KSV"},
          "first_half_s": 75, "half_time_s": 25, "second_half_s": 20, "menu_after_s": 2,
          "goals": [] }
      ]
    })",
                                  dir.path(), FPS);
    const auto r = analyse(crop.video, "oben");
    const auto starts = of_types(r.events, {"MATCH_START", "NEW_MATCH_CONFIRMED"});
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(int_of(starts[0], "match"), 1);
    EXPECT_GT(starts[0].t, 40.0);
}

// Match 1 with the user on top ends 1-0 after short halves; match 2, after 100 s of menus,
// has the user's team in the lower row.
const std::string SWITCH = R"({
  "seed": 27, "lead_in_s": 5,
  "matches": [
    { "my_row": "oben", "tags": {"oben": "VEL", "unten": "KSV"},
      "first_half_s": 75, "half_time_s": 25, "second_half_s": 45, "menu_after_s": 100,
      "goals": [{"half": 1, "at_s": 20, "team": "MY"}] },
    { "my_row": "unten", "tags": {"oben": "JUV", "unten": "VEL"},
      "first_half_s": 75, "half_time_s": 25, "second_half_s": 30, "menu_after_s": 2,
      "goals": [{"half": 1, "at_s": 25, "team": "MY"}, {"half": 2, "at_s": 10, "team": "OPP"}] }
  ]
})";

TEST(GoalsOnSynth, SideSwitchInTheSecondMatch) {
    TempDir dir;
    const auto crop = render_crop(SWITCH, dir.path(), FPS);
    const auto r = analyse(crop.video, "oben", true);
    const auto ev = of_types(r.events, {"TEAM_TAGSIG_LEARNED", "TEAM_POS_SWITCH", "BASELINE_OBEN",
                                        "BASELINE_UNTEN", "NEW_MATCH_CONFIRMED", "KICKOFF_1"});
    const auto sw = of_types(ev, {"TEAM_POS_SWITCH"});
    ASSERT_EQ(sw.size(), 1u);
    EXPECT_EQ(text_of(sw[0], "old"), "oben");
    EXPECT_EQ(text_of(sw[0], "new"), "unten");
    const double match2_t = crop.truth.time_of(crop.truth.matches()[1].kickoff_1);
    EXPECT_GT(sw[0].t, match2_t);
    EXPECT_LT(sw[0].t, match2_t + 5.0);
    // After the switch, baselines are taken on the lower row only.
    bool after = false;
    for (const auto& e : ev) {
        after = after || e.type == "TEAM_POS_SWITCH";
        if (after) {
            EXPECT_NE(e.type, "BASELINE_OBEN");
        }
    }
    EXPECT_FALSE(of_types(ev, {"BASELINE_UNTEN"}).empty());
    EXPECT_EQ(of_types(r.events, {"KICKOFF_1"}).size(), 2u);
    ASSERT_EQ(r.goals.size(), 3u);
    EXPECT_EQ(r.goals[0].side, "oben");
    EXPECT_EQ(r.goals[0].team, "MY");
    EXPECT_EQ(r.goals[0].match, 1);
    EXPECT_EQ(r.goals[1].side, "unten");
    EXPECT_EQ(r.goals[1].team, "MY");
    EXPECT_EQ(r.goals[1].match, 2);
    EXPECT_EQ(r.goals[2].side, "oben");
    EXPECT_EQ(r.goals[2].team, "OPP");
    EXPECT_EQ(r.goals[2].match, 2);
}

// The video starts in play, so the analyser's match 1 kicks off after the synthetic half
// time; 40 s of menus later other teams play. The tags were chosen to differ as much as the
// synthetic lettering allows: a set distance of about 0.42 here (0.4 counts as other teams;
// ordinary tags stay near 0.1-0.3, and at scale 2 even these fall just below 0.4).
TEST(GoalsOnSynth, OtherTeamsAfterALongGapConfirmANewMatch) {
    TempDir dir;
    const auto crop = render_crop(R"({
      "seed": 25, "lead_in_s": 0,
      "matches": [
        { "my_row": "oben", "tags": {"oben": "MMM", "unten": "WMW"},
          "first_half_s": 30, "half_time_s": 25, "second_half_s": 60, "menu_after_s": 40,
          "goals": [] },
        { "my_row": "oben", "tags": {"oben": "111", "unten": "T1T"},
          "first_half_s": 75, "half_time_s": 25, "second_half_s": 20, "menu_after_s": 2,
          "goals": [] }
      ]
    })",
                                  dir.path(), FPS);
    const auto r = analyse(crop.video, "oben");
    const auto hud = of_types(r.events, {"HUD_OFF"});
    const auto ev = of_types(r.events, {"HT_START", "KICKOFF_2", "FT", "NEW_MATCH_CONFIRMED",
                                        "MATCH_START", "KICKOFF_1", "TEAM_POS_SWITCH"});
    // The gap that the timeline took for half time (too early for full time) ends match 1
    // instead: no second half of it.
    ASSERT_GE(ev.size(), 6u);
    EXPECT_EQ(types_of(std::vector<Event>(ev.begin(), ev.begin() + 6)),
              (std::vector<std::string>{"MATCH_START", "KICKOFF_1", "FT", "NEW_MATCH_CONFIRMED",
                                        "MATCH_START", "KICKOFF_1"}));
    const Event& confirmed = ev[3];
    EXPECT_EQ(text_of(confirmed, "reason"), "LONGOFF_TAGS");
    EXPECT_GE(std::stod(text_of(confirmed, "dist")), 0.4);
    EXPECT_EQ(std::get<bool>(*confirmed.payload.find("reset")), false);
    // Full time at the gap's HUD_OFF.
    EXPECT_TRUE(
        std::any_of(hud.begin(), hud.end(), [&](const Event& e) { return e.t == ev[2].t; }));
    EXPECT_EQ(int_of(ev[5], "match"), 2);
}

} // namespace
} // namespace velmora::hud
