// The goal detector: finds the moments at which a score box of the HUD changes, by shape and
// without reading digits, confirms and settles them, and keeps what is needed to recognise a
// fresh 0-0. Driven frame by frame by the analyser.
#pragma once

#include "core/hud/emitter.h"
#include "core/hud/geometry.h"

#include <opencv2/core.hpp>

#include <deque>
#include <optional>
#include <string_view>
#include <vector>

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

enum class DetState { need_baseline, idle, settle };

// A history of the most recent quiet-frame differences.
class NoiseHistory {
public:
    static constexpr std::size_t CAPACITY = 180;
    void push(double v);
    void clear() { values_.clear(); }
    bool empty() const { return values_.empty(); }
    std::size_t size() const { return values_.size(); }
    // median + 6 * median absolute deviation, with defaults while empty.
    double limit(double default_median, double default_mad) const;

private:
    std::deque<double> values_;
};

struct GoalDetector {
    DetectorSettings settings;

    DetState det_state = DetState::need_baseline;

    // Baseline collection.
    struct Sample {
        cv::Mat b8_my;
        int ink_my = 0;
        cv::Mat b8_oth;
        int ink_oth = 0;
        cv::Mat gray_my;
        cv::Mat gray_oth;
    };
    std::optional<double> baseline_start_t;
    std::vector<Sample> samples;

    // Baselines (empty cv::Mat / no value: none).
    cv::Mat base_b8_my;
    std::optional<double> base_ink_my;
    cv::Mat base_gray_my;
    cv::Mat base_b8_oth;
    std::optional<double> base_ink_oth;
    cv::Mat base_gray_oth;

    // The previous detector frame.
    cv::Mat prev_b8_my;
    std::optional<int> prev_ink_my;
    cv::Mat prev_b8_oth;
    std::optional<int> prev_ink_oth;

    NoiseHistory noise_ham;
    NoiseHistory noise_ink;
    NoiseHistory noise_gray;

    int cand_n = 0;
    int opp_sync_n = 0;
    int settle_n = 0;
    std::optional<double> change_start_t;
    double last_goal_t_my = -1000000000.0;
    double last_goal_t_opp = -1000000000.0;

    // Baselines as they were when the HUD last disappeared, also by row.
    cv::Mat base_b8_my_before_off;
    std::optional<double> base_ink_my_before_off;
    cv::Mat base_b8_oth_before_off;
    std::optional<double> base_ink_oth_before_off;
    cv::Mat base_b8_top_before_off;
    cv::Mat base_b8_bottom_before_off;

    // The look of 0-0 at the first kick-off of the run.
    cv::Mat zero_b8_top;
    cv::Mat zero_b8_bottom;

    // One frame in which the HUD is established.
    void step(double t, const DetectorFrame& f, DetectorContext ctx);

    // Return of the HUD after a gap of 8 s or more.
    void gap_reset();
    // After "SETTLE_TIMEOUT".
    void settle_reset();
    // Side switch or a confirmed new match.
    void full_reset();
    // At every on-to-off transition of the HUD.
    void snapshot_before_off(std::string_view my_side);

    bool zero_known() const;
    void capture_zero(const cv::Mat& grey, const RoisCrop& rois);
    // Both scores look like a fresh 0-0 that was not already shown before the latest gap.
    bool score_reset_to_zero(const cv::Mat& grey, const RoisCrop& rois) const;

private:
    void collect_baseline(double t, const DetectorFrame& f, DetectorContext& ctx);
    void form_baseline(double t, DetectorContext& ctx);
    void catch_up(float med_my, DetectorContext& ctx);
    void compare(double t, const DetectorFrame& f, DetectorContext& ctx);
    void remember_previous(const DetectorFrame& f);
    void clear_previous();
    void stop_collection();
};

} // namespace velmora::hud
