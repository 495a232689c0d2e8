// What a job is doing right now, as a name the user can read beside the progress bar: one
// kind of step and, for steps that repeat, which one of how many.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora::model {

enum class StageKind {
    checking_recording,
    reading_score_display,
    cutting_display_change,   // n of `of`
    cutting_goal,             // n of `of`
    joining_match_highlights, // n: the match
    joining_highlights,
    adding_intro,
    preparing_intro, // a job without goals whose highlights are the intro alone
    cutting_match,   // n: the match
    joining_matches,
    delivering,
};

struct Stage {
    StageKind kind = StageKind::checking_recording;
    int n = 0;
    int of = 0;
    friend bool operator==(const Stage&, const Stage&) = default;
};

// The stage's name in the language of model::message ("Cutting goal 3 of 12").
std::string stage_text(const Stage& stage);

// The line beside a progress bar: the stage's name, the `extra` parts (the time taken, say)
// and the time left when there is an estimate, joined by a middle dot ("Cutting goal 3 of 12
// ·  3:12 left").
std::string stage_line(const std::optional<Stage>& stage, const std::vector<std::string>& extra,
                       std::optional<double> seconds_left);

} // namespace velmora::model
