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
#include <string>
#include <string_view>
#include <utility>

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
    static constexpr double DELAY_S = 0.95; // after the return of the HUD
    static constexpr double RETRY_S = 0.35; // while the tags are too faint

    std::optional<double> due_t;
    int seq = 0;
    int done_seq = 0;
    std::optional<TagSig> my_team_sig;
    std::optional<std::pair<TagSig, TagSig>> cur_match_tags_ref; // upper, lower
    int cur_match_tags_ref_mid = 0;

    // At every return of the HUD at t: the check for that return may run from t + DELAY_S.
    void schedule(double t, int hud_on_seq);
    // Cheap test before the grey frame is made.
    bool wants(double t_now) const;
    void maybe_run(double t_now, const cv::Mat& grey, TagCheckContext ctx);

private:
    struct Findings {
        TagSig top;
        TagSig bot;
        double dist_set = 1.0;
        bool reset_now = false;
    };
    void start_new_match_here(const std::string& reason, double ft_t, double t_now,
                              const Findings& f, TagCheckContext& ctx);
};

// Moves the user's team to the other row: new score rectangles and a fresh baseline there.
void set_my_pos(std::string_view new_side, double t, TagCheckContext& ctx);

} // namespace velmora::hud
