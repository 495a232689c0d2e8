// The tag check: shortly after every return of the HUD it compares the two team tags with the
// user's learned tag (side switch) and with the current match's reference pair (new match,
// match-end candidates).
#pragma once

#include "core/hud/emitter.h"
#include "core/hud/geometry.h"
#include "core/hud/goal_detector.h"
#include "core/hud/signatures.h"
#include "core/hud/timeline.h"

#include <opencv2/core.hpp>

#include <optional>

namespace velmora::hud {

// The parts of the run the check reads and changes.
struct TagCheckContext {
    const RoisCrop& rois;
    Timeline& timeline;
    GoalDetector& detector;
    SideRects& sides;
    Emitter& out;
};

struct TagCheck {
    std::optional<double> due_t;
    int seq = 0;
    int done_seq = 0;

    // At every return of the HUD: the check for that return may run from `due` on.
    void schedule(double due, int hud_on_seq);
    // Cheap test before the grey frame is made.
    bool wants(double t_now) const;
    void maybe_run(double t_now, const cv::Mat& grey, TagCheckContext ctx);
};

} // namespace velmora::hud
