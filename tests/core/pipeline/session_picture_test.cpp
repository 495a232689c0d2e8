// The session picture read back pixel by pixel: the score display's stretches, the halves of
// a match and the goals by team sit where their times put them, and the PNG file is written.
#include "core/pipeline/session_picture.h"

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

} // namespace
} // namespace velmora::pipeline
