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

// How far one box is from its baseline: Hamming fraction, ink and mean grey difference.
struct BoxDiff {
    double ham = 0.0;
    double dink = 0.0;
    double dgray = 0.0;
};

// How far one box moved since the previous detector frame.
struct BoxStep {
    double ham = 0.0;
    int ink = 0;
};

// The reference look of one score box (empty cv::Mat / no value: none).
struct BoxBaseline {
    cv::Mat b8;
    std::optional<double> ink;
    cv::Mat gray;

    bool known() const { return !b8.empty() && ink.has_value(); }
    BoxDiff diff(const BoxMeasure& m) const;
    // The box as it looks now becomes the reference; without a grey patch the old one stays.
    void follow(const BoxMeasure& m);
    // Pattern and ink count only: the grey patch waits for the next baseline to replace it.
    void forget_shape();
    void clear();
};

struct Baselines {
    BoxBaseline my;
    BoxBaseline oth;

    bool known() const { return my.known() && oth.known(); }
};

// The patterns and ink counts of the previous detector frame.
struct PreviousFrame {
    cv::Mat b8_my;
    std::optional<int> ink_my;
    cv::Mat b8_oth;
    std::optional<int> ink_oth;

    void remember(const DetectorFrame& f);
    void clear();
    bool complete() const;
    // A missing previous value counts as no movement.
    BoxStep step_my(const BoxMeasure& m) const;
    BoxStep step_oth(const BoxMeasure& m) const;
};

// Stable frames gathered while a new baseline is taken.
struct BaselineCollection {
    struct Sample {
        cv::Mat b8_my;
        int ink_my = 0;
        cv::Mat b8_oth;
        int ink_oth = 0;
        cv::Mat gray_my;
        cv::Mat gray_oth;
    };
    // A finished collection: the baselines and my median ink count.
    struct Result {
        Baselines base;
        float med_my = 0.0F;
    };

    std::optional<double> start_t;
    std::vector<Sample> samples;

    bool running() const { return start_t.has_value(); }
    void start(double t);
    void stop();
    void add(const DetectorFrame& f);
    bool ready(double t, int confirm_frames) const;
    // Medians of the ink counts; the patterns of the sample closest to both. Stops the
    // collection. Needs at least one sample.
    Result finish();
};

// The compression noise of my box, learned from quiet frames, and the change thresholds it
// gives.
struct NoiseModel {
    struct Thresholds {
        double ham = 0.0;
        double ink = 0.0;
        double gray = 0.0;
    };

    NoiseHistory ham;
    NoiseHistory ink;
    NoiseHistory gray;

    void learn(const BoxDiff& my);
    Thresholds thresholds() const;
};

// My box's change while it is counted into a candidate; the time at which it was confirmed.
struct Candidate {
    int frames = 0;
    std::optional<double> change_start_t;

    // Counts a changed frame, restarts on any other; true once confirmed.
    bool count(bool changed, int confirm_frames);
    void confirm(double t);
    void clear();
};

// A confirmed change of my box settling into the new score before it counts as a goal.
struct Confirmation {
    int steady_frames = 0;

    static bool steady(const BoxStep& my, const BoxStep& oth);
    // Counts a steady frame, restarts on any other; true once settled.
    bool count(bool steady_frame);
    void clear() { steady_frames = 0; }
};

// The other box changing while mine holds still: an opponent goal once confirmed.
struct OpponentChange {
    int frames = 0;

    static bool seen(const BoxDiff& my, const BoxDiff& oth, const BoxStep& step_my,
                     const BoxStep& step_oth);
    bool count(bool seen_now, int confirm_frames);
    void clear() { frames = 0; }
};

// Time of each team's latest goal, for the cool-down between two goals.
struct GoalCooldown {
    static constexpr double NEVER = -1000000000.0;
    double last_my = NEVER;
    double last_opp = NEVER;

    static bool allows(double t, double last);
};

// The baselines as they were when the HUD last disappeared, to date a goal scored while it
// was hidden (catch-up) and to tell a fresh 0-0 from a 0-0 half time.
struct CatchUp {
    cv::Mat b8_my;
    std::optional<double> ink_my;
    cv::Mat gray_my;
    cv::Mat b8_oth;
    std::optional<double> ink_oth;
    cv::Mat gray_oth;
    // The same two patterns by row.
    cv::Mat b8_top;
    cv::Mat b8_bottom;

    // How both boxes changed from the snapshot to the new baseline.
    struct AcrossGap {
        double ham_my = 0.0;
        double ink_my = 0.0;
        double gray_my = 0.0;
        double ham_oth = 0.0;
        double ink_oth = 0.0;
        double gray_oth = 0.0;
        // One box shows another digit and the other box the same.
        bool my_score_changed(const NoiseModel::Thresholds& thr) const;
        bool other_score_changed(const NoiseModel::Thresholds& thr) const;

    private:
        static bool score_changed(double ham, double ink, double gray, double ham_other,
                                  double ink_other, const NoiseModel::Thresholds& thr);
    };

    void snapshot(const Baselines& base, std::string_view my_side);
    bool possible(const DetectorContext& ctx) const;
    // `med_my`: my median ink count, unrounded.
    AcrossGap across_gap(const Baselines& base, float med_my) const;
    // Each gap is checked at most once.
    void forget_gap(DetectorContext& ctx);
    void clear();
};

// The look of 0-0 at the first kick-off of the run, for the score-reset test.
struct ZeroScore {
    cv::Mat b8_top;
    cv::Mat b8_bottom;

    bool known() const { return !b8_top.empty() && !b8_bottom.empty(); }
    void capture(const cv::Mat& grey, const RoisCrop& rois);
    // Both scores look like a fresh 0-0 that was not already shown before the latest gap.
    bool reset_to_zero(const cv::Mat& grey, const RoisCrop& rois, const CatchUp& before) const;
};

struct GoalDetector {
    DetectorSettings settings;

    DetState det_state = DetState::need_baseline;
    BaselineCollection collection;
    Baselines base;
    PreviousFrame prev;
    NoiseModel noise;
    Candidate candidate;
    Confirmation confirmation;
    OpponentChange opponent;
    GoalCooldown cooldown;
    CatchUp before_off;
    ZeroScore zero;

    // One frame in which the HUD is established.
    void step(double t, const DetectorFrame& f, DetectorContext ctx);

    // Return of the HUD after a gap of 8 s or more.
    void gap_reset();
    // After "SETTLE_TIMEOUT".
    void settle_reset();
    // Side switch or a confirmed new match.
    void full_reset();
    // At every on-to-off transition of the HUD.
    void snapshot_before_off(std::string_view my_side) { before_off.snapshot(base, my_side); }

    bool zero_known() const { return zero.known(); }
    void capture_zero(const cv::Mat& grey, const RoisCrop& rois) { zero.capture(grey, rois); }
    bool score_reset_to_zero(const cv::Mat& grey, const RoisCrop& rois) const {
        return zero.reset_to_zero(grey, rois, before_off);
    }

private:
    void collect_baseline(double t, const DetectorFrame& f, DetectorContext& ctx);
    void catch_up(float med_my, DetectorContext& ctx);
    void compare(double t, const DetectorFrame& f, DetectorContext& ctx);
    void opponent_goal(double t, const DetectorFrame& f, const BoxDiff& oth, DetectorContext& ctx);
    // Recorded when opponents' goals are wanted and the cool-down allows, else logged only.
    void record_opponent_goal(double t, std::string_view oth_side, model::Payload p,
                              DetectorContext& ctx);
    void settle(double t, const DetectorFrame& f, const BoxDiff& my, const BoxStep& step_my,
                const BoxStep& step_oth, DetectorContext& ctx);
    void stop_collection();
};

} // namespace velmora::hud
