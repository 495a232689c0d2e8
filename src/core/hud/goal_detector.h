// The goal detector: finds the moments at which a score box of the HUD changes, by shape and
// without reading digits, confirms and settles them, and keeps what is needed to recognise a
// fresh 0-0. Driven frame by frame by the analyser.
#pragma once

#include "core/hud/emitter.h"
#include "core/hud/geometry.h"

#include <opencv2/core.hpp>

#include <optional>
#include <string_view>

namespace velmora::hud {

// One score box of one frame: the 8x8 ink pattern, the ink count and the grey patch.
struct BoxMeasure {
    cv::Mat b8;
    int ink = 0;
    cv::Mat gray; // empty when none
};

struct DetectorFrame {
    BoxMeasure my;
    BoxMeasure oth;
};

struct DetectorSettings {
    int confirm_frames = 3;
    bool include_opponent_goals = false;
};

// What the detector reads and writes of the rest of the run.
struct DetectorContext {
    std::string_view my_side;
    int match;
    // The latest gap, for the catch-up check; cleared once checked.
    std::optional<double>& last_hud_off_t;
    std::optional<double>& last_off_dur_for_catchup;
    Emitter& out;
};

struct GoalDetector {
    DetectorSettings settings;

    // One frame in which the HUD is established.
    void step(double t, const DetectorFrame& f, DetectorContext ctx);

    // Return of the HUD after a gap of 8 s or more.
    void gap_reset();
    // Side switch or a confirmed new match.
    void full_reset();
    // At every on-to-off transition of the HUD.
    void snapshot_before_off(std::string_view my_side);

    // The look of 0-0, taken at the first kick-off of the run.
    bool zero_known() const;
    void capture_zero(const cv::Mat& grey, const RoisCrop& rois);
    // Both scores look like a fresh 0-0 that was not already shown before the latest gap.
    bool score_reset_to_zero(const cv::Mat& grey, const RoisCrop& rois) const;
};

} // namespace velmora::hud
