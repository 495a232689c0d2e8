// The session picture read back pixel by pixel: the score display's stretches, the halves of
// a match and the goals by team sit where their times put them, the legend names each mark in
// the job's language, and the PNG file is written.
#include "core/pipeline/session_picture.h"

#include "core/model/messages.h"

#include "support/media.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

namespace velmora::pipeline {
namespace {

using model::Event;
namespace sp = session_picture;

Event ev(double t, const char* type) {
    return {t, type, {{"match", 1LL}}};
}

cv::Scalar at(const cv::Mat& img, double t, int y, double duration = 1000.0) {
    const auto p = img.at<cv::Vec3b>(y, sp::x_of(t, duration));
    return {double(p[0]), double(p[1]), double(p[2])};
}

TEST(SessionPicture, StretchesHalvesAndGoalsSitAtTheirTimes) {
    const std::vector<Event> events = {
        ev(60, "HUD_ON"),  ev(70, "KICKOFF_1"),  ev(400, "HT_START"), ev(410, "HUD_OFF"),
        ev(500, "HUD_ON"), ev(510, "KICKOFF_2"), ev(900, "FT"),       ev(905, "HUD_OFF")};
    std::vector<model::GoalEvent> goals(2);
    goals[0].t = 200;
    goals[0].team = "MY";
    goals[1].t = 700;
    goals[1].team = "OPP";
    const cv::Mat img = draw_session_picture(events, goals, 1000.0);
    ASSERT_EQ(img.size(), cv::Size(sp::WIDTH, sp::HEIGHT));

    EXPECT_EQ(at(img, 30, sp::HUD_ROW_Y), sp::BACKGROUND);
    EXPECT_EQ(at(img, 200, sp::HUD_ROW_Y), sp::HUD_BAR);
    EXPECT_EQ(at(img, 450, sp::HUD_ROW_Y), sp::BACKGROUND); // hidden between the halves
    EXPECT_EQ(at(img, 950, sp::HUD_ROW_Y), sp::BACKGROUND);

    EXPECT_EQ(at(img, 200, sp::MATCH_ROW_Y + 6), sp::HALF_ODD);
    EXPECT_EQ(at(img, 450, sp::MATCH_ROW_Y + 6), sp::BACKGROUND); // half time
    EXPECT_EQ(at(img, 800, sp::MATCH_ROW_Y + 6), sp::HALF_ODD);

    EXPECT_EQ(at(img, 200, sp::GOAL_ROW_Y - 8), sp::MY_GOAL); // up from the line
    EXPECT_EQ(at(img, 200, sp::GOAL_ROW_Y + 8), sp::BACKGROUND);
    EXPECT_EQ(at(img, 700, sp::GOAL_ROW_Y + 8), sp::OPP_GOAL); // down from it
    EXPECT_EQ(at(img, 700, sp::GOAL_ROW_Y - 8), sp::BACKGROUND);

    // Without a known length the last event ends the axis; no events draw an empty picture.
    EXPECT_EQ(draw_session_picture(events, goals, 0.0).size(), img.size());
    EXPECT_EQ(draw_session_picture({}, {}, 0.0).size(), img.size());

    const testing::TempDir dir("velmora-picture");
    const auto file = dir.path() / "sessión.png";
    write_session_picture(file, events, goals, 1000.0);
    const cv::Mat back = cv::imread(file.string());
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(cv::norm(back, img, cv::NORM_INF), 0.0); // PNG keeps every pixel
}

// How many pixels of `colour` the rows [y0, y1) hold.
int count_of(const cv::Mat& img, int y0, int y1, const cv::Scalar& colour) {
    cv::Mat mask;
    const cv::Vec3b c{uchar(colour[0]), uchar(colour[1]), uchar(colour[2])};
    cv::inRange(img.rowRange(y0, y1), c, c, mask);
    return cv::countNonZero(mask);
}

TEST(SessionPicture, LegendAboveTheBarsShowsEveryMarkWithWordsInTheJobsLanguage) {
    const std::vector<Event> events = {ev(60, "HUD_ON"),    ev(70, "KICKOFF_1"),
                                       ev(400, "HT_START"), ev(500, "KICKOFF_2"),
                                       ev(900, "FT"),       ev(905, "HUD_OFF")};
    std::vector<model::GoalEvent> goals(1);
    goals[0].t = 200;
    goals[0].team = "MY";
    // The legend's band ends above the highest bar; the rest of the picture is as before.
    const int band = sp::HUD_ROW_Y - 12;

    model::set_message_lang("en");
    const cv::Mat en = draw_session_picture(events, goals, 1000.0);
    const cv::Scalar marks[] = {sp::HUD_BAR, sp::HALF_ODD, sp::HALF_EVEN, sp::MY_GOAL,
                                sp::OPP_GOAL};
    for (std::size_t i = 0; i < std::size(marks); ++i) {
        EXPECT_GT(count_of(en, 0, band, marks[i]), 20) << "mark " << i;
    }
    EXPECT_EQ(count_of(en, band, sp::HUD_ROW_Y - 10, sp::BACKGROUND), sp::WIDTH * 2);
    // The marks come in the order of the words, from the left margin.
    const auto first_x = [&](const cv::Mat& img, const cv::Scalar& colour) {
        for (int x = 0; x < sp::WIDTH; ++x) {
            if (count_of(img.colRange(x, x + 1), 0, band, colour) > 0) {
                return x;
            }
        }
        return -1;
    };
    EXPECT_EQ(first_x(en, sp::HUD_BAR), sp::MARGIN);
    EXPECT_LT(first_x(en, sp::HUD_BAR), first_x(en, sp::HALF_EVEN));
    EXPECT_LT(first_x(en, sp::HALF_EVEN), first_x(en, sp::MY_GOAL));
    EXPECT_LT(first_x(en, sp::MY_GOAL), first_x(en, sp::OPP_GOAL));

    // Another language changes the words only; a language of long words still fits.
    for (const char* lang : {"de", "es", "fr", "it", "pt"}) {
        model::set_message_lang(lang);
        const cv::Mat other = draw_session_picture(events, goals, 1000.0);
        EXPECT_GT(cv::norm(other.rowRange(0, band), en.rowRange(0, band), cv::NORM_INF), 0.0)
            << lang;
        EXPECT_EQ(
            cv::norm(other.rowRange(band, sp::HEIGHT), en.rowRange(band, sp::HEIGHT), cv::NORM_INF),
            0.0)
            << lang;
    }
    model::set_message_lang("en");
    const sp::Legend wide{std::string(80, 'W'), std::string(80, 'W'), std::string(80, 'W'),
                          std::string(80, 'W')};
    const cv::Mat squeezed = draw_session_picture(events, goals, 1000.0, wide);
    const cv::Mat right = squeezed(cv::Rect(sp::WIDTH - sp::MARGIN, 0, sp::MARGIN, band));
    EXPECT_EQ(count_of(right, 0, band, sp::BACKGROUND), sp::MARGIN * band);
}

TEST(SessionPicture, LegendWordsAreSpelledInTheFontsLetters) {
    const struct {
        const char* utf8;
        const char* drawn;
    } cases[] = {
        {"Score display shown", "Score display shown"},
        {"Tableau des scores affich\u00e9", "Tableau des scores affiche"},
        {"Golos do advers\u00e1rio", "Golos do adversario"},
        {"\u00dcberblendung gro\u00df", "Ueberblendung gross"},
        {"Buts de l\u2019adversaire", "Buts de l'adversaire"},
        {"\u00e7\u00f1\u00f8\u0153", "cnooe"},
        {"3 \u00d7 2", "3 ? 2"}, // a sign the font lacks
        {"\u4e2d x", "? x"},     // one unknown character, one "?"
        {"\xc3", "?"},           // a cut-off sequence
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sp::drawable_text(c.utf8), c.drawn) << c.utf8;
    }
}

} // namespace
} // namespace velmora::pipeline
