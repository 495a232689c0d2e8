// The HUD timeline analyser: walks the HUD crop video once and turns it into the timeline of a
// gaming session (HUD on/off, kick-offs, half and full time, new matches, side switches) and
// the list of goals.
#pragma once

#include "core/hud/emitter.h"
#include "core/model/defaults.h"
#include "core/model/events.h"

#include <functional>
#include <string>
#include <vector>

namespace velmora::hud {

struct HudAnalysisParams {
    std::string my_pos;   // the user's HUD row at the start: "oben" or "unten"
    int analysis_fps = 0; // the frame rate to assume when the video reports none
    // Consecutive frames that confirm a score change.
    int confirm_frames = model::DEFAULT_CONFIRM_FRAMES;
    bool include_opponent_goals = false;
    double off_min_s = 20.0; // a HUD-less gap this long counts as a break
    LogFn on_log{};
    // Each event as the log tells it (a half time that the match moved, again): for a caller
    // that follows the analysis, counting its goals, say.
    std::function<void(const model::Event&)> on_event{};
    ProgressFn on_prog{}; // frame fraction 0..1 of the crop video
};

struct HudAnalysis {
    std::vector<model::Event> events;    // in time order; those of one time as emitted
    std::vector<model::GoalEvent> goals; // in the order found
    long long frames = 0;                // frames of the video consumed, skipped ones included
    long long examined = 0;              // frames decoded and looked at
};

class FrameSource;

// Reads the frames once, sequentially, on the caller's thread. The frames are HUD crops (grey
// or BGR).
HudAnalysis analyze_hud_frames(FrameSource& source, const HudAnalysisParams& params);

} // namespace velmora::hud
