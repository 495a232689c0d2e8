// The script of a synthetic session: matches with their HUD rows, team tags, half lengths,
// breaks, goals and short HUD gaps, read from a JSON file. Reading checks every field and
// names the one at fault, so a broken scenario never renders half a video.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::synth {

// What the HUD does around a goal.
enum class GoalHud {
    On,     // stays on, the digit changes in place
    Replay, // changes, then hides shortly after for a replay
    Hidden, // hides first; the score changes while it is hidden
};

enum class GapKind { FreeKick, Replay };

struct GoalSpec {
    int half = 1;      // 1 or 2
    double at_s = 0.0; // seconds after the half's kick-off: the change (On, Replay) or the hiding
    std::string team;  // "MY" or "OPP"
    GoalHud hud = GoalHud::On;
    std::optional<double> hide_after_s; // Replay: delay of the hiding (default: seeded 0.3-0.6)
    double off_s = 0.0;                 // Replay and Hidden: length of the HUD gap
};

struct GapSpec {
    int half = 1;
    double at_s = 0.0; // seconds after the half's kick-off
    double length_s = 0.0;
    GapKind kind = GapKind::FreeKick;
};

struct MatchSpec {
    std::string my_row;   // "oben" or "unten"
    std::string tag_oben; // three capital letters or digits
    std::string tag_unten;
    double first_half_s = 0.0; // HUD shown from kick-off to half time, gaps included
    double second_half_s = 0.0;
    double half_time_s = 0.0;     // HUD-less break between the halves
    double menu_after_s = 30.0;   // HUD-less menus after full time (the tail for the last match)
    double kickoff_scene_s = 3.0; // the end of each pre-kick-off break shows the lined-up pitch
    std::vector<GoalSpec> goals;
    std::vector<GapSpec> gaps;
};

// What moves behind the HUD corner while a pitch scene is shown.
enum class Background {
    Plain, // flat grass: a hidden HUD leaves the score regions flat
    Busy,  // crowd, scrolling advertising boards and pitch lines behind the corner
};

// The HUD-less stretches whose menus put headlines, tables and banners into the HUD corner.
enum class MenuStretch { LeadIn, HalfTime, Between, After };

// Which of a score box's two parts is the bright one.
enum class Polarity {
    DarkOnLight, // a dark digit on a light box (the classic display)
    LightOnDark, // a light digit on a dark box, which is as translucent as the panel
};

enum class BoxShape {
    Disc,    // an ellipse in a bezel that covers the score region's corners
    Rounded, // a rounded rectangle over the whole score region
    None,    // the digit straight on the panel (light digits only)
};

// What the HUD does for a few seconds after a goal, in the scoring row.
enum class GoalBanner {
    Strip, // a bright strip slides in over the score box, rests on the tag, slides out
    Flash, // the row's panel, score region included, flashes in the team's colour
    Pulse, // the score box pulses in brightness
};

// How the picture looks beyond the script: the defaults draw the classic opaque HUD over plain
// grass, without grain, and leave the encode to the command line.
struct Look {
    double hud_opacity = 1.0; // the panel, the clock box and the bezels; discs and ink stay opaque
    Background background = Background::Plain;
    double grain = 0.0;     // film grain over the whole picture: standard deviation, grey levels
    std::optional<int> crf; // the recording's x264 CRF; also run through the HUD crop
    std::vector<MenuStretch> corner_menus;
    // The score display's style.
    std::string digit_font;                // file stem; empty: the classic Hershey digit
    std::filesystem::path digit_font_file; // where digit_font was found
    std::optional<double> digit_height;    // share of the score region's height (0.6..1)
    Polarity polarity = Polarity::DarkOnLight;
    BoxShape score_box = BoxShape::Disc;
    int digit_outline = 0;      // pixels of contrasting colour around the digit
    double goal_banner_s = 0.0; // 0: none
    GoalBanner goal_banner = GoalBanner::Strip;
    // A results table that holds still this long in the middle of each corner-menu stretch
    // (0: none); its score boxes look like the HUD's.
    double still_menu_s = 0.0;

    bool corner_menu(MenuStretch s) const {
        for (const MenuStretch m : corner_menus) {
            if (m == s) {
                return true;
            }
        }
        return false;
    }
};

struct Scenario {
    std::string name;
    std::uint64_t seed = 1;
    int fps = 15;           // default frame rate of the full video
    double lead_in_s = 5.0; // HUD-less menus before the first kick-off
    std::vector<MatchSpec> matches;
    Look look;
};

// Throws velmora::Error naming the field ("matches[0].goals[1].team: ...") on any fault:
// not JSON, a missing or mistyped field, a value out of range, goals or gaps that do not fit
// into their half or overlap, more than 19 goals for one team, a digit font that is not
// installed.
Scenario parse_scenario(std::string_view json_text);
// Reads and parses a scenario file; the name defaults to the file's stem.
Scenario load_scenario(const std::filesystem::path& path);
// A scenario drawn in another display style: `look_json` is an object of look fields that
// replace the scenario's own. A field that is no look field is refused by name ("look.goals").
Scenario parse_scenario_with_look(std::string_view json_text, std::string_view look_json);

std::string_view to_string(GoalHud hud);
std::string_view to_string(GapKind kind);
std::string_view to_string(MenuStretch stretch);

// The top-level fields that make up the look: a display style is a set of these.
bool is_look_field(std::string_view key);

} // namespace velmora::synth
