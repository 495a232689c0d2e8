/*
 * Checks that scenario JSON turns into the expected structures and that faulty input is refused
 * with an error naming the faulty field. Most tests start from the valid text in GOOD, swap one
 * piece with replaced(), parse the result and compare fields or the message of the Error thrown.
 * Later tests lay a separate look object over a scenario. The last two load the scenario files in
 * the source tree and check the properties other code relies on, so editing those files can fail
 * tests here.
 */
#include "synth/scenario.h"
#include "synth/timeline.h"

#include "core/model/error.h"
#include "support/media.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace velmora::synth {
namespace {

// A valid one-match scenario; each bad case below changes one piece of it.
const std::string GOOD = R"({
  "seed": 3, "fps": 10, "lead_in_s": 4,
  "matches": [{
    "my_row": "oben", "tags": {"oben": "VEL", "unten": "ORD"},
    "first_half_s": 30, "half_time_s": 20, "second_half_s": 30, "menu_after_s": 3,
    "goals": [
      {"half": 1, "at_s": 10, "team": "MY"},
      {"half": 2, "at_s": 5, "team": "OPP", "hud": "replay", "replay_s": 4, "hide_after_s": 0.5},
      {"half": 2, "at_s": 15, "team": "MY", "hud": "hidden", "hidden_s": 6}
    ],
    "gaps": [{"half": 1, "at_s": 20, "length_s": 3}]
  }]
})";

// Swaps only the first occurrence of from, so the text must be long enough to hit the intended
// spot: "half": 1 alone would match the first goal, never the gap further down. Text that is
// absent from GOOD records a failure, and the replace at npos then throws std::out_of_range, so a
// case cannot silently run on unchanged input after GOOD is edited.
std::string replaced(const std::string& from, const std::string& to) {
    std::string s = GOOD;
    const auto pos = s.find(from);
    EXPECT_NE(pos, std::string::npos) << from;
    return s.replace(pos, from.size(), to);
}

TEST(Scenario, ReadsAllFields) {
    const Scenario s = parse_scenario(GOOD);
    EXPECT_EQ(s.seed, 3u);
    EXPECT_EQ(s.fps, 10);
    EXPECT_DOUBLE_EQ(s.lead_in_s, 4.0);
    ASSERT_EQ(s.matches.size(), 1u);
    const MatchSpec& m = s.matches[0];
    EXPECT_EQ(m.my_row, "oben");
    EXPECT_EQ(m.tag_unten, "ORD");
    // GOOD leaves out kickoff_scene_s, so this value can come only from the parser.
    EXPECT_DOUBLE_EQ(m.kickoff_scene_s, 3.0); // default
    ASSERT_EQ(m.goals.size(), 3u);
    EXPECT_EQ(m.goals[1].hud, GoalHud::Replay);
    EXPECT_DOUBLE_EQ(*m.goals[1].hide_after_s, 0.5);
    EXPECT_EQ(m.goals[2].hud, GoalHud::Hidden);
    // The JSON key is hidden_s, but the value lands in off_s.
    EXPECT_DOUBLE_EQ(m.goals[2].off_s, 6.0);
    ASSERT_EQ(m.gaps.size(), 1u);
    // The gap in GOOD names no kind, so this checks the default.
    EXPECT_EQ(m.gaps[0].kind, GapKind::FreeKick);
}

TEST(Scenario, ReadsTheLookAndDefaultsToThePlainOne) {
    // GOOD has no look field at all, so whatever is in this Look is a default. It is kept for the
    // second group of default checks further down.
    const Look plain = parse_scenario(GOOD).look;
    EXPECT_EQ(plain.hud_opacity, 1.0);
    EXPECT_EQ(plain.background, Background::Plain);
    EXPECT_EQ(plain.grain, 0.0);
    // crf is an optional: without the field it stays empty instead of taking a number.
    EXPECT_FALSE(plain.crf);
    EXPECT_TRUE(plain.corner_menus.empty());
    EXPECT_EQ(plain.still_menu_s, 0.0);

    // Look fields sit at the top level beside seed, not in an object of their own, so extending
    // the seed entry is enough to add them.
    const Look look = parse_scenario(replaced(R"("seed": 3)", R"("seed": 3, "hud_opacity": 0.7,
        "background": "busy", "grain": 6, "crf": 30, "corner_menus": ["half_time", "lead_in"],
        "still_menu_s": 20)"))
                          .look;
    EXPECT_DOUBLE_EQ(look.hud_opacity, 0.7);
    EXPECT_EQ(look.background, Background::Busy);
    EXPECT_DOUBLE_EQ(look.grain, 6.0);
    // Comparing the optional with a plain number also fails when it is empty, so no separate
    // has_value check is needed.
    EXPECT_EQ(look.crf, 30);
    EXPECT_TRUE(plain.digit_font.empty());
    EXPECT_FALSE(plain.digit_height);
    EXPECT_EQ(plain.polarity, Polarity::DarkOnLight);
    EXPECT_EQ(plain.score_box, BoxShape::Disc);
    EXPECT_EQ(plain.goal_banner_s, 0.0);

    const Look style = parse_scenario(replaced(R"("seed": 3)", R"("seed": 3,
        "digit_font": "DejaVuSans-Bold", "digit_height": 0.6, "polarity": "light_on_dark",
        "score_box": "none", "digit_outline": 2, "goal_banner_s": 4, "goal_banner": "pulse")"))
                           .look;
    // The scenario gives only the stem; the parser resolves it to a font file. Only the file name
    // is compared, because the directory depends on the machine.
    EXPECT_EQ(style.digit_font_file.filename(), "DejaVuSans-Bold.ttf");
    EXPECT_EQ(style.digit_height, 0.6);
    EXPECT_EQ(style.polarity, Polarity::LightOnDark);
    EXPECT_EQ(style.score_box, BoxShape::None);
    EXPECT_EQ(style.digit_outline, 2);
    EXPECT_EQ(style.goal_banner_s, 4.0);
    EXPECT_EQ(style.goal_banner, GoalBanner::Pulse);
    // The JSON lists half_time before lead_in and leaves out the other two stretches, so this
    // checks lookup by stretch in both directions.
    EXPECT_TRUE(look.corner_menu(MenuStretch::LeadIn));
    EXPECT_TRUE(look.corner_menu(MenuStretch::HalfTime));
    EXPECT_FALSE(look.corner_menu(MenuStretch::Between));
    EXPECT_FALSE(look.corner_menu(MenuStretch::After));
    EXPECT_DOUBLE_EQ(look.still_menu_s, 20.0);
}

TEST(Scenario, ReplayDelayDefaultsToSeededValueBetween03And06) {
    // Without the field, the parser itself must fill hide_after_s; the optional is dereferenced on
    // the next line on that ground.
    const Scenario s = parse_scenario(replaced(R"(, "hide_after_s": 0.5)", ""));
    const double d = *s.matches[0].goals[1].hide_after_s;
    EXPECT_GE(d, 0.3);
    EXPECT_LE(d, 0.6);
    // Parses the same text a second time. The seed is unchanged, so the drawn delay must be
    // identical to the last bit, hence the exact comparison of doubles.
    EXPECT_EQ(
        d,
        *parse_scenario(replaced(R"(, "hide_after_s": 0.5)", "")).matches[0].goals[1].hide_after_s);
}

TEST(Scenario, BadInputNamesTheField) {
    // json is the complete scenario text, already altered, so a case can also be something other
    // than a variation of GOOD.
    struct Case {
        std::string json;
        std::string expected; // part of the message
    };
    // The timing cases near the end depend on the numbers in GOOD. A gap at 28 s lasting 3 s ends
    // at 31 s, past the 30 s half. The replay goal at 5 s hides the HUD after 0.5 s for 4 s, so
    // from 5.5 to 9.5 s, and a gap from 6 to 9 s falls inside that. A goal at 21 s falls inside
    // the gap from 20 to 23 s. Changing a time in GOOD means working these through again.
    const Case cases[] = {
        {"{ \"matches\": [ ", "not valid JSON"},
        {"[]", "(top level): expected an object"},
        {"{}", "matches: missing"},
        {R"({"matches": []})", "matches: needs at least one match"},
        {replaced(R"("first_half_s": 30, )", ""), "matches[0].first_half_s: missing"},
        {replaced(R"("first_half_s": 30)", R"("first_half_s": "30")"),
         "matches[0].first_half_s: expected a number"},
        {replaced(R"("my_row": "oben")", R"("my_row": "top")"),
         "matches[0].my_row: expected one of"},
        {replaced(R"("unten": "ORD")", R"("unten": "or")"), "matches[0].tags.unten"},
        {replaced(R"("team": "OPP")", R"("team": "THEM")"), "matches[0].goals[1].team"},
        {replaced(R"("replay_s": 4, )", ""), "matches[0].goals[1].replay_s: missing"},
        {replaced(R"("half": 1, "at_s": 10, "team": "MY")",
                  R"("half": 3, "at_s": 10, "team": "MY")"),
         "matches[0].goals[0].half: must be between 1 and 2"},
        {replaced(R"("menu_after_s": 3)", R"("menu_after": 3)"),
         "matches[0].menu_after: unknown field"},
        {replaced(R"("seed": 3)", R"("seed": -1)"), "seed: must be between"},
        {replaced(R"("fps": 10)", R"("fps": 1000)"), "fps: must be between 1 and 120"},
        // The look.
        {replaced(R"("seed": 3)", R"("seed": 3, "hud_opacity": 1.5)"),
         "hud_opacity: must be between 0.2 and 1"},
        {replaced(R"("seed": 3)", R"("seed": 3, "background": "crowd")"),
         R"(background: expected one of "plain", "busy")"},
        {replaced(R"("seed": 3)", R"("seed": 3, "grain": -1)"), "grain: must be between 0 and 40"},
        {replaced(R"("seed": 3)", R"("seed": 3, "crf": 30.5)"), "crf: expected a whole number"},
        {replaced(R"("seed": 3)", R"("seed": 3, "corner_menus": "after")"),
         "corner_menus: expected a list"},
        {replaced(R"("seed": 3)", R"("seed": 3, "corner_menus": ["after", "lunch"])"),
         R"(corner_menus[1]: expected one of "lead_in", "half_time", "between", "after")"},
        {replaced(R"("seed": 3)", R"("seed": 3, "corner_menus": ["after", "after"])"),
         R"(corner_menus[1]: "after" is listed twice)"},
        // The display style.
        {replaced(R"("seed": 3)", R"("seed": 3, "digit_font": "NoSuchFont-Bold")"),
         R"(digit_font: no font file "NoSuchFont-Bold.ttf")"},
        {replaced(R"("seed": 3)", R"("seed": 3, "digit_height": 0.5)"),
         "digit_height: must be between 0.6 and 1"},
        {replaced(R"("seed": 3)", R"("seed": 3, "polarity": "inverse")"),
         R"(polarity: expected one of "dark_on_light", "light_on_dark")"},
        {replaced(R"("seed": 3)", R"("seed": 3, "score_box": "square")"),
         R"(score_box: expected one of "disc", "rounded", "none")"},
        {replaced(R"("seed": 3)", R"("seed": 3, "score_box": "none")"),
         R"(score_box: "none" puts the digit on the dark panel)"},
        {replaced(R"("seed": 3)", R"("seed": 3, "digit_outline": 1.5)"),
         "digit_outline: expected a whole number"},
        {replaced(R"("seed": 3)", R"("seed": 3, "goal_banner_s": 12)"),
         "goal_banner_s: must be between 0 and 10"},
        {replaced(R"("seed": 3)", R"("seed": 3, "goal_banner": "wave")"),
         R"(goal_banner: expected one of "strip", "flash", "pulse")"},
        {replaced(R"("seed": 3)", R"("seed": 3, "still_menu_s": 20)"),
         "still_menu_s: needs corner_menus to stand in"},
        {replaced(R"("seed": 3)", R"("seed": 3, "corner_menus": ["after"], "still_menu_s": -2)"),
         "still_menu_s: must be between 0 and 600"},
        // Timing that does not fit the halves.
        {replaced(R"("at_s": 10, "team": "MY")", R"("at_s": 31, "team": "MY")"),
         "matches[0].goals[0]: at_s lies outside half 1"},
        {replaced(R"("at_s": 20, "length_s": 3)", R"("at_s": 28, "length_s": 3)"),
         "matches[0].gaps[0]: its HUD gap does not fit into half 1"},
        {replaced(R"({"half": 1, "at_s": 20, "length_s": 3})",
                  R"({"half": 2, "at_s": 6, "length_s": 3})"),
         "matches[0].gaps[0]: its HUD gap overlaps the one of matches[0].goals[1]"},
        {replaced(R"("at_s": 10, "team": "MY")", R"("at_s": 21, "team": "MY")"),
         "matches[0].goals[0]: the score would change while the HUD is hidden for "
         "matches[0].gaps[0]"},
    };
    for (const Case& c : cases) {
        try {
            parse_scenario(c.json);
            // Non-fatal, so one wrongly accepted case does not hide the results of those after it.
            ADD_FAILURE() << "accepted: " << c.expected;
        } catch (const Error& e) {
            // Looks for a part of the message, so wording around the field path and reason may
            // change freely. Another exception type is not caught here and ends the whole test.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
                << "message: " << e.what() << "\nexpected: " << c.expected;
        }
    }
}

// Twenty goals for one team make the last one, index 19, the first to push the score beyond 19.
// The message must name that goal and not the match as a whole.
TEST(Scenario, MoreThanNineteenGoalsForOneTeamIsRefused) {
    std::string goals;
    for (int i = 0; i < 20; ++i) {
        // The goals fall at 2, 3, up to 21 s, all within the 30 s half and with no gaps defined,
        // so no timing rule can refuse the scenario before the score limit does. The comma goes
        // before every goal but the first, since JSON allows no trailing one.
        goals += (i ? "," : "") + std::string(R"({"half": 1, "at_s": )") + std::to_string(2 + i) +
                 R"(, "team": "OPP"})";
    }
    const std::string json = R"({"matches": [{"my_row": "unten", "tags": {"oben": "AAA",
        "unten": "BBB"}, "first_half_s": 30, "half_time_s": 20, "second_half_s": 30,
        "goals": [)" + goals +
                             "]}]}";
    try {
        parse_scenario(json);
        FAIL() << "accepted";
    } catch (const Error& e) {
        EXPECT_NE(
            std::string(e.what()).find("matches[0].goals[19]: a team's score would exceed 19"),
            std::string::npos)
            << e.what();
    }
}

TEST(Scenario, StyleOverlayReplacesLookFieldsOnly) {
    // The base sets grain and crf, the overlay sets grain and polarity. That covers three
    // outcomes: grain is overridden from 5 to 2, crf survives at 30, and polarity is added.
    const Scenario s =
        parse_scenario_with_look(replaced(R"("seed": 3)", R"("seed": 3, "grain": 5, "crf": 30)"),
                                 R"({"grain": 2, "polarity": "light_on_dark"})");
    EXPECT_EQ(s.look.grain, 2.0);
    EXPECT_EQ(s.look.crf, 30);
    EXPECT_EQ(s.look.polarity, Polarity::LightOnDark);
    EXPECT_EQ(s.matches.size(), 1u);
    // Only the first pair spells out its type; the list's element type is deduced from it and the
    // others convert to it. The seed entry is valid in a scenario but must be refused in an
    // overlay, and the grain entry shows that overlay values get the same range check.
    for (const auto& [look, expected] :
         {std::pair<std::string, std::string>{R"({"seed": 4})", "look.seed: not a look field"},
          {R"({"grain": 50})", "grain: must be between 0 and 40"},
          {R"(["grain"])", "look: expected an object"}}) {
        try {
            // GOOD parses by itself, so an error here must come from the overlay.
            parse_scenario_with_look(GOOD, look);
            ADD_FAILURE() << "accepted " << look;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
}

// The bundled scenarios parse and keep the timings the analyser's rules need: breaks of at
// least 20 s once the analyser's detection delays (about 3 s) are counted, halves short of
// 180 s so that every first-half break is a half time, but long enough to show the HUD for the
// minute a match shows at least, short HUD gaps below 17 s.
TEST(Scenario, BundledScenariosAreUsable) {
    const auto dir = testing::source_dir() / "tools" / "synth" / "scenarios";
    for (const char* name :
         {"demo", "two_matches_switch", "zero_zero_half_time", "catch_up_goal"}) {
        // Adds the scenario's name to failures raised inside the loop, which would otherwise look
        // alike for the four files.
        SCOPED_TRACE(name);
        const Scenario s = load_scenario(dir / (std::string(name) + ".json"));
        // The loaded name must equal the file's stem, so renaming a bundled file has to keep the
        // two in step.
        EXPECT_EQ(s.name, name);
        for (const MatchSpec& m : s.matches) {
            // 18 s of break plus about 3 s of detection delay gives about 21 s, above the 20 s the
            // analyser needs.
            EXPECT_GE(m.half_time_s, 18.0);
            EXPECT_LT(m.first_half_s, 180.0);
            EXPECT_GE(m.first_half_s, 75.0);
            for (const GapSpec& g : m.gaps) {
                EXPECT_LT(g.length_s, 17.0);
            }
        }
        // Building the timeline at the scenario's own frame rate also shows that the parsed values
        // can be laid out, beyond merely parsing.
        const Timeline tl(s, s.fps);
        EXPECT_LE(tl.duration_s(), 400.0);
    }
    const Scenario demo = load_scenario(dir / "demo.json");
    // Fatal on purpose: the next lines index the first match and must not run on an empty list.
    ASSERT_EQ(demo.matches.size(), 1u);
    EXPECT_GE(demo.matches[0].goals.size(), 3u);
    EXPECT_LE(demo.matches[0].goals.size(), 4u);

    const Scenario two = load_scenario(dir / "two_matches_switch.json");
    ASSERT_EQ(two.matches.size(), 2u);
    // The player's side has to differ between the two matches, as this file exists to exercise
    // that switch.
    EXPECT_NE(two.matches[0].my_row, two.matches[1].my_row);
    EXPECT_GE(two.matches[0].menu_after_s, 40.0);

    const Scenario catch_up = load_scenario(dir / "catch_up_goal.json");
    const auto& g = catch_up.matches[0].goals[0];
    EXPECT_EQ(g.hud, GoalHud::Hidden);
    EXPECT_EQ(g.team, "MY");
    // Analyser gap = this gap + 2.75 to 3.75 s (debounce at 12 fps, 1 s sampling while hidden).
    EXPECT_GE(g.off_s + 2.75, 8.0);
    // Together the two bounds leave off_s between 5.25 and 6.25 s: 5.25 + 2.75 is 8, and 6.25 +
    // 3.75 is 10. Either end of the delay range thus keeps the analyser's gap within 8 to 10 s.
    EXPECT_LE(g.off_s + 3.75, 10.0);
}

// The harness's scenarios parse; the translucent and menu ones keep the look they are for.
TEST(Scenario, BenchScenariosParse) {
    int translucent = 0;
    int menus = 0;
    int still_menus = 0;
    for (const auto& e :
         std::filesystem::directory_iterator(testing::source_dir() / "bench" / "hud_scenarios")) {
        SCOPED_TRACE(e.path().string());
        const Scenario s = load_scenario(e.path());
        // The condition adds 0 or 1, so a scenario counts only if it has all four traits at once;
        // a translucent HUD on the plain background does not count.
        translucent += s.look.hud_opacity < 1.0 && s.look.background == Background::Busy &&
                       s.look.grain > 0.0 && s.look.crf.has_value();
        menus += !s.look.corner_menus.empty();
        // The default of 0 lies below the range, so scenarios without a still menu are not
        // counted.
        still_menus += s.look.still_menu_s >= 15.0 && s.look.still_menu_s <= 30.0;
    }
    // These minimums also make the test fail when the directory holds no scenarios, where the loop
    // would check nothing.
    EXPECT_GE(translucent, 2);
    EXPECT_GE(menus, 2);
    EXPECT_GE(still_menus, 3);
}

} // namespace
} // namespace velmora::synth
