// A scenario laid out on the frames of one video: which scene each frame shows, whether and
// how opaquely the HUD is drawn, the scores and tags it shows, and the ground truth. Every
// time is a frame index divided by the frame rate, so the truth matches the frames exactly.
#pragma once

#include "synth/scenario.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace velmora::synth {

enum class Scene {
    Menu,         // menus before, between and after matches
    KickoffScene, // players lined up before a kick-off, no HUD
    Play,         // the HUD is shown
    FreeKick,     // short HUD gap inside a half
    Replay,       // replay after a goal or inside a half, no HUD
    Celebration,  // a goal's celebration while the HUD is hidden
    HalfTimeCard, // the half-time break
    FullTimeCard, // right after full time
};

std::string_view to_string(Scene scene);

// Everything the renderer needs to draw one frame.
struct FrameState {
    long long frame = 0;
    double t = 0.0;
    Scene scene = Scene::Menu;
    double scene_t = 0.0;   // seconds since this scene began
    int match = 0;          // index into the scenario's matches (the next one during menus)
    int half = 0;           // 1 or 2 inside a half, else 0
    double hud_alpha = 0.0; // 1.0 fully shown; fades stay at or below FADE_MAX_ALPHA
    std::string tag_oben;
    std::string tag_unten;
    int score_oben = 0;
    int score_unten = 0;
    double clock_s = 0.0;     // the game clock shown in the HUD, in game seconds
    bool corner_menu = false; // a menu whose text fills the HUD corner (Menu, HalfTimeCard)
    // The look's goal banner: the row of the match's latest goal whose new score has been shown
    // (0 oben, 1 unten; -1 none or the banner is over) and the seconds since it first was.
    int banner_row = -1;
    double banner_t = 0.0;
    bool still_menu = false; // that menu is the results table that holds still
};

// Fade frames never reach full opacity: a half-transparent disc (at most 0.6 of the way from the
// pitch to white) stays well below the presence test's brightness, so the HUD counts as shown
// exactly on the frames of the truth's HUD intervals.
inline constexpr double FADE_MAX_ALPHA = 0.6;
inline constexpr double FADE_S = 0.3;

struct HudInterval {
    long long on = 0;  // first frame with the HUD fully shown
    long long off = 0; // first frame after it
};

// A stretch of menus with text in the HUD corner: never HUD, never part of a match's play.
struct CornerMenu {
    long long begin = 0; // frames
    long long end = 0;
    MenuStretch stretch = MenuStretch::LeadIn;
    long long still_begin = 0; // the still results table in it (empty without one)
    long long still_end = 0;
};

struct MatchTruth {
    int match = 1; // from 1
    std::string my_row;
    std::string tag_oben;
    std::string tag_unten;
    long long kickoff_1 = 0; // frames
    long long ht_start = 0;
    long long kickoff_2 = 0;
    long long ft = 0;
    int score_oben = 0; // final score
    int score_unten = 0;
};

struct GoalTruth {
    long long frame = 0;        // first frame that shows the new digit with the HUD fully shown
    long long change_frame = 0; // first frame whose (maybe hidden) HUD holds the new digit
    int match = 1;
    int half = 1;
    std::string row;  // "oben" or "unten"
    std::string team; // "MY" or "OPP"
    GoalHud hud = GoalHud::On;
    long long hud_off = -1; // Replay and Hidden: the HUD gap around the goal, frames
    long long hud_on = -1;
    int score_oben = 0; // after the goal
    int score_unten = 0;
};

class Timeline {
public:
    Timeline(Scenario scenario, int fps);

    const Scenario& scenario() const { return scenario_; }
    int fps() const { return fps_; }
    long long frame_count() const { return frame_count_; }
    double duration_s() const { return static_cast<double>(frame_count_) / fps_; }
    double time_of(long long frame) const { return static_cast<double>(frame) / fps_; }
    long long frame_at(double t) const;

    FrameState state(long long frame) const;

    const std::vector<HudInterval>& hud_intervals() const { return hud_; }
    const std::vector<MatchTruth>& matches() const { return matches_; }
    const std::vector<GoalTruth>& goals() const { return goals_; }
    const std::vector<CornerMenu>& corner_menus() const { return corner_menus_; }

    // The ground truth as JSON (format in tools/synth/README.md).
    nlohmann::ordered_json truth_json() const;

private:
    struct Segment {
        long long begin = 0; // frames
        long long end = 0;
        Scene scene = Scene::Menu;
        int match = 0;
        int half = 0;
        long long half_begin = 0; // kick-off frame of the half (for the clock)
        long long half_end = 0;
        bool corner_menu = false;
        long long still_begin = 0;
        long long still_end = 0;
    };
    struct ScoreChange {
        long long frame = 0;
        int match = 0;
        int oben = 0;
        int unten = 0;
    };

    void add_segment(double begin_s, double end_s, Scene scene, int match, int half = 0,
                     double half_begin_s = 0.0, double half_end_s = 0.0);
    // A HUD-less menu stretch; its menus fill the HUD corner when the look asks for it.
    void add_menu_segment(double begin_s, double end_s, Scene scene, int match,
                          MenuStretch stretch);
    void lay_out_half(const MatchSpec& m, int mi, int half, double kickoff_s, int score[2]);
    double hud_alpha(long long frame) const;

    Scenario scenario_;
    int fps_;
    long long frame_count_ = 0;
    long long fade_frames_ = 1;
    std::vector<Segment> segments_;
    std::vector<ScoreChange> scores_;
    std::vector<HudInterval> hud_;
    std::vector<MatchTruth> matches_;
    std::vector<GoalTruth> goals_;
    std::vector<CornerMenu> corner_menus_;
};

} // namespace velmora::synth
