/*
 * Builds the status line of a job in the current message language. stage_line puts the stage's
 * text first, then the extra parts, then the time left, and leaves out the stage or the time when
 * it has no value. stage_text supplies the first piece by mapping the stage's kind to a message.
 */
#include "core/model/stage.h"

#include "core/model/messages.h"
#include "core/model/time_format.h"

namespace velmora::model {

std::string stage_text(const Stage& stage) {
    const std::string n = std::to_string(stage.n);
    const std::string of = std::to_string(stage.of);
    // There is no default label, so a compiler can warn when a new kind has no case.
    switch (stage.kind) {
    case StageKind::checking_recording:
        return message(Msg::stage_checking_recording);
    case StageKind::reading_score_display:
        return message(Msg::stage_reading_score_display);
    case StageKind::cutting_display_change:
        // n fills {0} and of fills {1} in the message.
        return message(Msg::stage_cutting_display_change, {n, of});
    case StageKind::cutting_goal:
        return message(Msg::stage_cutting_goal, {n, of});
    case StageKind::joining_match_highlights:
        return message(Msg::stage_joining_match_highlights, {n});
    case StageKind::joining_highlights:
        return message(Msg::stage_joining_highlights);
    case StageKind::adding_intro:
        return message(Msg::stage_adding_intro);
    case StageKind::preparing_intro:
        return message(Msg::stage_preparing_intro);
    case StageKind::cutting_match:
        return message(Msg::stage_cutting_match, {n});
    case StageKind::joining_matches:
        return message(Msg::stage_joining_matches);
    case StageKind::delivering:
        return message(Msg::stage_delivering);
    }
    return {};
}

std::string stage_line(const std::optional<Stage>& stage, const std::vector<std::string>& extra,
                       std::optional<double> seconds_left) {
    std::vector<std::string> parts;
    if (stage) {
        parts.push_back(stage_text(*stage));
    }
    parts.insert(parts.end(), extra.begin(), extra.end());
    if (seconds_left) {
        parts.push_back(message(Msg::time_left, {fmt_duration(*seconds_left)}));
    }
    std::string line;
    for (const auto& part : parts) {
        // The separator goes in only once line has text, so one part stands alone and no parts
        // give an empty line.
        line += (line.empty() ? "" : "  \u00b7  ") + part;
    }
    return line;
}

} // namespace velmora::model
