// The order of a session's parts, checked on its score display: inside a match the display
// shows at the end of one part what it shows at the start of the next, unless a goal fell
// between. A score that changes across a join with no goal means parts out of order (or one
// missing): goals would be lost or counted at the wrong score.
#pragma once

#include "core/model/events.h"
#include "core/model/session_part.h"

#include <opencv2/core.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::pipeline {

// The grey score-display corner of the session at `t` seconds, as the analyser sees it (420x160
// times its scale); empty when it cannot be had.
using CornerAt = std::function<cv::Mat(double t)>;

struct OutOfOrderJoin {
    std::size_t part = 0;  // the join between parts[part - 1] and parts[part]
    double before_t = 0.0; // where the display was looked at on either side
    double after_t = 0.0;
    int match = 0; // by the analysis; 0 before its first kick-off
};

// The first join inside a match across which a score box changes with no goal counted
// between, if any. `events` and `goals` are the analysis of the whole session.
std::optional<OutOfOrderJoin> find_out_of_order_join(const std::vector<model::SessionPart>& parts,
                                                     const std::vector<model::Event>& events,
                                                     const std::vector<model::GoalEvent>& goals,
                                                     const CornerAt& corner_at);

} // namespace velmora::pipeline
