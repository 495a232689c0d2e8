// The user's two choices as the job understands them: an audio entry's label becomes an
// audio-mode token, a goals choice becomes the user's HUD row and the opponent flag.
// Shared by the window and the command line so both speak the same words.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velmora::pipeline {

// "2 - Mic" -> "2", "1+2" -> "mix_1_2", "1+2+3" -> "mix_1_2_3"; anything else "1".
std::string parse_audio_mode(const std::string& label);

struct GoalSettings {
    std::string my_pos; // "oben" or "unten"
    bool include_opponent_goals = false;
    friend bool operator==(const GoalSettings&, const GoalSettings&) = default;
};

// `goal_mode`: the text the goals choice shows. `top_text`/`bottom_text`: the current
// language's own words for the two rows, accepted besides the fixed ones.
GoalSettings derive_goal_settings(const std::string& goal_mode, const std::string& top_text = {},
                                  const std::string& bottom_text = {});

// Lower case for ASCII and the Latin-1 letters of the interface languages.
std::string lower_utf8(const std::string& s);

} // namespace velmora::pipeline
