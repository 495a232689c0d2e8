#include "core/pipeline/session_picture.h"

#include "core/model/time_format.h"
#include "core/pipeline/match_spans.h"
#include "core/tools/atomic_file.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace velmora::pipeline {

namespace sp = session_picture;
namespace et = model::event_type;

int sp::x_of(double t, double duration) {
    const double f = duration > 0.0 ? std::clamp(t / duration, 0.0, 1.0) : 0.0;
    return MARGIN + static_cast<int>(std::lround(f * (WIDTH - 2 * MARGIN)));
}

namespace {

// Whole minutes between ticks: the smallest step that gives at most a dozen ticks.
double tick_step(double duration) {
    for (const double minutes : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0}) {
        if (duration / (minutes * 60.0) <= 12.0) {
            return minutes * 60.0;
        }
    }
    return 240.0 * 60.0;
}

void bar(cv::Mat& img, double t0, double t1, double duration, int centre_y, int half_height,
         const cv::Scalar& colour) {
    const int x0 = sp::x_of(t0, duration);
    const int x1 = std::max(x0 + 1, sp::x_of(t1, duration)); // a short stretch stays visible
    cv::rectangle(img, cv::Point(x0, centre_y - half_height), cv::Point(x1, centre_y + half_height),
                  colour, cv::FILLED);
}

void draw_axis(cv::Mat& img, double duration) {
    const int y = sp::HEIGHT - 24;
    cv::line(img, cv::Point(sp::MARGIN, y), cv::Point(sp::WIDTH - sp::MARGIN, y), sp::TEXT, 1);
    const double step = tick_step(duration);
    for (double t = 0.0; t <= duration + 1e-6; t += step) {
        const int x = sp::x_of(t, duration);
        cv::line(img, cv::Point(x, y), cv::Point(x, y + 5), sp::TEXT, 1);
        const std::string label = model::fmt_duration(t);
        int base = 0;
        const cv::Size size = cv::getTextSize(label, cv::FONT_HERSHEY_SIMPLEX, 0.45, 1, &base);
        cv::putText(img, label, cv::Point(x - size.width / 2, y + 19), cv::FONT_HERSHEY_SIMPLEX,
                    0.45, sp::TEXT, 1, cv::LINE_AA);
    }
}

void draw_hud_stretches(cv::Mat& img, const std::vector<model::Event>& events, double duration) {
    std::optional<double> shown_since;
    for (const auto& e : events) {
        if (e.type == et::HUD_ON && !shown_since) {
            shown_since = e.t;
        } else if (e.type == et::HUD_OFF && shown_since) {
            bar(img, *shown_since, e.t, duration, sp::HUD_ROW_Y, 10, sp::HUD_BAR);
            shown_since.reset();
        }
    }
    if (shown_since) {
        bar(img, *shown_since, duration, duration, sp::HUD_ROW_Y, 10, sp::HUD_BAR);
    }
}

void draw_matches(cv::Mat& img, const std::vector<model::Event>& events, double duration) {
    // A match's span as a thin line, its halves (when all four markers came) as bars.
    for (const auto& [match, span] : compute_match_spans(events, duration)) {
        const cv::Scalar& colour = match % 2 == 1 ? sp::HALF_ODD : sp::HALF_EVEN;
        bar(img, span.t0, span.t1, duration, sp::MATCH_ROW_Y, 1, colour);
        const std::string label = std::to_string(match);
        cv::putText(img, label, cv::Point(sp::x_of(span.t0, duration), sp::MATCH_ROW_Y - 18),
                    cv::FONT_HERSHEY_SIMPLEX, 0.5, sp::TEXT, 1, cv::LINE_AA);
    }
    for (const auto& s : match_segments(events)) {
        const cv::Scalar& colour = s.match % 2 == 1 ? sp::HALF_ODD : sp::HALF_EVEN;
        bar(img, s.kickoff_1, s.ht_start, duration, sp::MATCH_ROW_Y, 8, colour);
        bar(img, s.kickoff_2, s.ft, duration, sp::MATCH_ROW_Y, 8, colour);
    }
}

void draw_goals(cv::Mat& img, const std::vector<model::GoalEvent>& goals, double duration) {
    cv::line(img, cv::Point(sp::MARGIN, sp::GOAL_ROW_Y),
             cv::Point(sp::WIDTH - sp::MARGIN, sp::GOAL_ROW_Y), sp::HUD_BAR, 1);
    for (const auto& g : goals) {
        const int x = sp::x_of(g.t, duration);
        const bool mine = g.team == model::TEAM_MY;
        // The user's goals point up from the line, the other team's down.
        const int tip = mine ? sp::GOAL_ROW_Y - 22 : sp::GOAL_ROW_Y + 22;
        const int base = mine ? sp::GOAL_ROW_Y - 2 : sp::GOAL_ROW_Y + 2;
        const std::array<cv::Point, 3> triangle = {cv::Point(x - 7, base), cv::Point(x + 7, base),
                                                   cv::Point(x, tip)};
        cv::fillConvexPoly(img, triangle.data(), 3, mine ? sp::MY_GOAL : sp::OPP_GOAL, cv::LINE_AA);
    }
}

} // namespace

cv::Mat draw_session_picture(const std::vector<model::Event>& events,
                             const std::vector<model::GoalEvent>& goals, double duration) {
    if (duration <= 0.0) {
        for (const auto& e : events) {
            duration = std::max(duration, e.t);
        }
        for (const auto& g : goals) {
            duration = std::max(duration, g.t);
        }
    }
    duration = std::max(duration, 1.0);
    cv::Mat img(sp::HEIGHT, sp::WIDTH, CV_8UC3, sp::BACKGROUND);
    draw_axis(img, duration);
    draw_hud_stretches(img, events, duration);
    draw_matches(img, events, duration);
    draw_goals(img, goals, duration);
    return img;
}

void write_session_picture(const std::filesystem::path& path,
                           const std::vector<model::Event>& events,
                           const std::vector<model::GoalEvent>& goals, double duration) {
    std::vector<unsigned char> png;
    cv::imencode(".png", draw_session_picture(events, goals, duration), png);
    // Written by our own file code: OpenCV's own writer cannot take every path on Windows.
    tools::write_file_atomically(
        path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

} // namespace velmora::pipeline
