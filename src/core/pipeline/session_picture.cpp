/*
 * Draws a session as a fixed-size image of rows over one time axis, and can store it as a PNG.
 * Every row turns seconds into pixels through the same function, so marks of the same moment line
 * up vertically. The drawing entry point first settles a positive duration, then paints axis,
 * display stretches, matches, goals and legend onto one image, where later paint covers earlier.
 * Legend words are first reduced to ASCII and measured, so that they can be shrunk to the width of
 * the picture.
 */
#include "core/pipeline/session_picture.h"

#include "core/model/messages.h"
#include "core/model/text.h"
#include "core/model/time_format.h"
#include "core/pipeline/match_spans.h"
#include "core/tools/atomic_file.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace velmora::pipeline {

namespace sp = session_picture;
namespace et = model::event_type;

// The axis is 1600 - 2 * 40 = 1520 pixels wide, so 900 s of 3600 s lands at 40 + 380 = 420. Times
// outside the recording stick to the nearer end, and a duration of 0 or less puts everything at
// the left margin.
int sp::x_of(double t, double duration) {
    const double f = duration > 0.0 ? std::clamp(t / duration, 0.0, 1.0) : 0.0;
    return MARGIN + static_cast<int>(std::lround(f * (WIDTH - 2 * MARGIN)));
}

sp::Legend sp::legend() {
    using model::Msg;
    // The order must follow the fields of Legend, which are filled by position.
    return {model::message(Msg::picture_display_shown), model::message(Msg::picture_matches),
            model::message(Msg::picture_my_goals), model::message(Msg::picture_other_goals)};
}

namespace {

// The ASCII spelling of a Latin-1 letter (U+00C0 to U+00FF), "?" for the two signs among them.
constexpr std::array<const char*, 64> LATIN1_LETTERS = {
    "A", "A", "A", "A", "Ae", "A", "AE", "C", "E", "E", "E", "E", "I",  "I", "I",  "I",
    "D", "N", "O", "O", "O",  "O", "Oe", "?", "O", "U", "U", "U", "Ue", "Y", "Th", "ss",
    "a", "a", "a", "a", "ae", "a", "ae", "c", "e", "e", "e", "e", "i",  "i", "i",  "i",
    "d", "n", "o", "o", "o",  "o", "oe", "?", "o", "u", "u", "u", "ue", "y", "th", "y"};

// The table starts at U+00C0, so a letter's index is its code less 0xC0: U+00DC is entry 28, "Ue".
std::string_view ascii_of(std::uint32_t c) {
    if (c >= 0xC0 && c <= 0xFF) {
        return LATIN1_LETTERS[c - 0xC0];
    }
    switch (c) {
    case 0xA0: // no-break space, before a French colon
        return " ";
    case 0x152:
        return "OE";
    case 0x153:
        return "oe";
    case 0x2013:
    case 0x2014:
        return "-";
    case 0x2018:
    case 0x2019:
        return "'";
    default:
        return "?";
    }
}

} // namespace

// Decodes UTF-8 by hand, one character per round. "ü" is the bytes C3 BC: the lead gives 3, and 3
// shifted by six bits plus 3C gives FC, which becomes "ue".
std::string sp::drawable_text(std::string_view utf8) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // The lead byte states the sequence's length; a stray continuation byte falls through to 1
        // and ends up as "?".
        const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        std::uint32_t c = len == 4 ? lead & 0x07u : len == 3 ? lead & 0x0Fu : lead & 0x1Fu;
        std::size_t k = 1;
        // Stops at the first byte that does not continue the sequence, so k counts only the bytes
        // that belong to it. After E2 80 followed by "a", the two bytes become one "?" and the "a"
        // is still read as a letter.
        for (; k < len && i + k < utf8.size() && model::utf8_continuation(utf8[i + k]); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        }
        out += len > 1 && k == len ? ascii_of(c) : "?"; // a broken sequence is one unknown sign
        i += k;
    }
    return out;
}

namespace {

// Whole minutes between ticks: the smallest step that gives at most a dozen ticks.
double tick_step(double duration) {
    // For 3600 s the steps of 1 and 2 minutes give 60 and 30 intervals, and 5 minutes gives 12, so
    // 300 s is taken. The tick at zero comes on top of these.
    for (const double minutes : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0}) {
        if (duration / (minutes * 60.0) <= 12.0) {
            return minutes * 60.0;
        }
    }
    // Reached only beyond 24 hours, where the number of ticks is no longer limited to a dozen
    // intervals.
    return 240.0 * 60.0;
}

// The half height counts on both sides of the centre row, so 10 fills 21 rows and 1 fills 3.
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
    // The small tolerance keeps the last tick when the duration is a rounding error short of a
    // whole step.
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

// Relies on events in time order. A repeated "on" keeps the earlier start, an "off" with no open
// stretch is ignored, and a stretch still open at the end runs to the end of the recording.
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
    // Drawn after the spans so that the thicker halves cover the thin line. These match numbers
    // come from the payloads, those above from kick-off order; the colours agree only while both
    // numbers are odd or both even.
    for (const auto& s : match_segments(events)) {
        const cv::Scalar& colour = s.match % 2 == 1 ? sp::HALF_ODD : sp::HALF_EVEN;
        bar(img, s.kickoff_1, s.ht_start, duration, sp::MATCH_ROW_Y, 8, colour);
        bar(img, s.kickoff_2, s.ft, duration, sp::MATCH_ROW_Y, 8, colour);
    }
}

// A goal's mark at `x`: the user's points up from `base`, the other team's down.
void goal_mark(cv::Mat& img, int x, int base, int height, bool mine) {
    // Image rows count downwards, so subtracting the height makes the mark point up.
    const int tip = mine ? base - height : base + height;
    const std::array<cv::Point, 3> triangle = {cv::Point(x - 7, base), cv::Point(x + 7, base),
                                               cv::Point(x, tip)};
    cv::fillConvexPoly(img, triangle.data(), 3, mine ? sp::MY_GOAL : sp::OPP_GOAL, cv::LINE_AA);
}

void draw_goals(cv::Mat& img, const std::vector<model::GoalEvent>& goals, double duration) {
    cv::line(img, cv::Point(sp::MARGIN, sp::GOAL_ROW_Y),
             cv::Point(sp::WIDTH - sp::MARGIN, sp::GOAL_ROW_Y), sp::HUD_BAR, 1);
    for (const auto& g : goals) {
        // A team other than TEAM_MY is drawn as the opponent. The bases sit two pixels off the
        // line, so the user's marks span rows 176 to 156 and the others 180 to 200.
        const bool mine = g.team == model::TEAM_MY;
        goal_mark(img, sp::x_of(g.t, duration), mine ? sp::GOAL_ROW_Y - 2 : sp::GOAL_ROW_Y + 2, 20,
                  mine);
    }
}

// One line from the left margin: each mark as the picture draws it, then its words. A
// language whose words would pass the right margin gets a smaller font.
void draw_legend(cv::Mat& img, const sp::Legend& legend) {
    constexpr int MARK_W = 22;
    constexpr int AFTER_MARK = 7;
    constexpr int BETWEEN = 30;
    const int y = sp::LEGEND_Y;
    const std::array<std::pair<int, std::string>, 4> entries = {{
        {0, sp::drawable_text(legend.display_shown)},
        {1, sp::drawable_text(legend.matches)},
        {2, sp::drawable_text(legend.my_goals)},
        {3, sp::drawable_text(legend.other_goals)},
    }};
    double font = 0.45;
    int base = 0;
    // Captures the font size by reference, so each call measures with the size the loop below has
    // just set.
    const auto text_width = [&](const std::string& text) {
        return cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, font, 1, &base).width;
    };
    const auto words = [&] {
        int width = 0;
        for (const auto& [mark, text] : entries) {
            width += text_width(text);
        }
        return width;
    };
    // What is left for words after margins, marks and gaps: 1600 - 80 - 116 - 90 = 1314 pixels.
    const int room = sp::WIDTH - 2 * sp::MARGIN - 4 * (MARK_W + AFTER_MARK) - 3 * BETWEEN;
    // The font's strokes do not shrink with it: measure again until the words fit.
    for (int width = words(); width > room && font > 0.1; width = words()) {
        // Words 1500 pixels wide take the size from 0.45 to about 0.38. The factor 0.97 makes each
        // round shrink a little more than the ratio asks, and the floor of 0.1 ends the loop even
        // if the words still do not fit.
        font *= 0.97 * room / width;
    }
    int x = sp::MARGIN;
    for (const auto& [mark, text] : entries) {
        switch (mark) {
        case 0:
            cv::rectangle(img, cv::Point(x, y - 5), cv::Point(x + MARK_W - 1, y + 5), sp::HUD_BAR,
                          cv::FILLED);
            break;
        case 1: // matches alternate their colours: one of each
            cv::rectangle(img, cv::Point(x, y - 5), cv::Point(x + MARK_W / 2 - 2, y + 5),
                          sp::HALF_ODD, cv::FILLED);
            cv::rectangle(img, cv::Point(x + MARK_W / 2 + 1, y - 5),
                          cv::Point(x + MARK_W - 1, y + 5), sp::HALF_EVEN, cv::FILLED);
            break;
        default:
            // Each triangle is 12 pixels high and starts 6 off the centre, on opposite sides, so
            // both kinds fill the same rows around y.
            goal_mark(img, x + MARK_W / 2, mark == 2 ? y + 6 : y - 6, 12, mark == 2);
            break;
        }
        x += MARK_W + AFTER_MARK;
        const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, font, 1, &base);
        // putText takes the text's bottom left corner, so half its height is added to centre it on
        // the marks.
        cv::putText(img, text, cv::Point(x, y + size.height / 2), cv::FONT_HERSHEY_SIMPLEX, font,
                    sp::TEXT, 1, cv::LINE_AA);
        x += size.width + BETWEEN;
    }
}

} // namespace

cv::Mat draw_session_picture(const std::vector<model::Event>& events,
                             const std::vector<model::GoalEvent>& goals, double duration,
                             const sp::Legend& legend) {
    // With no known length, the latest event or goal becomes the right end of the axis.
    if (duration <= 0.0) {
        for (const auto& e : events) {
            duration = std::max(duration, e.t);
        }
        for (const auto& g : goals) {
            duration = std::max(duration, g.t);
        }
    }
    // At least one second, so an empty session still gets an axis. The rows below thus see a
    // positive duration, which lets a last match without full time run to the end of the picture.
    duration = std::max(duration, 1.0);
    cv::Mat img(sp::HEIGHT, sp::WIDTH, CV_8UC3, sp::BACKGROUND);
    draw_axis(img, duration);
    draw_hud_stretches(img, events, duration);
    draw_matches(img, events, duration);
    draw_goals(img, goals, duration);
    draw_legend(img, legend);
    return img;
}

void write_session_picture(const std::filesystem::path& path,
                           const std::vector<model::Event>& events,
                           const std::vector<model::GoalEvent>& goals, double duration) {
    // Holds the encoded bytes until the write returns, because the view passed to it does not own
    // them.
    std::vector<unsigned char> png;
    cv::imencode(".png", draw_session_picture(events, goals, duration), png);
    // Written by our own file code: OpenCV's own writer cannot take every path on Windows.
    tools::write_file_atomically(
        path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

} // namespace velmora::pipeline
