// The ranges of a job's values, in one table: the job's check refuses what lies outside, the
// command line shows and checks the same bounds, and the window's spin boxes offer a part of
// each range.
#pragma once

#include "core/model/defaults.h"
#include "core/model/messages.h"

namespace velmora::model {

struct Limit {
    Msg field; // the value's name in messages
    double low;
    double high;
    // What the window's spin box offers: the values that make sense in practice. The job
    // takes the whole range, for scripts and hand-edited settings.
    double offered_low;
    double offered_high;

    constexpr bool holds(double value) const { return value >= low && value <= high; }
};

struct JobLimits {
    Limit pre_s;
    Limit post_s;
    Limit fade_s;
    Limit analysis_fps;
    Limit scale;
    Limit confirm_frames;
};

// An hour around one goal is surely a typo.
inline constexpr double MAX_CLIP_SECONDS = 3600.0;

inline constexpr JobLimits LIMITS{
    .pre_s = {Msg::field_pre, 0.0, MAX_CLIP_SECONDS, 0.0, 60.0},
    .post_s = {Msg::field_post, 0.0, MAX_CLIP_SECONDS, 0.0, 60.0},
    .fade_s = {Msg::field_fade, 0.0, MAX_CLIP_SECONDS, 0.0, 2.0},
    .analysis_fps = {Msg::field_fps, 1.0, 120.0, 4.0, 30.0},
    .scale = {Msg::field_scale, 1.0, 8.0, 1.0, 5.0},
    .confirm_frames = {Msg::field_confirm, 1.0, 100.0, 1.0, 5.0},
};

// The window offers nothing the job refuses, and starts from what it offers.
constexpr bool offers_within(const Limit& l, double start) {
    return l.holds(l.offered_low) && l.holds(l.offered_high) && l.offered_low <= start &&
           start <= l.offered_high;
}
static_assert(offers_within(LIMITS.pre_s, DEFAULT_PRE_S));
static_assert(offers_within(LIMITS.post_s, DEFAULT_POST_S));
static_assert(offers_within(LIMITS.fade_s, DEFAULT_FADE_S));
static_assert(offers_within(LIMITS.analysis_fps, DEFAULT_ANALYSIS_FPS));
static_assert(offers_within(LIMITS.scale, DEFAULT_SCALE));
static_assert(offers_within(LIMITS.confirm_frames, DEFAULT_CONFIRM_FRAMES));

} // namespace velmora::model
