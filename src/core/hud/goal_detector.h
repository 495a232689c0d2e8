// The goal detector: finds the moments at which a score box of the HUD shows another digit, by
// shape and without reading digits. Each box's look is learned from this session's display
// (box_look.h) and every change is judged against it and against the noise the box showed while
// unchanged. Also keeps what is needed to recognise a fresh 0-0. Driven frame by frame by the
// analyser.
#pragma once

#include "core/hud/box_look.h"
#include "core/hud/emitter.h"
#include "core/hud/geometry.h"
#include "core/model/defaults.h"

#include <opencv2/core.hpp>

#include <array>
#include <deque>
#include <optional>
#include <string_view>

namespace velmora::hud {

// One score box of one frame: its patch for the look and its ink pattern (for the fresh-0-0
// test).
struct BoxMeasure {
    cv::Mat patch;
    cv::Mat b8;
};

// Both score boxes of one frame, by row.
struct DetectorFrame {
    BoxMeasure top;
    BoxMeasure bottom;
};

struct DetectorSettings {
    int confirm_frames = model::DEFAULT_CONFIRM_FRAMES;
    bool include_opponent_goals = false;
};

// What the detector reads and writes of the rest of the run.
struct DetectorContext {
    std::string_view my_side;
    int match;
    // When the HUD last hid, for goals scored while it was hidden; cleared once checked.
    std::optional<double>& last_hud_off_t;
    Emitter& out;
};

// A history of the most recent values of an unchanged box.
class NoiseHistory {
public:
    static constexpr std::size_t CAPACITY = 180;
    void push(double v);
    void clear() { values_.clear(); }
    bool empty() const { return values_.empty(); }
    std::size_t size() const { return values_.size(); }
    // median + 6 * median absolute deviation; 0 while empty.
    double limit() const;

private:
    std::deque<double> values_;
};

// One score box followed through the session: learning its look, watching it, settling a
// change into the look it ends on, and deciding once the box has held a look for a while
// whether it shows another digit than the one it held before the change.
struct BoxTracker {
    enum class State { learning, idle, settling };

    // What one frame did to the box.
    struct Outcome {
        enum class Kind { none, learned, candidate, dismissed, goal, timeout };
        Kind kind = Kind::none;
        int apart = 0;           // pixels apart: frame or new look from the held look
        int limit = 0;           // from this many on, it counts
        double since = 0.0;      // dismissed, goal: the candidate's time
        bool across_gap = false; // learned after a gap: `goal` tells whether it changed
        bool goal = false;
    };

    State state = State::learning;
    LookWindow window;
    BoxLook look; // as the box shows itself now
    BoxLook held; // the digit it showed before the latest change, held for a while
    // A change that ended on another digit than the held one, waiting until its look holds.
    std::optional<double> other_since;
    std::optional<double> settled_t;
    BoxLook before_gap; // the held look when the HUD hid: a change across the gap is a goal
    std::optional<double> since_before_gap; // a change already seen when the HUD hid
    std::optional<double> learning_since;
    // A digit the box showed at the start of learning before it changed (a goal right after
    // the HUD came back): the learned look is compared with it.
    std::optional<LookWindow::Before> before_learning;
    NoiseHistory frame_noise; // pixels apart of frames while the box is unchanged
    NoiseHistory look_noise;  // unsteadiness of unchanged stretches
    int changed_frames = 0;
    // A change found right after frames the box was not seen in dates from the first of them.
    std::optional<double> change_unseen_from;
    std::optional<double> last_seen_t;
    double frame_dt = 0.0; // the shortest step between two frames seen
    std::optional<double> candidate_t;
    int candidate_apart = 0; // pixels its first frames lay outside the look
    cv::Mat b8;              // the ink pattern of the latest look

    Outcome step(double t, const BoxMeasure& m, int confirm_frames);
    // After a gap: learn again, and compare with the look before it unless `compare` is false.
    void relearn(bool compare);
    // A pending change decided now (the HUD hid for good, the video ended); none when none.
    Outcome decide_now();
    bool changing() const { return other_since.has_value() || state == State::settling; }
    // A look learned: the panel is taken as translucent once any look shows the picture
    // through it.
    BoxLook seen(BoxLook fresh);
    // The look before a gap still waits to be compared with the look after it.
    bool comparing() const { return before_gap.known(); }
    void clear();
    int trigger_limit() const;
    int steady_limit() const;
    int other_digit_limit() const;

private:
    Outcome learn(double t, const BoxMeasure& m);
    Outcome watch(double t, const BoxMeasure& m, int confirm_frames,
                  std::optional<double> unseen_from);
    Outcome settle(double t, const BoxMeasure& m);
    Outcome arrive(double t, const BoxLook& fresh, const cv::Mat& pattern, double since);
    bool learning_too_long(double t);
};

// Time of each team's latest goal, for the cool-down between two goals.
struct GoalCooldown {
    static constexpr double NEVER = -1000000000.0;
    double last_my = NEVER;
    double last_opp = NEVER;

    static bool allows(double t, double last);
};

// The ink patterns by row as they were when the HUD last disappeared, to tell a fresh 0-0
// from a 0-0 half time.
struct BeforeOff {
    cv::Mat b8_top;
    cv::Mat b8_bottom;
};

// The look of 0-0 at the first kick-off of the run, for the score-reset test.
struct ZeroScore {
    cv::Mat b8_top;
    cv::Mat b8_bottom;

    bool known() const { return !b8_top.empty() && !b8_bottom.empty(); }
    void capture(const cv::Mat& grey, const RoisCrop& rois);
    // Both scores look like a fresh 0-0 that was not already shown before the latest gap.
    bool reset_to_zero(const cv::Mat& grey, const RoisCrop& rois, const BeforeOff& before) const;
};

struct GoalDetector {
    DetectorSettings settings;

    std::array<BoxTracker, 2> rows; // top, bottom
    GoalCooldown cooldown;
    BeforeOff before_off;
    ZeroScore zero;

    // One frame in which the HUD is established.
    void step(double t, const DetectorFrame& f, DetectorContext ctx);

    // Return of the HUD after any gap. `same_half`: the gap was no half time, full time or new
    // match, so a score that differs afterwards was scored while the HUD was hidden; else a
    // change seen before the gap is decided now.
    void gap_reset(bool same_half, DetectorContext ctx);
    // The end of the video: a change seen is decided.
    void finish(DetectorContext ctx);
    // Side switch or a confirmed new match.
    void full_reset();
    // At every on-to-off transition of the HUD.
    void snapshot_before_off();
    // A change of most of a score box that began shortly before `t` and has not settled: the
    // display itself was going (a fade, a card) from then.
    std::optional<double> display_going_since(double t) const;

    bool zero_known() const { return zero.known(); }
    void capture_zero(const cv::Mat& grey, const RoisCrop& rois) { zero.capture(grey, rois); }
    bool score_reset_to_zero(const cv::Mat& grey, const RoisCrop& rois) const {
        return zero.reset_to_zero(grey, rois, before_off);
    }

private:
    // A row's goal waits while the other row settles a change that began with it: both
    // showing another digit at once is the display changing, not a goal.
    std::array<std::optional<BoxTracker::Outcome>, 2> pending_;
    // When the HUD hid with the look still to be compared: a display back too briefly to be
    // learned again and gone once more keeps the first hiding as the goal's moment.
    std::optional<double> gap_off_;

    void goals(std::array<BoxTracker::Outcome, 2> o, DetectorContext& ctx);
    void deliver(int row, const BoxTracker::Outcome& o, DetectorContext& ctx);
    void caught_up(const std::array<BoxTracker::Outcome, 2>& o, DetectorContext& ctx);
    // Recorded when opponents' goals are wanted and the cool-down allows, else logged only.
    void record_opponent_goal(double t, std::string_view oth_side, model::Payload p,
                              DetectorContext& ctx);
};

} // namespace velmora::hud
