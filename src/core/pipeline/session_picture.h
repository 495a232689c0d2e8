// A picture of a whole session, drawn from the events of its analysis: when the score display
// showed, the matches with their halves, and the goals by team along the recording's time,
// under a one-line legend of its marks.
#pragma once

#include "core/model/events.h"
#include "core/pipeline/highlights_index.h" // SESSION_PICTURE_NAME

#include <opencv2/core.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::pipeline {

// Layout and colours (BGR) of the picture, for drawing and for tests that look at it.
namespace session_picture {
inline constexpr int WIDTH = 1600;
inline constexpr int HEIGHT = 240;
inline constexpr int MARGIN = 40;       // left and right of the time axis
inline constexpr int LEGEND_Y = 16;     // centre of the legend's marks, above every bar
inline constexpr int HUD_ROW_Y = 52;    // centre of the bars of the visible score display
inline constexpr int MATCH_ROW_Y = 104; // centre of the halves
inline constexpr int GOAL_ROW_Y = 178;  // the goals' base line: the user's above, the other below
inline const cv::Scalar BACKGROUND{32, 122, 19};
inline const cv::Scalar HUD_BAR{100, 209, 47};
inline const cv::Scalar HALF_ODD{255, 255, 255};  // halves of matches 1, 3, ...
inline const cv::Scalar HALF_EVEN{194, 215, 191}; // halves of matches 2, 4, ...
inline const cv::Scalar MY_GOAL{74, 213, 255};
inline const cv::Scalar OPP_GOAL{107, 107, 255};
inline const cv::Scalar TEXT{255, 255, 255};

// The picture's x of recording time `t` for a recording of `duration` seconds.
int x_of(double t, double duration);

// The words beside the legend's four marks.
struct Legend {
    std::string display_shown;
    std::string matches;
    std::string my_goals;
    std::string other_goals;
};
// The legend in the language of the core's messages.
Legend legend();

// `utf8` as the picture's font can draw it, which is ASCII only: accents dropped, German
// umlauts and ß spelled out ("Ü" "Ue"), any other character a "?".
std::string drawable_text(std::string_view utf8);
} // namespace session_picture

// Draws the picture; `duration` is the recording's length (the last event's time when 0).
cv::Mat draw_session_picture(const std::vector<model::Event>& events,
                             const std::vector<model::GoalEvent>& goals, double duration,
                             const session_picture::Legend& legend = session_picture::legend());

// Draws it and writes it as PNG to `path`; throws velmora::Error naming the path on failure.
void write_session_picture(const std::filesystem::path& path,
                           const std::vector<model::Event>& events,
                           const std::vector<model::GoalEvent>& goals, double duration);

} // namespace velmora::pipeline
