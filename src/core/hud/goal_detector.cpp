#include "core/hud/goal_detector.h"

#include "core/hud/median.h"
#include "core/hud/signatures.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora::hud {

namespace et = model::event_type;

namespace {

using Kind = BoxTracker::Outcome::Kind;

// Every constant below was checked on the scenarios of bench/hud_scenarios and
// tools/synth/scenarios and on the display styles of bench/hud_styles over
// bench/hud_style_scenarios. The pixel counts were chosen on the "choose" styles (Hershey and
// DejaVu digits) and checked on the "check" styles (Liberation, FreeFont, Roboto); the times
// come from how a football game shows its score (a goal is followed by a celebration or a
// replay and a kick-off; banners last a few seconds), not from the data that checks them.

// A value counts as noise up to this many median absolute deviations above the median.
constexpr double NOISE_MADS = 6.0;

// Learning a look: a stretch this long, of at least this many frames. A stretch whose halves
// differ is begun again from its second half, up to LEARN_MAX_S, after which it is taken as
// it is (a display whose picture never holds still has its look all the same).
constexpr double LEARN_S = 1.5;
constexpr std::size_t LEARN_MIN_FRAMES = 6;
constexpr double LEARN_MAX_S = 4.0;
// A digit shown at the start of learning and then replaced counts from this long on (a goal
// scored right after the HUD came back; at 6 analysis frames a second, 4 frames).
constexpr double BEFORE_LEARNING_MIN_S = 0.5;
constexpr std::size_t BEFORE_LEARNING_MIN_FRAMES = 4;

// Settling a change: the last SETTLE_WINDOW_S after the candidate, once its two halves agree.
// A banner or a flashing box delays it; a change that has not settled by SETTLE_TIMEOUT_S is
// flicker, not a score.
constexpr double SETTLE_WINDOW_S = 1.5;
constexpr std::size_t SETTLE_MIN_FRAMES = 6;
constexpr double SETTLE_TIMEOUT_S = 10.0;

// Pixels apart (of LOOK_SIZE x LOOK_SIZE). A frame starts a change from TRIGGER_MIN_PX on, and
// beyond the box's own frame noise; a stretch is steady up to STEADY_MIN_PX or the box's
// noise between two halves of an unchanged stretch; a new look shows another digit from
// OTHER_MIN_PX on and from OTHER_NOISE_FACTOR times that noise on. The closest digits of a
// font (8 and 9, 5 and 6 in thin strokes at 60 % of the box) are 12 and more pixels apart.
// Chosen on the styles of the "choose" set (bench/hud_styles) and checked on the "check" set.
constexpr int TRIGGER_MIN_PX = 6;
constexpr int STEADY_MIN_PX = 4;
constexpr int OTHER_MIN_PX = 10;
constexpr double OTHER_NOISE_FACTOR = 2.0;

// A change is decided once its new look has held this long: a banner or a flash over the box
// for a few seconds after a goal is passed by, and the look after it decides.
constexpr double HOLD_S = 6.0;

// Both boxes showing another digit from changes this close together: the display changed.
constexpr double TOGETHER_S = 1.0;

// A display that goes changes most of its box's pixels at once and is gone within a fade's
// length: its loss is dated at that change. Chosen on choose_dejavu_serif (an outlined serif
// whose fade kept passing the presence test for 1.4 s); checked on the other styles of
// bench/hud_styles and every scenario of bench/hud_scenarios.
constexpr double GOING_WITHIN_S = 2.0;

// A goal scored while the HUD was hidden happened before it hid for the replay; about here.
constexpr double CATCHUP_BEFORE_OFF = 1.2;

// A step this many frames long between two frames of a box is frames it was not seen in.
constexpr double UNSEEN_STEPS = 1.5;

// One goal cannot follow another of the same team this fast.
constexpr double GOAL_COOLDOWN = 2.0;

// Score-reset test: both rows within this of the 0-0 look...
constexpr double ZERO_HAM = 0.22;
// ...and not both within this of what they showed before the gap.
constexpr double SAME_AS_BEFORE_HAM = 0.3;

int row_of(std::string_view side) {
    return side == model::SIDE_TOP ? 0 : 1;
}

std::string_view side_of(int row) {
    return row == 0 ? model::SIDE_TOP : model::SIDE_BOTTOM;
}

model::Payload change_payload(std::string_view side, const BoxTracker::Outcome& o) {
    model::Payload p{{"side", model::side_upper(side)}};
    p.set("apart", static_cast<long long>(o.apart));
    p.set("limit", static_cast<long long>(o.limit));
    return p;
}

// The union of two looks of one digit: the picture behind the box has shown more of itself.
BoxLook widened(const BoxLook& a, const BoxLook& b) {
    if (!a.known()) {
        return b;
    }
    BoxLook w;
    cv::min(a.lo, b.lo, w.lo);
    cv::max(a.hi, b.hi, w.hi);
    const BoxLook& ink = a.contrast >= b.contrast ? a : b;
    w.contrast = ink.contrast;
    w.ink_end = ink.ink_end;
    w.light_ink = ink.light_ink;
    w.shows_through = a.shows_through || b.shows_through;
    w.translucent = a.translucent || b.translucent;
    return w;
}

} // namespace

void NoiseHistory::push(double v) {
    values_.push_back(v);
    if (values_.size() > CAPACITY) {
        values_.pop_front();
    }
}

double NoiseHistory::limit() const {
    if (values_.empty()) {
        return 0.0;
    }
    const std::vector<double> v(values_.begin(), values_.end());
    return detail::median_of(v) + NOISE_MADS * detail::mad1(v);
}

int BoxTracker::trigger_limit() const {
    return std::max(TRIGGER_MIN_PX, static_cast<int>(std::floor(frame_noise.limit())) + 1);
}

int BoxTracker::steady_limit() const {
    return std::max(STEADY_MIN_PX, static_cast<int>(std::floor(look_noise.limit())));
}

int BoxTracker::other_digit_limit() const {
    return std::max(OTHER_MIN_PX,
                    static_cast<int>(std::ceil(OTHER_NOISE_FACTOR * look_noise.limit())));
}

BoxTracker::Outcome BoxTracker::step(double t, const BoxMeasure& m, int confirm_frames) {
    if (m.patch.empty()) {
        return {};
    }
    // Frames the box was not seen in (a banner covered it): a change found right after
    // happened under the cover, from its first frame on.
    std::optional<double> unseen_from;
    if (last_seen_t) {
        const double dt = t - *last_seen_t;
        if (frame_dt > 0.0 && dt > UNSEEN_STEPS * frame_dt) {
            unseen_from = *last_seen_t + frame_dt;
        }
        if (dt > 0.0 && (frame_dt <= 0.0 || dt < frame_dt)) {
            frame_dt = dt;
        }
    }
    last_seen_t = t;
    switch (state) {
    case State::learning:
        return learn(t, m);
    case State::idle:
        return watch(t, m, confirm_frames, unseen_from);
    case State::settling:
        return settle(t, m);
    }
    return {};
}

bool BoxTracker::learning_too_long(double t) {
    if (!learning_since) {
        learning_since = t - window.span();
    }
    return t - *learning_since >= LEARN_MAX_S;
}

BoxTracker::Outcome BoxTracker::learn(double t, const BoxMeasure& m) {
    window.add(t, m.patch);
    if (window.span() < LEARN_S - 1e-9 || window.size() < LEARN_MIN_FRAMES) {
        return {};
    }
    const int unsteady = window.unsteadiness();
    if (unsteady > steady_limit() && !learning_too_long(t)) {
        // The box changed while it was learned.
        if (!before_learning && !before_gap.known()) {
            before_learning = window.before_change(
                BEFORE_LEARNING_MIN_S, BEFORE_LEARNING_MIN_FRAMES, trigger_limit(), steady_limit());
        }
        window.keep_last(LEARN_S / 2.0);
        return {};
    }
    look_noise.push(unsteady);
    const BoxLook fresh = seen(window.look());
    window.clear();
    learning_since.reset();
    state = State::idle;
    changed_frames = 0;
    Outcome o{Outcome::Kind::learned};
    if (before_gap.known()) {
        o.across_gap = true;
        o.apart = looks_apart(before_gap, fresh);
        o.limit = other_digit_limit();
        o.goal = o.apart >= o.limit;
        o.since = since_before_gap.value_or(-1.0);
        held = o.goal ? fresh : before_gap;
    } else {
        held = fresh;
    }
    before_gap = {};
    since_before_gap.reset();
    other_since.reset();
    settled_t.reset();
    if (before_learning && looks_apart(before_learning->look, fresh) >= other_digit_limit()) {
        // Another digit than at the start: decided once it holds, as any change.
        held = before_learning->look;
        other_since = before_learning->change_t;
        settled_t = t;
    }
    before_learning.reset();
    look = fresh;
    b8 = m.b8;
    return o;
}

BoxTracker::Outcome BoxTracker::watch(double t, const BoxMeasure& m, int confirm_frames,
                                      std::optional<double> unseen_from) {
    const int apart = frame_apart(look, m.patch);
    const int limit = trigger_limit();
    if (apart >= limit) {
        ++changed_frames;
        if (unseen_from && !change_unseen_from) {
            change_unseen_from = unseen_from;
        }
    } else {
        changed_frames = 0;
        change_unseen_from.reset();
        frame_noise.push(apart);
    }
    if (changed_frames >= confirm_frames) {
        candidate_t = std::exchange(change_unseen_from, std::nullopt).value_or(t);
        candidate_apart = apart;
        state = State::settling;
        window.clear();
        changed_frames = 0;
        return {Outcome::Kind::candidate, apart, limit};
    }
    // The new look has held long enough: the change is decided.
    if (settled_t && t - *settled_t >= HOLD_S) {
        return decide_now();
    }
    return {};
}

BoxTracker::Outcome BoxTracker::settle(double t, const BoxMeasure& m) {
    if (t - *candidate_t > SETTLE_TIMEOUT_S) {
        const double since = *candidate_t;
        candidate_t.reset();
        window.clear();
        other_since.reset();
        settled_t.reset();
        look = held;
        state = State::learning;
        Outcome o{Outcome::Kind::timeout};
        o.since = since;
        return o;
    }
    window.add(t, m.patch);
    window.keep_last(SETTLE_WINDOW_S);
    if (window.span() < SETTLE_WINDOW_S - 1e-9 || window.size() < SETTLE_MIN_FRAMES) {
        return {};
    }
    const int unsteady = window.unsteadiness();
    if (unsteady > steady_limit()) {
        return {};
    }
    look_noise.push(unsteady);
    const double since = *candidate_t;
    candidate_t.reset();
    const BoxLook fresh = seen(window.look());
    window.clear();
    state = State::idle;
    return arrive(t, fresh, m.b8, since);
}

BoxTracker::Outcome BoxTracker::arrive(double t, const BoxLook& fresh, const cv::Mat& pattern,
                                       double since) {
    Outcome o;
    o.apart = looks_apart(held, fresh);
    o.limit = other_digit_limit();
    o.since = since;
    b8 = pattern;
    if (o.apart < o.limit) {
        // Back on the digit it held: the picture behind the box moved, or a banner passed.
        // The look widens by what the picture showed of itself.
        held = widened(held, fresh);
        look = held;
        other_since.reset();
        settled_t.reset();
        o.kind = Outcome::Kind::dismissed;
        return o;
    }
    if (other_since && looks_apart(look, fresh) < o.limit) {
        // The new digit again, after the picture behind it moved: it keeps holding.
        look = widened(look, fresh);
        return {};
    }
    // Another digit, or a banner over it: decided once it holds.
    if (!other_since) {
        other_since = since;
    }
    look = fresh;
    settled_t = t;
    return o;
}

BoxTracker::Outcome BoxTracker::decide_now() {
    if (!other_since) {
        return {};
    }
    Outcome o{Outcome::Kind::goal};
    o.apart = looks_apart(held, look);
    o.limit = other_digit_limit();
    o.since = *other_since;
    o.goal = true;
    held = look;
    other_since.reset();
    settled_t.reset();
    return o;
}

void BoxTracker::relearn(bool compare) {
    // Back too briefly to be learned and gone again: the comparison still runs from the look
    // and the change seen before the first gap.
    if (!(compare && comparing())) {
        before_gap = compare ? held : BoxLook{};
        // A change seen before the gap dates the goal found across it.
        since_before_gap = other_since ? other_since : candidate_t;
        if (!compare) {
            since_before_gap.reset();
        }
    }
    other_since.reset();
    settled_t.reset();
    state = State::learning;
    window.clear();
    learning_since.reset();
    before_learning.reset();
    changed_frames = 0;
    change_unseen_from.reset();
    candidate_t.reset();
    last_seen_t.reset(); // the gap is no unseen stretch of the display
}

void BoxTracker::clear() {
    const NoiseHistory frames = frame_noise;
    const NoiseHistory looks = look_noise;
    const bool translucent = window.translucent;
    *this = BoxTracker{};
    // What the display's noise and panel are stays known across matches.
    frame_noise = frames;
    look_noise = looks;
    window.translucent = translucent;
}

BoxLook BoxTracker::seen(BoxLook fresh) {
    if (fresh.shows_through && !window.translucent) {
        // From now on only the digit's own pixels tell another digit, in every look held.
        window.translucent = true;
        for (BoxLook* l : {&look, &held, &before_gap}) {
            l->translucent = true;
        }
        if (before_learning) {
            before_learning->look.translucent = true;
        }
    }
    fresh.translucent = window.translucent;
    return fresh;
}

bool GoalCooldown::allows(double t, double last) {
    return t - last >= GOAL_COOLDOWN;
}

void ZeroScore::capture(const cv::Mat& grey, const RoisCrop& rois) {
    const auto top = detail::bin_feat_from_rect(grey, rois.oben_score);
    const auto bottom = detail::bin_feat_from_rect(grey, rois.unten_score);
    if (top && bottom) {
        b8_top = top->b8;
        b8_bottom = bottom->b8;
    }
}

bool ZeroScore::reset_to_zero(const cv::Mat& grey, const RoisCrop& rois,
                              const BeforeOff& before) const {
    if (grey.empty() || !known()) {
        return false;
    }
    const auto top = detail::bin_feat_from_rect(grey, rois.oben_score);
    const auto bottom = detail::bin_feat_from_rect(grey, rois.unten_score);
    if (!top || !bottom) {
        return false;
    }
    if (detail::ham8(top->b8, b8_top) > ZERO_HAM ||
        detail::ham8(bottom->b8, b8_bottom) > ZERO_HAM) {
        return false;
    }
    // The same score was shown before the gap (a 0-0 half time, say): no reset.
    if (!before.b8_top.empty() && !before.b8_bottom.empty() &&
        detail::ham8(top->b8, before.b8_top) < SAME_AS_BEFORE_HAM &&
        detail::ham8(bottom->b8, before.b8_bottom) < SAME_AS_BEFORE_HAM) {
        return false;
    }
    return true;
}

void GoalDetector::step(double t, const DetectorFrame& f, DetectorContext ctx) {
    const std::array<BoxTracker::Outcome, 2> o{rows[0].step(t, f.top, settings.confirm_frames),
                                               rows[1].step(t, f.bottom, settings.confirm_frames)};
    const int mine = row_of(ctx.my_side);
    const BoxTracker::Outcome& m = o[mine];
    if (m.kind == Kind::learned) {
        ctx.out.emit(t, et::baseline(ctx.my_side),
                     {{"mode", std::string("LOOK")},
                      {"noise", static_cast<long long>(rows[mine].other_digit_limit())}});
    }
    if (o[0].across_gap || o[1].across_gap) {
        caught_up(o, ctx);
    }
    if (m.kind == Kind::candidate) {
        ctx.out.emit(t, et::GOAL_CAND, change_payload(ctx.my_side, m));
    } else if (m.kind == Kind::timeout) {
        ctx.out.emit(t, et::SETTLE_TIMEOUT, {{"side", model::side_upper(ctx.my_side)}});
    } else if (m.kind == Kind::dismissed) {
        ctx.out.emit(m.since, et::GOAL_CAND_DISMISSED, change_payload(ctx.my_side, m));
    }
    goals(o, ctx);
}

void GoalDetector::goals(std::array<BoxTracker::Outcome, 2> o, DetectorContext& ctx) {
    for (int row = 0; row < 2; ++row) {
        if (o[row].kind != Kind::goal && pending_[row]) {
            // A goal left waiting for the other row's change.
            if (o[1 - row].kind == Kind::goal || !rows[1 - row].changing()) {
                o[row] = *pending_[row];
            }
        }
    }
    const bool together = o[0].kind == Kind::goal && o[1].kind == Kind::goal &&
                          std::fabs(o[0].since - o[1].since) <= TOGETHER_S;
    if (together) {
        // Both rows show another digit at once: the display itself changed.
        const BoxTracker::Outcome& m = o[row_of(ctx.my_side)];
        model::Payload p = change_payload(ctx.my_side, m);
        p.set("both", true);
        ctx.out.emit(m.since, et::GOAL_CAND_DISMISSED, std::move(p));
        pending_ = {};
        return;
    }
    for (int row = 0; row < 2; ++row) {
        if (o[row].kind != Kind::goal) {
            continue;
        }
        pending_[row].reset();
        const BoxTracker& twin = rows[1 - row];
        const std::optional<double> twin_since =
            twin.other_since ? twin.other_since : twin.candidate_t;
        if (twin.changing() && twin_since && std::fabs(*twin_since - o[row].since) <= TOGETHER_S) {
            pending_[row] = o[row];
            continue;
        }
        deliver(row, o[row], ctx);
    }
}

void GoalDetector::deliver(int row, const BoxTracker::Outcome& o, DetectorContext& ctx) {
    const std::string_view side = side_of(row);
    if (side == ctx.my_side) {
        if (GoalCooldown::allows(o.since, cooldown.last_my)) {
            ctx.out.add_goal(o.since, side, model::TEAM_MY, ctx.match);
        }
        // Logged even when the cool-down withholds the record.
        ctx.out.emit(o.since, et::GOAL, change_payload(side, o));
        cooldown.last_my = o.since;
    } else {
        record_opponent_goal(o.since, side, change_payload(side, o), ctx);
    }
}

void GoalDetector::caught_up(const std::array<BoxTracker::Outcome, 2>& o, DetectorContext& ctx) {
    const bool top = o[0].across_gap && o[0].goal;
    const bool bottom = o[1].across_gap && o[1].goal;
    const bool unchecked = ctx.last_hud_off_t.has_value();
    const double off = gap_off_.value_or(ctx.last_hud_off_t.value_or(0.0));
    ctx.last_hud_off_t.reset(); // each gap is checked once
    gap_off_.reset();
    // Both scores changed across one gap: another display or another match, no goal.
    if (top == bottom || !unchecked) {
        return;
    }
    const int row = top ? 0 : 1;
    const std::string_view side = side_of(row);
    // A change seen before the HUD hid dates the goal; else it happened before the hiding.
    const double t_goal =
        o[row].since >= 0.0 ? o[row].since : std::max(0.0, off - CATCHUP_BEFORE_OFF);
    model::Payload p = change_payload(side, o[row]);
    if (side == ctx.my_side) {
        if (GoalCooldown::allows(t_goal, cooldown.last_my)) {
            ctx.out.add_goal(t_goal, side, model::TEAM_MY, ctx.match);
            ctx.out.emit(t_goal, et::GOAL_CATCHUP, std::move(p));
            cooldown.last_my = t_goal;
        }
    } else {
        p.set("catch_up", true);
        record_opponent_goal(t_goal, side, std::move(p), ctx);
    }
}

void GoalDetector::record_opponent_goal(double t, std::string_view oth_side, model::Payload p,
                                        DetectorContext& ctx) {
    if (settings.include_opponent_goals && GoalCooldown::allows(t, cooldown.last_opp)) {
        ctx.out.add_goal(t, oth_side, model::TEAM_OPP, ctx.match);
        ctx.out.emit(t, et::GOAL_OPP, std::move(p));
        cooldown.last_opp = t;
    } else {
        ctx.out.emit(t, et::OPP_SCORE_IGNORED, std::move(p));
    }
}

void GoalDetector::snapshot_before_off() {
    before_off.b8_top = rows[0].b8;
    before_off.b8_bottom = rows[1].b8;
}

std::optional<double> GoalDetector::display_going_since(double t) const {
    std::optional<double> since;
    for (const auto& r : rows) {
        if (r.state == BoxTracker::State::settling && r.candidate_t &&
            t - *r.candidate_t <= GOING_WITHIN_S &&
            2 * r.candidate_apart >= LOOK_SIZE * LOOK_SIZE) {
            since = std::min(since.value_or(*r.candidate_t), *r.candidate_t);
        }
    }
    return since;
}

void GoalDetector::gap_reset(bool same_half, DetectorContext ctx) {
    if (!same_half) {
        finish(ctx);
    }
    if (!(same_half && (rows[0].comparing() || rows[1].comparing()) && gap_off_)) {
        gap_off_ = ctx.last_hud_off_t;
    }
    for (auto& r : rows) {
        r.relearn(same_half);
    }
    pending_ = {};
}

void GoalDetector::finish(DetectorContext ctx) {
    std::array<BoxTracker::Outcome, 2> o{rows[0].decide_now(), rows[1].decide_now()};
    for (int row = 0; row < 2; ++row) {
        if (o[row].kind != Kind::goal && pending_[row]) {
            o[row] = *pending_[row];
        }
    }
    pending_ = {};
    const bool together = o[0].kind == Kind::goal && o[1].kind == Kind::goal &&
                          std::fabs(o[0].since - o[1].since) <= TOGETHER_S;
    for (int row = 0; row < 2 && !together; ++row) {
        if (o[row].kind == Kind::goal) {
            deliver(row, o[row], ctx);
        }
    }
}

void GoalDetector::full_reset() {
    for (auto& r : rows) {
        r.clear();
    }
    before_off = {};
    pending_ = {};
}

} // namespace velmora::hud
