// The score display's styles: TrueType digits, polarity, box shapes, outlines, two-digit
// scores, goal banners, and what the analyser's presence test makes of each.
#include "synth/digit_font.h"
#include "synth/hud_painter.h"
#include "synth/renderer.h"
#include "synth/scenario.h"
#include "synth/timeline.h"
#include "synth_fixtures.h"

#include "core/hud/geometry.h"
#include "core/hud/presence.h"
#include "core/model/error.h"
#include "support/media.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace velmora::synth {
namespace {

namespace fs = std::filesystem;

// The part of the frame that the tests here render, placed at the origin so that HUD_PANEL and
// OBEN_SCORE can index the rendered image directly. Moving it off the origin would break those
// lookups.
const cv::Rect CORNER{0, 0, 420, 160};
constexpr int CROP_SCALE = 3; // the crop stage's enlargement

// ALL_SCENES drawn in a style given as look fields.
Scenario styled(const std::string& look_json) {
    // The matches and the seed come from the same base for every style, because an overlay may
    // hold look fields only. Results for two styles therefore differ by their look alone.
    return parse_scenario_with_look(test::ALL_SCENES, look_json);
}

// What the analyser's presence test makes of one frame: the grey corner with its noise,
// enlarged like the crop stage does.
bool seen(Renderer& r, const Timeline& tl, long long frame) {
    // The order matters: noise goes onto the grey image at its original size, so the cubic
    // enlargement smooths it together with the picture. Added after the resize, it would be finer
    // than what the presence test is meant to face. The frame number is passed to the noise as
    // well as to the timeline.
    cv::Mat bgr;
    cv::Mat grey;
    r.render(tl.state(frame), bgr);
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    r.add_noise(grey, frame);
    cv::Mat big;
    cv::resize(grey, big, cv::Size(), CROP_SCALE, CROP_SCALE, cv::INTER_CUBIC);
    // The regions are derived from the enlarged size, 1260 by 480 for CORNER, and so must be
    // computed after the resize.
    const hud::RoisCrop rois = hud::rois_for_crop(big.cols, big.rows);
    return hud::is_hud_on_from_hud_crop(big, rois);
}

// Frames with the HUD fully shown and no goal banner, and how many of them the presence test
// sees.
struct Seen {
    int frames = 0;
    int seen = 0;
    // With no frames the share is 0 and not a division by zero, so a style that never shows the
    // HUD fails a minimum share instead of passing it.
    double share() const { return frames ? static_cast<double>(seen) / frames : 0.0; }
};

// The frame rate sets how densely the timeline is sampled: a lower one checks fewer frames and
// runs faster over the same scenes. One renderer serves the whole run.
Seen presence_over(const Scenario& s, int fps) {
    const Timeline tl(s, fps);
    Renderer r(s.seed, CORNER, s.look);
    Seen out;
    for (const HudInterval& h : tl.hud_intervals()) {
        // off is exclusive: it is the first frame after the interval.
        for (long long f = h.on; f < h.off; ++f) {
            // A negative banner_row means that no goal banner is showing. Banner frames are left
            // out of both counters, so they neither lower nor raise the share.
            if (tl.state(f).banner_row < 0) {
                ++out.frames;
                out.seen += seen(r, tl, f);
            }
        }
    }
    return out;
}

// Draws the HUD alone on a fresh canvas of one colour, without scene or noise, so two results
// differ only through the content, the painter's look or the colour underneath.
cv::Mat grey_hud(HudPainter& painter, const HudContent& hud, const cv::Scalar& under) {
    cv::Mat img(CORNER.size(), CV_8UC3, under);
    painter.draw(img, CORNER.tl(), hud, 1.0);
    cv::Mat grey;
    cv::cvtColor(img, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

// Reads the file as it is; binary mode keeps line endings from being translated.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

TEST(Styles, EachPolarityAndBoxShapeIsSeenByThePresenceTest) {
    // Over plain grass every frame of the HUD must pass, opaque or at the lowest opacity of the
    // sweep (the dark box is then translucent too).
    const char* shapes[] = {
        R"("polarity": "dark_on_light", "score_box": "disc")",
        R"("polarity": "dark_on_light", "score_box": "rounded")",
        R"("polarity": "light_on_dark", "score_box": "disc")",
        R"("polarity": "light_on_dark", "score_box": "rounded")",
        R"("polarity": "light_on_dark", "score_box": "none", "digit_outline": 2)",
    };
    // Five shapes times two remaining settings give ten looks. Dark on light with no box is
    // missing from the shapes because the parser refuses that pair.
    for (const char* shape : shapes) {
        for (const char* rest : {R"("digit_font": "DejaVuSans-Bold", "digit_height": 0.9)",
                                 R"("digit_height": 0.8, "hud_opacity": 0.55)"}) {
            // The two fragments carry no braces of their own and are joined into one JSON object
            // here, so they must not repeat a field.
            const std::string look = std::string("{") + shape + ", " + rest + "}";
            SCOPED_TRACE(look);
            const Seen s = presence_over(styled(look), 2);
            // Guards the next check: if hardly any frames were sampled, seen == frames would hold
            // while proving little, and with zero frames it would prove nothing.
            ASSERT_GT(s.frames, 100);
            EXPECT_EQ(s.seen, s.frames);
        }
    }
}

// The styles of the harness's sweep: the presence test sees each on at least 90 % of its HUD
// frames without a banner, except those listed here, whose shares are printed for the record.
// The list says what the analyser cannot see; it is no target of the synth.
TEST(Styles, SweepStylesAreSeenByThePresenceTestOrListed) {
    // The keys are file stems from the styles directory, so renaming a style means renaming its
    // entry. The values are explanations for the reader; no check uses them.
    const std::map<std::string, std::string> unseen = {
        {"choose_dejavu_sans_extralight", "thin light strokes never reach 215 after the blur"},
        {"choose_dejavu_serif_bold", "a dark digit of 60 % height is under 8 % of the region"},
        {"check_liberation_serif_bold", "a dark digit of 60 % height is under 8 % of the region"},
        {"choose_dejavu_condensed", "a regular condensed dark digit is under 8 % of the region"},
        {"check_roboto_condensed", "a regular condensed dark digit is under 8 % of the region"},
        {"check_freesans", "FreeSans's thin dark strokes are under 8 % of the region"},
        {"check_freesans_oblique", "FreeSans's thin dark strokes are under 8 % of the region"},
        {"choose_dejavu_condensed_bold", "bright boards behind the translucent dark box"},
        {"check_roboto_condensed_bold", "bright boards behind the translucent dark box"},
    };
    const auto dir = testing::source_dir() / "bench" / "hud_styles";
    int styles = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().stem().string();
        SCOPED_TRACE(name);
        const auto style = nlohmann::json::parse(read_text(e.path()));
        // The overlay is taken as text, so the look object is turned back into JSON text first.
        // Other fields of the style file, such as its set, must stay out, as they are not look
        // fields.
        const Seen s = presence_over(styled(style["look"].dump()), 3);
        ++styles;
        // Printed before the check and for listed and unlisted styles alike, so the record is
        // complete even when some fail.
        std::printf("%-36s seen on %5.1f %% of %d frames\n", name.c_str(), 100.0 * s.share(),
                    s.frames);
        if (!unseen.count(name)) {
            // Non-fatal, so the remaining styles are still measured after one falls short.
            EXPECT_GE(s.share(), 0.9);
        }
    }
    EXPECT_GE(styles, 20);
}

TEST(Styles, SweepStylesSplitByFontFamilyAndCoverTheRanges) {
    std::map<std::string, std::set<std::string>> families; // set -> font families
    std::set<std::string> fonts;
    std::set<std::string> shapes;
    std::set<std::string> banners;
    // Both minimums start at 1.0, the same value used below when a style leaves the field out, so
    // an absent field never lowers them.
    double lowest_height = 1.0;
    double lowest_opacity = 1.0;
    int max_crf = 0;
    for (const auto& e : fs::directory_iterator(testing::source_dir() / "bench" / "hud_styles")) {
        SCOPED_TRACE(e.path().string());
        const auto style = nlohmann::json::parse(read_text(e.path()));
        const std::string set = style["set"];
        ASSERT_TRUE(set == "choose" || set == "check");
        // rfind with position 0 can match only at the start, which makes this a prefix test: a
        // file whose set is "check" must be named "check_" and so on.
        EXPECT_EQ(e.path().filename().string().rfind(set + "_", 0), 0u); // the name says the set
        const auto& look = style["look"];
        for (const auto& scenario :
             fs::directory_iterator(testing::source_dir() / "bench" / "hud_style_scenarios")) {
            // Pairs this style with every sweep scenario, so a combination that the parser refuses
            // fails here and not in the middle of a sweep. The limit is 720 s of video for each
            // pair.
            const Scenario s = parse_scenario_with_look(read_text(scenario.path()), look.dump());
            EXPECT_LE(Timeline(s, s.fps).duration_s(), 12 * 60.0);
        }
        // A style without digit_font is counted under the name Hershey, as a font and as a family.
        const std::string font = look.value("digit_font", "Hershey");
        fonts.insert(font);
        std::string family;
        for (const char* f : {"Hershey", "DejaVu", "Liberation", "Free", "Roboto"}) {
            // Keeps the earlier value unless the font's name starts with f, so "DejaVuSans-Bold"
            // ends up as "DejaVu". A font from none of these families leaves the string empty and
            // stops the test below; a new family must be added to the list.
            family = font.rfind(f, 0) == 0 ? f : family;
        }
        ASSERT_FALSE(family.empty()) << font;
        families[set].insert(family);
        shapes.insert(look.value("polarity", "dark_on_light") + "/" +
                      look.value("score_box", "disc"));
        // The banner kind counts only when the banner lasts longer than 0 s. The four expected
        // entries are therefore strip, flash, pulse and none.
        banners.insert(look.value("goal_banner_s", 0.0) > 0 ? look.value("goal_banner", "strip")
                                                            : "none");
        lowest_height = std::min(lowest_height, look.value("digit_height", 1.0));
        lowest_opacity = std::min(lowest_opacity, look.value("hud_opacity", 1.0));
        max_crf = std::max(max_crf, look.value("crf", 0));
    }
    // Checking one direction is enough, since a shared family would be in both sets. Fonts of one
    // family look alike, so sharing one would let the check set repeat what the choose set has
    // already covered.
    for (const std::string& f : families["choose"]) {
        EXPECT_FALSE(families["check"].count(f)) << f << " is in both sets";
    }
    EXPECT_GE(fonts.size(), 20u);
    // Two polarities times three boxes make six pairs, less the refused dark_on_light/none.
    EXPECT_EQ(shapes.size(), 5u);
    EXPECT_EQ(banners.size(), 4u);
    EXPECT_LE(lowest_height, 0.6);
    EXPECT_LE(lowest_opacity, 0.55);
    EXPECT_GE(max_crf, 32);
}

TEST(Styles, TwoDigitScoresFitTheBoxAndDifferFromTheirNeighbours) {
    for (const char* look : {"{}", R"({"digit_font": "DejaVuSansCondensed-Bold"})",
                             R"({"digit_font": "LiberationMono-Bold", "polarity": "light_on_dark",
                                "score_box": "none", "digit_height": 1.0, "digit_outline": 2})"}) {
        SCOPED_TRACE(look);
        HudPainter painter(styled(look).look);
        std::map<int, cv::Mat> boxes;
        // The baseline with both scores at 0, against which the rest of the panel must stay
        // unchanged.
        const cv::Mat zero = grey_hud(painter, {"VEL", "ORD", 0, 0, ""}, cv::Scalar(60, 120, 60));
        for (const int score : {1, 9, 10, 11, 19}) {
            const cv::Mat g = grey_hud(painter, {"VEL", "ORD", score, 0, ""}, {60, 120, 60});
            // Only the score region changes with the score.
            cv::Mat outside = g != zero;
            // Blanks the score region in the mask only; the comparison made a new image, so g
            // keeps its pixels for the copy below. A digit spilling over the box would leave
            // non-zero pixels outside.
            outside(OBEN_SCORE).setTo(0);
            EXPECT_EQ(cv::countNonZero(outside), 0) << score;
            boxes[score] = g(OBEN_SCORE).clone();
        }
        // Mean absolute grey difference over the whole score region, from 0 to 255. Background
        // pixels count too, so even clearly different digits give fairly small numbers.
        const auto differ = [&](int a, int b) {
            cv::Mat d;
            cv::absdiff(boxes[a], boxes[b], d);
            return cv::mean(d)[0];
        };
        // A one-digit and a two-digit score differ clearly; so do two two-digit ones.
        EXPECT_GT(differ(9, 10), 20.0);
        EXPECT_GT(differ(10, 11), 8.0);
        EXPECT_GT(differ(1, 11), 20.0);
    }
    // The scenario scripts 9 to 10 to 11 for one team; the truth and the picture follow.
    std::string goals;
    for (int i = 0; i < 11; ++i) {
        // Goals fall at 3, 6, up to 33 s, inside the 40 s half, and all go to the same team.
        goals += (i ? "," : "") + std::string(R"({"half": 1, "at_s": )") +
                 std::to_string(3 + 3 * i) + R"(, "team": "MY"})";
    }
    const Scenario s = parse_scenario(R"({"lead_in_s": 2, "matches": [{"my_row": "unten",
        "tags": {"oben": "AAA", "unten": "BBB"}, "first_half_s": 40, "half_time_s": 20,
        "second_half_s": 10, "goals": [)" +
                                      goals + "]}]}");
    const Timeline tl(s, 5);
    ASSERT_EQ(tl.goals().size(), 11u);
    // Index 9 is the tenth goal, and a goal's entry holds the score after it.
    EXPECT_EQ(tl.goals()[9].score_unten, 10);
    EXPECT_EQ(tl.goals()[10].score_unten, 11);
    // The state on the goal's own frame already carries the new score, so truth and picture change
    // together.
    EXPECT_EQ(tl.state(tl.goals()[10].frame).score_unten, 11);
    EXPECT_EQ(tl.truth_json()["matches"][0]["my_score"], 11);
}

// The same HUD is drawn over black and over white, and the difference at a pixel tells how much
// background shows through: 0 where it is opaque, 255 where nothing is drawn. At an opacity of
// 0.55 the box lets through 45 %, about 115 grey levels.
TEST(Styles, TranslucentDarkBoxShowsTheBackgroundAroundAnOpaqueDigit) {
    HudPainter painter(styled(R"({"polarity": "light_on_dark", "score_box": "rounded",
                                  "hud_opacity": 0.55, "digit_font": "DejaVuSans-Bold"})")
                           .look);
    const HudContent hud{"VEL", "ORD", 8, 0, ""};
    const cv::Mat over_black = grey_hud(painter, hud, cv::Scalar::all(0));
    const cv::Mat over_white = grey_hud(painter, hud, cv::Scalar::all(255));
    cv::Mat diff;
    cv::absdiff(over_black, over_white, diff);
    const cv::Mat box = diff(OBEN_SCORE);
    // The box's corners show 45 % of what is behind; the digit's core nothing.
    EXPECT_NEAR(box.at<uchar>(2, 2), 0.45 * 255, 2.0);
    int opaque = 0;
    for (int y = 0; y < box.rows; ++y) {
        for (int x = 0; x < box.cols; ++x) {
            // Counts pixels that are bright even over black and do not change over white.
            // Brightness alone would not prove opacity, and no change alone would not show that
            // the pixel belongs to the light digit.
            opaque += over_black(OBEN_SCORE).at<uchar>(y, x) > 230 && box.at<uchar>(y, x) == 0;
        }
    }
    EXPECT_GT(opaque, 30);
}

TEST(Styles, GoalBannerShowsInsideThePanelForItsSecondsOnly) {
    // Renders the same frames with and without the banner. Scenes, seed and the other look fields
    // are equal, and no noise is added, so whatever differs between the two pictures is the
    // banner.
    for (const char* kind : {"strip", "flash", "pulse"}) {
        SCOPED_TRACE(kind);
        const Scenario plain = styled(R"({"polarity": "light_on_dark", "score_box": "none"})");
        const Scenario banner =
            styled(std::string(R"({"polarity": "light_on_dark", "score_box": "none",)") +
                   R"("goal_banner_s": 3, "goal_banner": ")" + kind + R"("})");
        const int fps = 10;
        const Timeline tp(plain, fps);
        const Timeline tb(banner, fps);
        Renderer rp(plain.seed, CORNER, plain.look);
        Renderer rb(banner.seed, CORNER, banner.look);
        const GoalTruth& g = tb.goals()[0]; // an "on" goal of the upper row
        ASSERT_EQ(g.row, "oben");
        int changed_frames = 0;
        int score_covered = 0;
        // Runs from 2 frames before the goal to 1 s after the banner's end: at 10 fps that is 42
        // frames, of which the 30 from g.frame on may differ. The rest prove that the banner
        // starts and stops on time.
        for (long long f = g.frame - 2; f < g.frame + 4 * fps; ++f) {
            cv::Mat a;
            cv::Mat b;
            rp.render(tp.state(f), a);
            rb.render(tb.state(f), b);
            cv::Mat d;
            cv::absdiff(a, b, d);
            cv::cvtColor(d, d, cv::COLOR_BGR2GRAY);
            const bool during = f >= g.frame && f < g.frame + 3 * fps;
            cv::Mat outside = d.clone();
            outside(HUD_PANEL).setTo(0);
            EXPECT_EQ(cv::countNonZero(outside), 0) << f;
            if (!during) {
                EXPECT_EQ(cv::countNonZero(d), 0) << f;
            }
            changed_frames += during && cv::countNonZero(d) > 0;
            // Counts a frame when more than 100 pixels of the score region differ by more than 40
            // grey levels, so faint changes at an edge do not pass as covering the score.
            score_covered += cv::countNonZero(d(OBEN_SCORE) > 40) > 100;
        }
        // Half of the banner's 30 frames, so 15.
        EXPECT_GE(changed_frames, 3 * fps / 2); // flashes and pulses rest part of the time
        EXPECT_GT(score_covered, 0);            // it passes over the score region
    }
}

TEST(Styles, FontsAreFoundByStemAndRefusedWhenMissingAmbiguousOrBroken) {
    const auto dejavu = find_font("DejaVuSans-Bold");
    ASSERT_TRUE(dejavu);
    EXPECT_EQ(dejavu->filename(), "DejaVuSans-Bold.ttf");
    // A stem cut short by one letter must find nothing, so the match is on the whole stem and not
    // a prefix. A missing font gives an empty optional, not an error.
    EXPECT_FALSE(find_font("DejaVuSans-Bol"));

    const testing::TempDir dir;
    fs::create_directories(dir.path() / "a");
    fs::create_directories(dir.path() / "b");
    // Two copies with the same stem in sibling directories: the search goes into subdirectories
    // and must refuse to pick one, since the choice would depend on the order in which they are
    // visited.
    fs::copy_file(*dejavu, dir.path() / "a" / "Twin.ttf");
    fs::copy_file(*dejavu, dir.path() / "b" / "Twin.ttf");
    std::ofstream(dir.path() / "a" / "Broken.ttf") << "not a font";
    try {
        find_font("Twin", dir.path());
        ADD_FAILURE() << "an ambiguous stem was accepted";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("ambiguous"), std::string::npos) << e.what();
    }
    // The file has the right extension but no font data, so the failure has to come from loading
    // it and must surface as the project's own Error.
    EXPECT_THROW(DigitFont(dir.path() / "a" / "Broken.ttf"), Error);
    // The digits are cut to their ink: a 1 is narrower than an 8, a 10 wider than both.
    DigitFont font(*dejavu);
    EXPECT_LT(font.ink("1").cols, font.ink("8").cols);
    EXPECT_GT(font.ink("10").cols, font.ink("8").cols);
}

} // namespace
} // namespace velmora::synth
