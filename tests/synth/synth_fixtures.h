// Shared fixtures of the synth tests: a scenario that goes through every scene, and the
// presence measures computed the plain way (blur, standard deviation, bright and dark shares).
#pragma once

#include "synth/scenario.h"

#include <opencv2/core.hpp>

#include <string>

namespace velmora::synth::test {

// Two matches; the first has every kind of HUD gap (free kick, replay goal, hidden goal), the
// second switches the user's row and the tags.
inline const std::string ALL_SCENES = R"({
  "seed": 5, "lead_in_s": 4,
  "matches": [
    { "my_row": "oben", "tags": {"oben": "VEL", "unten": "ORD"},
      "first_half_s": 40, "half_time_s": 20, "second_half_s": 30, "menu_after_s": 12,
      "goals": [
        {"half": 1, "at_s": 8, "team": "MY"},
        {"half": 1, "at_s": 15, "team": "OPP", "hud": "replay", "replay_s": 4, "hide_after_s": 0.6},
        {"half": 1, "at_s": 28, "team": "MY", "hud": "hidden", "hidden_s": 6},
        {"half": 2, "at_s": 10, "team": "MY"}
      ],
      "gaps": [{"half": 2, "at_s": 18, "length_s": 3}] },
    { "my_row": "unten", "tags": {"oben": "JUV", "unten": "VEL"},
      "first_half_s": 20, "half_time_s": 20, "second_half_s": 20, "menu_after_s": 3,
      "goals": [{"half": 2, "at_s": 6, "team": "OPP"}] }
  ]
})";

struct Presence {
    double stddev = 0.0;
    double white = 0.0; // share of pixels above 215
    double dark = 0.0;  // share of pixels below 70
    bool present() const { return stddev >= 18.0 && white >= 0.04 && dark >= 0.08; }
};

Presence measure_presence(const cv::Mat& grey_region);

} // namespace velmora::synth::test
