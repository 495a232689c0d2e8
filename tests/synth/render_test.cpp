/*
 * Checks that the pictures of a synthetic match recording agree with the truth written for it. A
 * scenario text becomes a Timeline, which gives the state of each frame and the true goals,
 * matches and HUD intervals; a Renderer draws such a state, and the tests measure the pixels. Most
 * render tests draw only the HUD corner, and one of them compares that corner with the full
 * picture. The order within a frame is fixed: render in colour, convert to grey, then add the
 * noise for that frame number. The timeline tests at the end check the numbers themselves without
 * drawing.
 */
#include "synth/hud_painter.h"
#include "synth/renderer.h"
#include "synth/scenario.h"
#include "synth/timeline.h"
#include "synth_fixtures.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace velmora::synth {

// Sums up a grey region in three numbers: its contrast, its share of bright pixels and its share
// of dark ones. The light blur comes first so that single noisy pixels do not count as bright or
// dark. The region must have one channel, as countNonZero requires.
test::Presence test::measure_presence(const cv::Mat& grey_region) {
    cv::Mat blurred;
    cv::GaussianBlur(grey_region, blurred, cv::Size(3, 3), 0);
    cv::Scalar mean;
    cv::Scalar stddev;
    cv::meanStdDev(blurred, mean, stddev);
    // As a double, so that the divisions below give shares between 0 and 1 and not whole numbers.
    const double n = static_cast<double>(blurred.total());
    return {stddev[0], cv::countNonZero(blurred > 215) / n, cv::countNonZero(blurred < 70) / n};
}

namespace {

using test::measure_presence;

// The part of the picture that holds the HUD. It starts at the origin, so the same region
// rectangles fit both a corner picture and a full frame.
const cv::Rect CORNER{0, 0, 420, 160};

// The grey HUD corner of one frame as the recording shows it (noise included).
cv::Mat corner_grey(Renderer& r, const Timeline& tl, long long frame) {
    cv::Mat bgr;
    cv::Mat grey;
    // The noise goes on after the grey conversion and depends on the frame number, so the same
    // frame has to be passed to both calls.
    r.render(tl.state(frame), bgr);
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    r.add_noise(grey, frame);
    return grey;
}

bool in_hud_interval(const Timeline& tl, long long frame) {
    for (const HudInterval& h : tl.hud_intervals()) {
        // The interval is half open: off is the first frame on which the HUD no longer counts as
        // shown.
        if (frame >= h.on && frame < h.off) {
            return true;
        }
    }
    return false;
}

// Which digit a score region shows: the nearest of freshly drawn boxes 0..9.
int read_digit(const cv::Mat& grey_corner, const cv::Rect& region) {
    int best = -1;
    double best_d = 1e9;
    double second_d = 1e9;
    for (int d = 0; d <= 9; ++d) {
        // Each candidate is drawn on a plain panel with the drawing functions of the HUD itself,
        // rim first and box on top, and then compared inside the region only.
        cv::Mat ref(CORNER.size(), CV_8UC3, PANEL_BGR);
        draw_score_rim(ref, CORNER.tl(), region);
        draw_score_box(ref, CORNER.tl(), region, d);
        cv::Mat ref_grey;
        cv::cvtColor(ref, ref_grey, cv::COLOR_BGR2GRAY);
        cv::Mat diff;
        cv::absdiff(ref_grey(region), grey_corner(region), diff);
        const double m = cv::mean(diff)[0];
        if (m < best_d) {
            // The old best becomes the runner-up before it is replaced; otherwise second_d would
            // miss it and the clarity check below would compare with a digit further off.
            second_d = best_d;
            best_d = m;
            best = d;
        } else if (m < second_d) {
            second_d = m;
        }
    }
    // The runner-up must be more than three times as far away: a best difference of 2 needs the
    // next one above 6. A failure here does not stop the test, and the best guess is still
    // returned.
    EXPECT_LT(best_d * 3.0, second_d) << "digit " << best << " is not clearly recognisable";
    return best;
}

// Holds both score boxes of each frame to the truth: inside a HUD interval they must pass with
// room to spare, outside it they must not look present, even while the HUD is fading.
TEST(Render, ScoreBoxesPassThePresenceThresholdsExactlyWhileTheHudIsShown) {
    const Timeline tl(parse_scenario(test::ALL_SCENES), 5);
    Renderer corner(tl.scenario().seed, CORNER);
    std::map<Scene, int> off_frames;
    int fade_frames = 0;
    for (long long f = 0; f < tl.frame_count(); ++f) {
        const cv::Mat grey = corner_grey(corner, tl, f);
        const bool on = in_hud_interval(tl, f);
        const FrameState st = tl.state(f);
        for (const cv::Rect& box : {OBEN_SCORE, UNTEN_SCORE}) {
            const test::Presence p = measure_presence(grey(box));
            if (on) {
                // Clearly above the thresholds: contrast, a bright disc and a dark digit.
                EXPECT_GE(p.stddev, 40.0) << "frame " << f;
                EXPECT_GE(p.white, 0.2) << "frame " << f;
                EXPECT_GE(p.dark, 0.1) << "frame " << f;
            } else {
                EXPECT_FALSE(p.present()) << "frame " << f << " scene " << to_string(st.scene)
                                          << " alpha " << st.hud_alpha << " std " << p.stddev
                                          << " white " << p.white << " dark " << p.dark;
            }
        }
        if (!on) {
            // Counts the frames without HUD per scene, so that the loop below can show that the
            // scenario really reached each of these scenes.
            ++off_frames[st.scene];
            // The comparison adds 1 for a frame on which the HUD is partly faded.
            fade_frames += st.hud_alpha > 0.0;
        }
    }
    // The scenario went through every HUD-less scene, fades included.
    for (Scene s : {Scene::Menu, Scene::KickoffScene, Scene::FreeKick, Scene::Replay,
                    Scene::Celebration, Scene::HalfTimeCard, Scene::FullTimeCard}) {
        // A scene that never came up is created here with a count of 0, so it fails the check by
        // name.
        EXPECT_GT(off_frames[s], 0) << to_string(s);
    }
    EXPECT_GT(fade_frames, 10);

    // The full 1080p picture has the same corner, and nothing else changes the verdict.
    Renderer full(tl.scenario().seed);
    // Both sides of the edges are taken: the first frame with HUD, the one before it, the first
    // frame after the second interval, and the last frame of all.
    for (const long long f : {tl.hud_intervals()[0].on, tl.hud_intervals()[0].on - 1,
                              tl.hud_intervals()[1].off, tl.frame_count() - 1}) {
        cv::Mat bgr;
        full.render(tl.state(f), bgr);
        ASSERT_EQ(bgr.size(), cv::Size(1920, 1080));
        cv::Mat grey;
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        full.add_noise(grey, f);
        for (const cv::Rect& box : {OBEN_SCORE, UNTEN_SCORE}) {
            EXPECT_EQ(measure_presence(grey(box)).present(), in_hud_interval(tl, f)) << f;
        }
        cv::Mat diff;
        // The corner must match pixel for pixel, noise included. This is what lets the other tests
        // draw only the small canvas and still speak for the full picture.
        cv::absdiff(grey(CORNER), corner_grey(corner, tl, f), diff);
        EXPECT_EQ(cv::countNonZero(diff), 0) << "frame " << f;
    }
}

TEST(Render, ScoreDigitChangesOnTheGoalFrameOfTheTruth) {
    for (const int fps : {5, 12}) {
        SCOPED_TRACE(fps);
        const Timeline tl(parse_scenario(test::ALL_SCENES), fps);
        Renderer r(tl.scenario().seed, CORNER);
        // Fatal, because the loop below would pass without checking anything if there were no
        // goals.
        ASSERT_EQ(tl.goals().size(), 5u);
        for (const GoalTruth& g : tl.goals()) {
            SCOPED_TRACE(g.frame);
            // The row of the goal decides which box must change; the other box is read as well, to
            // show that it keeps its score.
            const cv::Rect& scored = g.row == "oben" ? OBEN_SCORE : UNTEN_SCORE;
            const cv::Rect& other = g.row == "oben" ? UNTEN_SCORE : OBEN_SCORE;
            const int after = g.row == "oben" ? g.score_oben : g.score_unten;
            const int other_score = g.row == "oben" ? g.score_unten : g.score_oben;
            ASSERT_TRUE(in_hud_interval(tl, g.frame));
            const cv::Mat now = corner_grey(r, tl, g.frame);
            EXPECT_EQ(read_digit(now, scored), after);
            EXPECT_EQ(read_digit(now, other), other_score);
            // The last frame with the HUD shown before the change still has the old digit.
            const long long before = g.hud == GoalHud::Hidden ? g.hud_off - 1 : g.frame - 1;
            // A hidden goal counts from the moment the HUD is back. At 5 fps the one in this
            // scenario has the HUD going off at frame 160 and returning at 190, so the old digit
            // is read from frame 159 and not from 189.
            ASSERT_TRUE(in_hud_interval(tl, before));
            const cv::Mat then = corner_grey(r, tl, before);
            // A goal adds exactly one to its own row, so the earlier digit is one lower.
            EXPECT_EQ(read_digit(then, scored), after - 1);
            EXPECT_EQ(read_digit(then, other), other_score);
            EXPECT_DOUBLE_EQ(g.frame / static_cast<double>(fps), tl.time_of(g.frame));
        }
    }
}

TEST(Render, TagsShowTheTeamsOfEachMatchInTheirRows) {
    const Timeline tl(parse_scenario(test::ALL_SCENES), 5);
    Renderer r(tl.scenario().seed, CORNER);
    // Draws the given tag on a plain panel and returns the mean grey difference from the picture
    // within the region; 0 would be a perfect match.
    const auto tag_diff = [&](const cv::Mat& grey, const cv::Rect& region, const std::string& tag) {
        cv::Mat ref(CORNER.size(), CV_8UC3, PANEL_BGR);
        draw_tag(ref, CORNER.tl(), region, tag);
        cv::Mat ref_grey;
        cv::cvtColor(ref, ref_grey, cv::COLOR_BGR2GRAY);
        cv::Mat diff;
        cv::absdiff(ref_grey(region), grey(region), diff);
        return cv::mean(diff)[0];
    };
    for (const MatchTruth& m : tl.matches()) {
        // The HUD is shown from the kickoff frame on, so this is the first frame on which the tags
        // of the match can be read.
        const cv::Mat grey = corner_grey(r, tl, m.kickoff_1);
        for (const auto& [region, tag] :
             {std::pair{OBEN_TAG, m.tag_oben}, std::pair{UNTEN_TAG, m.tag_unten}}) {
            const double own = tag_diff(grey, region, tag);
            EXPECT_LT(own, 3.0) << tag;
            // The limit is relative to the match with the right tag: if that differs by 2, each
            // other name has to differ by more than 17.
            for (const std::string other : {"VEL", "ORD", "JUV"}) {
                if (other != tag) {
                    // Different teams look clearly different.
                    EXPECT_GT(tag_diff(grey, region, other), own + 15.0) << tag << " vs " << other;
                }
            }
        }
    }
}

TEST(Render, FramesDependOnlyOnStateAndSeed) {
    const Timeline tl(parse_scenario(test::ALL_SCENES), 5);
    // Seven frames into the first interval, so the HUD and the moving scene are both in the
    // picture.
    const long long f = tl.hud_intervals()[0].on + 7;
    Renderer a(5);
    Renderer b(5);
    Renderer c(6);
    cv::Mat fa;
    cv::Mat fb;
    cv::Mat fc;
    a.render(tl.state(f + 3), fa); // a different frame first: no hidden state carries over
    a.render(tl.state(f), fa);
    b.render(tl.state(f), fb);
    c.render(tl.state(f), fc);
    // The greatest difference of any single pixel is 0, so the two pictures are identical.
    EXPECT_EQ(cv::norm(fa, fb, cv::NORM_INF), 0.0);
    EXPECT_GT(cv::norm(fa, fc, cv::NORM_L1), 0.0); // another seed moves the players elsewhere
}

// ALL_SCENES with the given look fields.
Scenario with_look(const std::string& fields) {
    // Pastes the fields right behind the seed entry of the JSON text, so they must end with a
    // comma of their own: "grain": 8, gives "seed": 5, "grain": 8, and so on. An empty string adds
    // only a blank. The anchor has to match the scenario text exactly, or replace throws.
    std::string json = test::ALL_SCENES;
    const std::string anchor = R"("seed": 5,)";
    return parse_scenario(json.replace(json.find(anchor), anchor.size(), anchor + " " + fields));
}

// Draws the same HUD over black and over white. Where opacity is a, the two results differ by (1 -
// a) * 255, so the difference shows directly how much of the background comes through at each
// pixel.
TEST(Render, TranslucentPanelBlendsWhatIsBehindAndKeepsDiscsAndInkOpaque) {
    // The HUD over black and over white: opaque parts come out the same on both.
    HudContent hud{"VEL", "ORD", 4, 0, "12:34"};
    cv::Mat over_black(CORNER.size(), CV_8UC3, cv::Scalar::all(0));
    cv::Mat over_white(CORNER.size(), CV_8UC3, cv::Scalar::all(255));
    HudPainter translucent(0.7);
    translucent.draw(over_black, CORNER.tl(), hud, 1.0);
    translucent.draw(over_white, CORNER.tl(), hud, 1.0);
    // The opaque version serves to find the letter pixels further down, free of what lies behind
    // the panel.
    cv::Mat opaque(CORNER.size(), CV_8UC3, cv::Scalar::all(0));
    HudPainter(1.0).draw(opaque, CORNER.tl(), hud, 1.0);
    cv::Mat diff;
    cv::absdiff(over_black, over_white, diff);
    cv::cvtColor(diff, diff, cv::COLOR_BGR2GRAY);

    // Bare panel, between the tags and the discs: 70 % panel, 30 % background.
    for (const cv::Point p : {cv::Point(240, 100), cv::Point(235, 58), cv::Point(160, 110)}) {
        // 30 % of the step from black to white is 76.5 grey levels.
        EXPECT_NEAR(diff.at<uchar>(p), 0.3 * 255, 1.5) << p;
        for (int c = 0; c < 3; ++c) {
            // Black adds nothing to the blend, so what remains is 70 % of the panel colour in each
            // channel.
            EXPECT_NEAR(over_black.at<cv::Vec3b>(p)[c], 0.7 * PANEL_BGR[c], 1.0) << p;
        }
    }
    // Inside the discs (digits included) nothing shows through, on the letters next to nothing.
    for (const cv::Rect& box : {OBEN_SCORE, UNTEN_SCORE}) {
        // Pixel centres sit on whole numbers, so the middle of a box is (width - 1) / 2 from its
        // first pixel: a box 25 wide has it at 12.
        const cv::Point2d c(box.x + (box.width - 1) / 2.0, box.y + (box.height - 1) / 2.0);
        for (int y = box.y; y < box.br().y; ++y) {
            for (int x = box.x; x < box.br().x; ++x) {
                // Below 1 the pixel lies inside an ellipse with half axes of 11.5 and 10 pixels.
                // The corners of the box, where panel may show, are left out this way.
                const double e = std::pow((x - c.x) / 11.5, 2) + std::pow((y - c.y) / 10.0, 2);
                if (e < 1.0) {
                    EXPECT_EQ(diff.at<uchar>(y, x), 0) << x << "," << y;
                }
            }
        }
    }
    cv::Mat opaque_grey;
    cv::cvtColor(opaque, opaque_grey, cv::COLOR_BGR2GRAY);
    int letter_pixels = 0;
    for (const cv::Rect& tag : {OBEN_TAG, UNTEN_TAG}) {
        for (int y = tag.y; y < tag.br().y; ++y) {
            for (int x = tag.x; x < tag.br().x; ++x) {
                // In the opaque picture only the bright ink of the tags is taken as a letter
                // pixel; the darker pixels around it are skipped.
                if (opaque_grey.at<uchar>(y, x) >= 230) {
                    ++letter_pixels;
                    EXPECT_LE(diff.at<uchar>(y, x), 3) << x << "," << y; // edge coverage
                }
            }
        }
    }
    // Without this the letter check would also pass if no pixel had been bright enough to be
    // looked at.
    EXPECT_GT(letter_pixels, 100);

    // In a recording the busy stands move behind the panel; an opaque panel hides them.
    const Timeline tl(with_look(R"("hud_opacity": 0.7, "background": "busy",)"), 5);
    Renderer busy(tl.scenario().seed, CORNER, tl.scenario().look);
    // Gets no look and so draws the default one, although the timeline comes from the busy
    // scenario.
    Renderer classic(tl.scenario().seed, CORNER);
    std::vector<double> seen_busy;
    std::vector<double> seen_classic;
    const HudInterval& first = tl.hud_intervals()[0];
    for (long long f = first.on; f < first.off; f += 3) {
        // at() takes the row first: this is the point x = 240, y = 100, one of the bare panel
        // points checked above.
        seen_busy.push_back(corner_grey(busy, tl, f).at<uchar>(100, 240));
        seen_classic.push_back(corner_grey(classic, tl, f).at<uchar>(100, 240));
    }
    // Range from the darkest to the brightest value seen at that pixel over time. Both lists must
    // hold at least one value.
    const auto spread = [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
    };
    EXPECT_GE(spread(seen_busy), 20.0);
    EXPECT_LE(spread(seen_classic), 2.0); // the HUD's own noise only
}

// FNV-1a over the pictures of every `step`-th frame drawn over `canvas`.
std::uint64_t picture_hash(const Scenario& s, cv::Rect canvas, int step) {
    const Timeline tl(s, 5);
    // Only render() goes into the hash. add_noise is not called, so a change to the noise alone
    // does not alter the result.
    Renderer r(s.seed, canvas, s.look);
    std::uint64_t h = 0xCBF29CE484222325ull;
    cv::Mat bgr;
    for (long long f = 0; f < tl.frame_count(); f += step) {
        r.render(tl.state(f), bgr);
        // Goes row by row because the rows of a Mat need not lie directly behind each other in
        // memory.
        for (int y = 0; y < bgr.rows; ++y) {
            const uchar* p = bgr.ptr<uchar>(y);
            // The bound is in bytes, not pixels: a corner row has 420 * 3 = 1260 of them.
            for (std::size_t i = 0; i < bgr.cols * bgr.elemSize(); ++i) {
                // The exclusive or comes before the multiplication, so the result depends on the
                // order of the bytes. The product wraps around at 64 bits, which is well defined
                // for unsigned numbers.
                h = (h ^ p[i]) * 0x100000001B3ull;
            }
        }
    }
    return h;
}

// The hashes were taken from the renderer before the display styles existed: the default look
// and the older look fields still draw every scenario as before, so stored truths and crop
// videos stay valid.
TEST(Render, DefaultLookDrawsAsBefore) {
    struct Case {
        std::string fields;
        cv::Rect canvas;
        int step;
        std::uint64_t hash;
    };
    // The step keeps the larger pictures affordable: the scenario lasts 169 s, so at 5 fps it has
    // 845 frames, and a step of 97 draws 9 of them, from 0 to 776.
    const Case cases[] = {
        {"", CORNER, 1, 2725471313884821752ull},
        {R"("hud_opacity": 0.6, "background": "busy", "grain": 8, "crf": 30,)", CORNER, 1,
         14207193082759392441ull},
        {R"("corner_menus": ["lead_in", "half_time", "between", "after"],)", CORNER, 3,
         18001970428355880973ull},
        {"", FULL_FRAME, 97, 17255656936066194462ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(picture_hash(with_look(c.fields), c.canvas, c.step), c.hash)
            << std::hex << c.fields << " " << c.canvas;
    }
}

TEST(Render, CornerMenusFillTheCornerAndAreNoHudInTheTruth) {
    const Timeline plain(parse_scenario(test::ALL_SCENES), 5);
    const Timeline tl(with_look(R"("corner_menus": ["lead_in", "half_time", "between", "after"],)"),
                      5);
    const auto pj = plain.truth_json();
    const auto j = tl.truth_json();
    // Corner menus change only the picture, so these parts of the truth must equal those of the
    // plain scenario.
    for (const char* key : {"hud_intervals", "matches", "goals", "frames"}) {
        EXPECT_EQ(j[key], pj[key]) << key;
    }
    // The key is left out altogether when a scenario has no corner menus.
    EXPECT_FALSE(pj.contains("corner_menus"));
    std::vector<std::string> stretches;
    for (const auto& m : j["corner_menus"]) {
        stretches.push_back(m["stretch"]);
    }
    // The last match's 3-s tail is all full-time card: no menus after it.
    EXPECT_EQ(stretches,
              (std::vector<std::string>{"lead_in", "half_time", "between", "half_time"}));

    Renderer menus(tl.scenario().seed, CORNER, tl.scenario().look);
    Renderer classic(plain.scenario().seed, CORNER);
    // The | of two rectangles is the smallest one that covers both, here from the upper tag to the
    // lower score box.
    const cv::Rect rows = OBEN_TAG | UNTEN_SCORE; // both tags and both score boxes
    int menu_frames = 0;
    int inked = 0;
    int changed = 0;
    int look_like_hud = 0;
    cv::Mat last;
    for (long long f = 0; f < tl.frame_count(); ++f) {
        const FrameState st = tl.state(f);
        const cv::Mat grey = corner_grey(menus, tl, f);
        if (!st.corner_menu) {
            // Forgets the last picture at the end of a stretch, so that the first frame of the
            // next one is not compared with a menu from long before.
            last.release();
            // Elsewhere the picture is the classic one.
            if (f % 10 == 0) {
                EXPECT_EQ(cv::norm(grey, corner_grey(classic, plain, f), cv::NORM_INF), 0.0) << f;
            }
            continue;
        }
        ++menu_frames;
        EXPECT_EQ(st.hud_alpha, 0.0) << f;
        EXPECT_FALSE(in_hud_interval(tl, f)) << f;
        cv::Scalar mean;
        cv::Scalar stddev;
        cv::meanStdDev(grey(rows), mean, stddev);
        // Counts the frames with enough contrast to show that something is drawn over the rows; in
        // the end this must hold for each menu frame.
        inked += stddev[0] >= 30.0;
        if (!last.empty()) {
            cv::Mat d;
            cv::absdiff(grey(rows), last(rows), d);
            // More than 20 pixels have to change by more than 60 grey levels, which weak noise
            // does not reach.
            changed += cv::countNonZero(d > 60) > 20;
        }
        last = grey;
        look_like_hud += measure_presence(grey(OBEN_SCORE)).present() &&
                         measure_presence(grey(UNTEN_SCORE)).present();
    }
    ASSERT_GT(menu_frames, 100);
    EXPECT_EQ(inked, menu_frames);
    // At 5 fps 15 frames are 3 s, so on average the menu has to change at least once in that time.
    EXPECT_GE(changed, menu_frames / 15); // digits and highlights change every few seconds
    EXPECT_GT(look_like_hud, 0);          // the bright banner passes a plain presence test
}

TEST(Render, StillMenuHoldsStillInTheMiddleOfEachCornerMenuWithScoreBoxesLikeTheHuds) {
    const std::string menus = R"("corner_menus": ["lead_in", "half_time", "between", "after"],)";
    const Timeline moving(with_look(menus), 5);
    // The still menu is a further field in the same text, so the two scenarios differ in nothing
    // else.
    const Timeline tl(with_look(menus + R"( "still_menu_s": 15,)"), 5);
    const auto mj = moving.truth_json();
    const auto j = tl.truth_json();
    for (const char* key : {"hud_intervals", "matches", "goals", "frames"}) {
        EXPECT_EQ(j[key], mj[key]) << key;
    }
    // Centred in each stretch, as long as it fits; the truth tells where.
    ASSERT_EQ(tl.corner_menus().size(), 4u);
    for (std::size_t i = 0; i < tl.corner_menus().size(); ++i) {
        const CornerMenu& c = tl.corner_menus()[i];
        // 15 s at 5 fps are 75 frames. A stretch shorter than that is still for its whole length.
        EXPECT_EQ(c.still_end - c.still_begin, std::min(c.end - c.begin, 75LL)) << i;
        // The frames left over may be odd in number and then cannot be split evenly: a stretch of
        // 100 leaves 25, that is 12 on one side and 13 on the other, so one frame of difference is
        // allowed.
        EXPECT_LE(std::abs((c.still_begin - c.begin) - (c.end - c.still_end)), 1) << i;
        EXPECT_EQ(j["corner_menus"][i]["still_from"], tl.time_of(c.still_begin)) << i;
        EXPECT_EQ(j["corner_menus"][i]["still_to"], tl.time_of(c.still_end)) << i;
    }
    EXPECT_FALSE(mj["corner_menus"][0].contains("still_from"));

    Renderer still(tl.scenario().seed, CORNER, tl.scenario().look);
    // Draws the moving menus for comparison, with the look of its own scenario.
    Renderer other(moving.scenario().seed, CORNER, moving.scenario().look);
    int still_frames = 0;
    cv::Mat last;
    for (long long f = 0; f < tl.frame_count(); ++f) {
        const FrameState st = tl.state(f);
        const cv::Mat grey = corner_grey(still, tl, f);
        if (!st.still_menu) {
            // Each still stretch is compared only within itself, so the picture is dropped as soon
            // as one ends.
            last.release();
            if (f % 10 == 0) { // elsewhere the pictures are those without the still menu
                EXPECT_EQ(cv::norm(grey, corner_grey(other, moving, f), cv::NORM_INF), 0.0) << f;
            }
            continue;
        }
        ++still_frames;
        EXPECT_TRUE(st.corner_menu) << f;
        if (!last.empty()) { // nothing but the noise changes
            // The noise differs from frame to frame, so no pixel may move by more than 2 grey
            // levels, but equality cannot be asked for.
            EXPECT_LE(cv::norm(grey, last, cv::NORM_INF), 2.0) << f;
        }
        last = grey;
        // Both score boxes pass the presence test although no HUD is shown. A picture that holds
        // still and passes it is therefore no proof of a HUD.
        EXPECT_TRUE(measure_presence(grey(OBEN_SCORE)).present()) << f;
        EXPECT_TRUE(measure_presence(grey(UNTEN_SCORE)).present()) << f;
    }
    EXPECT_GT(still_frames, 100);
}

TEST(Render, GrainIsFreshEveryFrameWithTheGivenStrength) {
    // Starts at x = 600, outside the HUD corner, so only the grain can change these pixels.
    const cv::Rect away_from_hud(600, 400, 256, 256);
    Look look;
    look.grain = 6.0;
    const Renderer grainy(3, away_from_hud, look);
    // Mid grey leaves room on both sides, so the grain is not cut off at 0 or 255, which would
    // shift the mean and shrink the spread.
    cv::Mat a(away_from_hud.size(), CV_8UC1, cv::Scalar(128));
    cv::Mat b = a.clone();
    grainy.add_noise(a, 10);
    grainy.add_noise(b, 11);
    cv::Scalar mean;
    cv::Scalar stddev;
    cv::meanStdDev(a, mean, stddev);
    EXPECT_NEAR(mean[0], 128.0, 0.5);
    EXPECT_NEAR(stddev[0], 6.0, 0.4);
    // Rounding to whole grey levels lets some pixels agree by chance, so 80 % of the 65536 have to
    // differ, not all of them.
    EXPECT_GT(cv::countNonZero(a != b), 0.8 * a.total());

    cv::Mat c(away_from_hud.size(), CV_8UC1, cv::Scalar(128));
    Renderer(3, away_from_hud).add_noise(c, 10); // without grain only the HUD gets noise
    EXPECT_EQ(cv::countNonZero(c != 128), 0);
}

TEST(Timeline, TruthTimesAreFrameTimesOfTheScript) {
    const Scenario s = parse_scenario(test::ALL_SCENES);
    // At 7 fps some times of the script fall between two frames, which tests the rounding as well:
    // 19.6 s is 137.2 frames and becomes frame 137.
    for (const int fps : {5, 7, 25}) {
        SCOPED_TRACE(fps);
        const Timeline tl(s, fps);
        // Turns seconds of the script into the nearest frame number, the unit in which the
        // timeline keeps its truth.
        const auto at = [&](double t) { return std::llround(t * fps); };
        ASSERT_EQ(tl.matches().size(), 2u);
        const MatchTruth& m1 = tl.matches()[0];
        EXPECT_EQ(m1.kickoff_1, at(4));
        EXPECT_EQ(m1.ht_start, at(44));
        EXPECT_EQ(m1.kickoff_2, at(64));
        EXPECT_EQ(m1.ft, at(94));
        EXPECT_EQ(m1.score_oben, 3);
        EXPECT_EQ(m1.score_unten, 1);
        const MatchTruth& m2 = tl.matches()[1];
        EXPECT_EQ(m2.kickoff_1, at(106));
        EXPECT_EQ(m2.ft, at(166));
        EXPECT_EQ(m2.score_oben, 1); // the opponent of the user's lower row
        EXPECT_EQ(m2.score_unten, 0);
        EXPECT_EQ(tl.frame_count(), at(169));

        // HUD intervals: halves minus the gaps.
        const std::vector<std::pair<double, double>> on = {
            {4, 19.6}, {23.6, 32}, {38, 44}, {64, 82}, {85, 94}, {106, 126}, {146, 166}};
        // Fatal, because the loop indexes both lists up to the same length.
        ASSERT_EQ(tl.hud_intervals().size(), on.size());
        for (std::size_t i = 0; i < on.size(); ++i) {
            EXPECT_EQ(tl.hud_intervals()[i].on, at(on[i].first)) << i;
            EXPECT_EQ(tl.hud_intervals()[i].off, at(on[i].second)) << i;
        }
        const GoalTruth& hidden = tl.goals()[2];
        // This goal falls into the gap from 32 to 38 s, the same one that separates the second and
        // third HUD intervals above.
        EXPECT_EQ(hidden.hud, GoalHud::Hidden);
        EXPECT_EQ(hidden.hud_off, at(32));
        EXPECT_EQ(hidden.hud_on, at(38));
        EXPECT_EQ(hidden.frame, at(38)); // first seen when the HUD is back
        EXPECT_EQ(tl.goals()[4].row, "oben");
        EXPECT_EQ(tl.goals()[4].team, "OPP");

        // The JSON carries the same numbers as frame times.
        const auto j = tl.truth_json();
        EXPECT_EQ(j["fps"], fps);
        EXPECT_EQ(j["matches"][0]["kickoff_2"].get<double>(), tl.time_of(m1.kickoff_2));
        // In the second match the user plays in the lower row, so my_score is score_unten and
        // opp_score is score_oben.
        EXPECT_EQ(j["matches"][1]["my_score"], 0);
        EXPECT_EQ(j["matches"][1]["opp_score"], 1);
        EXPECT_EQ(j["goals"][2]["hud"], "hidden");
        EXPECT_EQ(j["goals"][2]["hud_off"].get<double>(), tl.time_of(hidden.hud_off));
        EXPECT_EQ(j["goals"][1]["score_after"]["unten"], 1);
        EXPECT_EQ(j["hud_intervals"].size(), on.size());
    }
}

// Sorts each frame into one of three cases: fully opaque inside an interval, partly visible close
// to one, and not visible at all further away.
TEST(Timeline, HudIsOpaqueExactlyInsideItsIntervalsAndFadesAround) {
    const Timeline tl(parse_scenario(test::ALL_SCENES), 10);
    const long long fade = std::llround(FADE_S * 10);
    for (long long f = 0; f < tl.frame_count(); ++f) {
        const double a = tl.state(f).hud_alpha;
        bool on = false;
        // Larger than any distance that can occur here, so the first interval always replaces it.
        long long dist = 1 << 30; // frames to the nearest interval
        for (const HudInterval& h : tl.hud_intervals()) {
            on = on || (f >= h.on && f < h.off);
            // The + 1 makes both sides count alike, since off is itself already outside. At 10 fps
            // the first interval runs from 40 to 196, and frames 39 and 196 are both at distance
            // 1.
            dist = std::min({dist, std::llabs(h.on - f), std::llabs(f - h.off + 1)});
        }
        if (on) {
            EXPECT_EQ(a, 1.0) << f;
        } else if (dist <= fade) {
            EXPECT_GT(a, 0.0) << f;
            // A fading HUD stays at or below this limit, which keeps it apart from the full
            // opacity checked above.
            EXPECT_LE(a, FADE_MAX_ALPHA) << f;
        } else {
            EXPECT_EQ(a, 0.0) << f;
        }
    }
}

} // namespace
} // namespace velmora::synth
