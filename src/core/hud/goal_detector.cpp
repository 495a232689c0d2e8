#include "core/hud/goal_detector.h"

#include "core/hud/median.h"
#include "core/hud/signatures.h"

#include <algorithm>
#include <cmath>

namespace velmora::hud {

namespace et = model::event_type;

namespace {

// The limits of a box's change, either to its baseline or from one frame to the next.
struct HamInk {
    double ham;
    double ink;
};
struct HamInkGray {
    double ham;
    double ink;
    double gray;
};

// A difference counts as noise up to this many median absolute deviations above the median.
constexpr double NOISE_MADS = 6.0;

// Baseline collection: a frame whose boxes hardly moved is a sample; a second of them, and
// enough that the median is not one frame's.
constexpr HamInk STABLE_SAMPLE{0.1, 30};
constexpr double BASELINE_MIN_SECONDS = 1.0;
constexpr int BASELINE_MIN_SAMPLES = 6;

// Catch-up: only short gaps, since the game may have moved on further during a long one.
constexpr double CATCHUP_MAX_GAP = 10.0;
// The goal happened before the HUD hid for the replay; this is about where.
constexpr double CATCHUP_BEFORE_OFF = 1.2;
// My box across the gap: beyond this it shows another score.
constexpr HamInk CATCHUP_MY_CHANGED{0.1, 18.0};
// The other box across the gap: within this it still shows the same score.
constexpr HamInk CATCHUP_OTH_SAME{0.1, 25.0};

// Frames this close to the baseline are compression noise, not a change.
constexpr HamInk QUIET{0.1, 35};
// The learned noise is trusted only above these floors, so a clean recording is not jumpy.
constexpr HamInkGray THRESHOLD_FLOOR{0.075, 22.0, 6.0};
// Median and deviation of an empty noise history: typical of a compressed HUD.
constexpr HamInkGray EMPTY_NOISE_MEDIAN{0.02, 5.0, 2.0};
constexpr HamInkGray EMPTY_NOISE_MAD{0.01, 2.0, 1.0};

// Opponent goal: my box still at its baseline, the other far from its own, both holding still.
constexpr HamInkGray OPP_MY_CLOSE{0.11, 40.0, 12.0};
constexpr HamInkGray OPP_OTH_FAR{0.14, 55.0, 14.0};
constexpr HamInk OPP_STEADY{0.08, 25};

// Transition veto: a box this far from its baseline and moving this much from frame to
// frame is the HUD fading or sliding, not a digit.
constexpr HamInkGray VETO_STRONG{0.22, 110.0, 18.0};
constexpr HamInk VETO_STRONG_TOGETHER{0.16, 70.0}; // both measures at once
constexpr HamInk VETO_MOVING{0.16, 70};

// A candidate: the sum of the three measures over their thresholds, or one measure far
// beyond its own (absolute floor or a factor over the learned threshold).
constexpr double CANDIDATE_SCORE = 1.6;
constexpr HamInkGray HARD_FLOOR{0.16, 60.0, 14.0};
constexpr HamInkGray HARD_FACTOR{1.2, 1.4, 1.4};
// Keeps the score finite should a threshold ever be zero.
constexpr double THRESHOLD_EPS = 0.000001;

// Settling: my box steady, the other a little looser (its own digit may still be drawn).
constexpr HamInk SETTLE_STEADY_MY{0.08, 25};
constexpr HamInk SETTLE_STEADY_OTH{0.1, 35};
// Without a previous frame nothing is known to be steady.
constexpr BoxStep UNKNOWN_STEP{1.0, 999};
constexpr int SETTLE_FRAMES = 4;
// A change that has not settled by then is flicker, not a score.
constexpr double SETTLE_TIMEOUT_S = 10.0;

// A box that settled on another digit differs clearly in its grey patch, or its coarse
// pattern moves by a lot. Ink and a few cells of the pattern move with the picture behind a
// translucent panel; a digit that becomes another moves the patch by 20 and more.
constexpr double OTHER_DIGIT_GRAY = 16.0;
constexpr double OTHER_DIGIT_GRAY_NOISE = 2.0; // times the learned grey threshold
constexpr double OTHER_DIGIT_HAM = 0.16;

// One goal cannot follow another of the same team this fast.
constexpr double GOAL_COOLDOWN = 2.0;

// Score-reset test: both rows within this of the 0-0 look...
constexpr double ZERO_HAM = 0.22;
// ...and not both within this of what they showed before the gap.
constexpr double SAME_AS_BEFORE_HAM = 0.3;

// The payload of a change of one box: its side and how far it moved from its baseline.
model::Payload change_payload(std::string_view side, const BoxDiff& d) {
    model::Payload p{{"side", model::side_upper(side)}};
    p.set("ham", model::dec(d.ham, 3));
    p.set("dInk", static_cast<long long>(d.dink)); // truncated, as the payloads want it
    p.set("dGray", model::dec(d.dgray, 1));
    return p;
}

BoxStep step_of(const BoxMeasure& m, const cv::Mat& prev_b8, std::optional<int> prev_ink) {
    return {prev_b8.empty() ? 0.0 : detail::ham8(m.b8, prev_b8),
            prev_ink ? std::abs(m.ink - *prev_ink) : 0};
}

bool within(const BoxStep& s, const HamInk& limit) {
    return s.ham <= limit.ham && s.ink <= limit.ink;
}

bool shows_other_digit(double ham, double dgray, const NoiseModel::Thresholds& thr) {
    return dgray >= std::max(OTHER_DIGIT_GRAY, OTHER_DIGIT_GRAY_NOISE * thr.gray) ||
           ham >= std::max(OTHER_DIGIT_HAM, OTHER_DIGIT_GRAY_NOISE * thr.ham);
}

} // namespace

void NoiseHistory::push(double v) {
    values_.push_back(v);
    if (values_.size() > CAPACITY) {
        values_.pop_front();
    }
}

double NoiseHistory::limit(double default_median, double default_mad) const {
    if (values_.empty()) {
        return default_median + NOISE_MADS * default_mad;
    }
    const std::vector<double> v(values_.begin(), values_.end());
    return detail::median_of(v) + NOISE_MADS * detail::mad1(v);
}

BoxDiff BoxBaseline::diff(const BoxMeasure& m) const {
    return {detail::ham8(m.b8, b8), std::fabs(m.ink - *ink),
            m.gray.empty() || gray.empty() ? 0.0 : detail::mad(m.gray, gray)};
}

void BoxBaseline::follow(const BoxMeasure& m) {
    b8 = m.b8.clone();
    ink = m.ink;
    if (!m.gray.empty()) {
        gray = m.gray.clone();
    }
}

void BoxBaseline::forget_shape() {
    b8 = cv::Mat();
    ink.reset();
}

void BoxBaseline::clear() {
    forget_shape();
    gray = cv::Mat();
}

void PreviousFrame::remember(const DetectorFrame& f) {
    b8_my = f.my.b8;
    ink_my = f.my.ink;
    b8_oth = f.oth.b8;
    ink_oth = f.oth.ink;
}

void PreviousFrame::clear() {
    b8_my = cv::Mat();
    ink_my.reset();
    b8_oth = cv::Mat();
    ink_oth.reset();
}

bool PreviousFrame::complete() const {
    return !b8_my.empty() && ink_my && !b8_oth.empty() && ink_oth;
}

BoxStep PreviousFrame::step_my(const BoxMeasure& m) const {
    return step_of(m, b8_my, ink_my);
}

BoxStep PreviousFrame::step_oth(const BoxMeasure& m) const {
    return step_of(m, b8_oth, ink_oth);
}

void BaselineCollection::start(double t) {
    start_t = t;
    samples.clear();
}

void BaselineCollection::stop() {
    start_t.reset();
    samples.clear();
}

void BaselineCollection::add(const DetectorFrame& f) {
    samples.push_back({f.my.b8.clone(), f.my.ink, f.oth.b8.clone(), f.oth.ink, f.my.gray.clone(),
                       f.oth.gray.clone()});
}

bool BaselineCollection::ready(double t, int confirm_frames) const {
    const std::size_t needed =
        static_cast<std::size_t>(std::max(BASELINE_MIN_SAMPLES, 2 * confirm_frames));
    return t - *start_t >= BASELINE_MIN_SECONDS && samples.size() >= needed;
}

BaselineCollection::Result BaselineCollection::finish() {
    std::vector<float> inks_my;
    std::vector<float> inks_oth;
    for (const auto& s : samples) {
        inks_my.push_back(static_cast<float>(s.ink_my));
        inks_oth.push_back(static_cast<float>(s.ink_oth));
    }
    const float med_my = detail::median_of(inks_my);
    const float med_oth = detail::median_of(inks_oth);

    // The sample closest to both medians, so one odd frame cannot become the baseline.
    const Sample* best = &samples.front();
    float best_d = std::fabs(best->ink_my - med_my) + std::fabs(best->ink_oth - med_oth);
    for (const auto& s : samples) {
        const float d = std::fabs(s.ink_my - med_my) + std::fabs(s.ink_oth - med_oth);
        if (d < best_d) {
            best = &s;
            best_d = d;
        }
    }
    Result r{{{best->b8_my, med_my, best->gray_my}, {best->b8_oth, med_oth, best->gray_oth}},
             med_my};
    stop();
    return r;
}

void NoiseModel::learn(const BoxDiff& my) {
    if (my.ham <= QUIET.ham && my.dink <= QUIET.ink) {
        ham.push(my.ham);
        ink.push(my.dink);
        gray.push(my.dgray);
    }
}

NoiseModel::Thresholds NoiseModel::thresholds() const {
    return {
        std::max(THRESHOLD_FLOOR.ham, ham.limit(EMPTY_NOISE_MEDIAN.ham, EMPTY_NOISE_MAD.ham)),
        std::max(THRESHOLD_FLOOR.ink, ink.limit(EMPTY_NOISE_MEDIAN.ink, EMPTY_NOISE_MAD.ink)),
        std::max(THRESHOLD_FLOOR.gray, gray.limit(EMPTY_NOISE_MEDIAN.gray, EMPTY_NOISE_MAD.gray))};
}

bool Candidate::count(bool changed, int confirm_frames) {
    frames = changed ? frames + 1 : 0;
    return frames >= confirm_frames;
}

void Candidate::confirm(double t) {
    change_start_t = t;
    frames = 0;
}

void Candidate::clear() {
    frames = 0;
    change_start_t.reset();
}

bool Confirmation::steady(const BoxStep& my, const BoxStep& oth) {
    return within(my, SETTLE_STEADY_MY) && within(oth, SETTLE_STEADY_OTH);
}

bool Confirmation::count(bool steady_frame) {
    steady_frames = steady_frame ? steady_frames + 1 : 0;
    return steady_frames >= SETTLE_FRAMES;
}

bool OpponentChange::seen(const BoxDiff& my, const BoxDiff& oth, const BoxStep& step_my,
                          const BoxStep& step_oth) {
    const bool my_close =
        my.ham <= OPP_MY_CLOSE.ham && my.dink <= OPP_MY_CLOSE.ink && my.dgray <= OPP_MY_CLOSE.gray;
    const bool oth_far =
        oth.ham >= OPP_OTH_FAR.ham || oth.dink >= OPP_OTH_FAR.ink || oth.dgray >= OPP_OTH_FAR.gray;
    return my_close && oth_far && within(step_my, OPP_STEADY) && within(step_oth, OPP_STEADY);
}

bool OpponentChange::count(bool seen_now, int confirm_frames) {
    frames = seen_now ? frames + 1 : 0;
    return frames >= confirm_frames;
}

bool GoalCooldown::allows(double t, double last) {
    return t - last >= GOAL_COOLDOWN;
}

void CatchUp::snapshot(const Baselines& base, std::string_view my_side) {
    b8_my = base.my.b8.clone();
    ink_my = base.my.ink;
    gray_my = base.my.gray.clone();
    b8_oth = base.oth.b8.clone();
    ink_oth = base.oth.ink;
    gray_oth = base.oth.gray.clone();
    const bool my_on_top = my_side == model::SIDE_TOP;
    b8_top = my_on_top ? b8_my : b8_oth;
    b8_bottom = my_on_top ? b8_oth : b8_my;
}

bool CatchUp::possible(const DetectorContext& ctx) const {
    return !b8_my.empty() && ink_my && !b8_oth.empty() && ink_oth && ctx.last_hud_off_t &&
           ctx.last_off_dur_for_catchup && *ctx.last_off_dur_for_catchup <= CATCHUP_MAX_GAP;
}

CatchUp::AcrossGap CatchUp::across_gap(const Baselines& base, float med_my) const {
    const auto gray_diff = [](const cv::Mat& a, const cv::Mat& b) {
        return a.empty() || b.empty() || a.size() != b.size() ? 0.0 : detail::mad(a, b);
    };
    return {detail::ham8(b8_my, base.my.b8),     std::fabs(med_my - *ink_my),
            gray_diff(gray_my, base.my.gray),    detail::ham8(b8_oth, base.oth.b8),
            std::fabs(*base.oth.ink - *ink_oth), gray_diff(gray_oth, base.oth.gray)};
}

bool CatchUp::AcrossGap::score_changed(double ham, double ink, double gray, double ham_other,
                                       double ink_other, const NoiseModel::Thresholds& thr) {
    return (ham > CATCHUP_MY_CHANGED.ham || ink > CATCHUP_MY_CHANGED.ink) &&
           shows_other_digit(ham, gray, thr) && ham_other <= CATCHUP_OTH_SAME.ham &&
           ink_other <= CATCHUP_OTH_SAME.ink;
}

bool CatchUp::AcrossGap::my_score_changed(const NoiseModel::Thresholds& thr) const {
    return score_changed(ham_my, ink_my, gray_my, ham_oth, ink_oth, thr);
}

bool CatchUp::AcrossGap::other_score_changed(const NoiseModel::Thresholds& thr) const {
    return score_changed(ham_oth, ink_oth, gray_oth, ham_my, ink_my, thr);
}

void CatchUp::forget_gap(DetectorContext& ctx) {
    b8_my = cv::Mat();
    ink_my.reset();
    gray_my = cv::Mat();
    b8_oth = cv::Mat();
    ink_oth.reset();
    gray_oth = cv::Mat();
    ctx.last_hud_off_t.reset();
    ctx.last_off_dur_for_catchup.reset();
}

void CatchUp::clear() {
    b8_my = cv::Mat();
    ink_my.reset();
    gray_my = cv::Mat();
    b8_oth = cv::Mat();
    ink_oth.reset();
    gray_oth = cv::Mat();
    b8_top = cv::Mat();
    b8_bottom = cv::Mat();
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
                              const CatchUp& before) const {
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
    if (det_state == DetState::need_baseline) {
        collect_baseline(t, f, ctx);
        return;
    }
    compare(t, f, ctx);
}

void GoalDetector::collect_baseline(double t, const DetectorFrame& f, DetectorContext& ctx) {
    if (!collection.running()) {
        collection.start(t);
        prev.clear();
    }
    // The first frame has nothing to move from.
    if (prev.b8_my.empty() || (within(prev.step_my(f.my), STABLE_SAMPLE) &&
                               within(prev.step_oth(f.oth), STABLE_SAMPLE))) {
        collection.add(f);
    }
    prev.remember(f);
    if (!collection.ready(t, settings.confirm_frames)) {
        return;
    }
    const BaselineCollection::Result r = collection.finish();
    base = r.base;
    det_state = DetState::idle;
    ctx.out.emit(t, et::baseline(ctx.my_side),
                 {{"mode", std::string("PIX")},
                  {"ink", static_cast<long long>(detail::round_half_even(r.med_my))}});
    catch_up(r.med_my, ctx);
}

void GoalDetector::catch_up(float med_my, DetectorContext& ctx) {
    if (!before_off.possible(ctx)) {
        return;
    }
    const CatchUp::AcrossGap gap = before_off.across_gap(base, med_my);
    const NoiseModel::Thresholds thr = noise.thresholds();
    const double t_goal = std::max(0.0, *ctx.last_hud_off_t - CATCHUP_BEFORE_OFF);
    if (gap.my_score_changed(thr)) {
        if (GoalCooldown::allows(t_goal, cooldown.last_my)) {
            ctx.out.add_goal(t_goal, ctx.my_side, model::TEAM_MY, ctx.match);
            model::Payload p{{"side", model::side_upper(ctx.my_side)}};
            p.set("ham", model::dec(gap.ham_my, 3));
            p.set("ink", model::dec(gap.ink_my, 1));
            ctx.out.emit(t_goal, et::GOAL_CATCHUP, std::move(p));
            cooldown.last_my = t_goal;
        }
    } else if (gap.other_score_changed(thr)) {
        // The other team scored while the HUD was hidden.
        const std::string_view oth_side = model::other_side(ctx.my_side);
        model::Payload p{{"side", model::side_upper(oth_side)}};
        p.set("ham", model::dec(gap.ham_oth, 3));
        p.set("ink", model::dec(gap.ink_oth, 1));
        p.set("catch_up", true);
        record_opponent_goal(t_goal, oth_side, std::move(p), ctx);
    }
    before_off.forget_gap(ctx);
}

void GoalDetector::compare(double t, const DetectorFrame& f, DetectorContext& ctx) {
    if (!base.known()) {
        det_state = DetState::need_baseline;
        return;
    }
    const BoxDiff my = base.my.diff(f.my);
    const BoxDiff oth = base.oth.diff(f.oth);
    noise.learn(my);
    const NoiseModel::Thresholds thr = noise.thresholds();
    const BoxStep step_my = prev.step_my(f.my);
    const BoxStep step_oth = prev.step_oth(f.oth);
    const DetState state = det_state;

    const bool opp_seen = state == DetState::idle && prev.complete() &&
                          OpponentChange::seen(my, oth, step_my, step_oth) &&
                          shows_other_digit(oth.ham, oth.dgray, thr);
    if (opponent.count(opp_seen, settings.confirm_frames)) {
        opponent_goal(t, f, oth, ctx);
    }

    // Both boxes changing hard and moving: the HUD itself fades or slides.
    const auto strong = [](const BoxDiff& d) {
        return d.ham > VETO_STRONG.ham || d.dink > VETO_STRONG.ink || d.dgray > VETO_STRONG.gray ||
               (d.ham > VETO_STRONG_TOGETHER.ham && d.dink > VETO_STRONG_TOGETHER.ink);
    };
    const auto moving = [](const BoxStep& s) {
        return s.ham > VETO_MOVING.ham || s.ink > VETO_MOVING.ink;
    };
    const bool veto = strong(my) && strong(oth) && moving(step_my) && moving(step_oth);

    if (state == DetState::idle) {
        const double score = my.ham / std::max(thr.ham, THRESHOLD_EPS) +
                             my.dink / std::max(thr.ink, THRESHOLD_EPS) +
                             my.dgray / std::max(thr.gray, THRESHOLD_EPS);
        const bool hard = my.ham >= std::max(HARD_FLOOR.ham, HARD_FACTOR.ham * thr.ham) ||
                          my.dink >= std::max(HARD_FLOOR.ink, HARD_FACTOR.ink * thr.ink) ||
                          my.dgray >= std::max(HARD_FLOOR.gray, HARD_FACTOR.gray * thr.gray);
        if (candidate.count(!veto && (score >= CANDIDATE_SCORE || hard), settings.confirm_frames)) {
            candidate.confirm(t);
            det_state = DetState::settle;
            confirmation.clear();
            model::Payload p = change_payload(ctx.my_side, my);
            p.set("score", model::dec(score, 2));
            ctx.out.emit(t, et::GOAL_CAND, std::move(p));
        }
    } else if (state == DetState::settle) {
        if (candidate.change_start_t && t - *candidate.change_start_t > SETTLE_TIMEOUT_S) {
            ctx.out.emit(t, et::SETTLE_TIMEOUT, {{"side", model::side_upper(ctx.my_side)}});
            settle_reset();
            return;
        }
        settle(t, f, my, step_my, step_oth, ctx);
    }
    prev.remember(f);
}

void GoalDetector::opponent_goal(double t, const DetectorFrame& f, const BoxDiff& oth,
                                 DetectorContext& ctx) {
    base.oth.follow(f.oth);
    const std::string_view oth_side = model::other_side(ctx.my_side);
    record_opponent_goal(t, oth_side, change_payload(oth_side, oth), ctx);
    opponent.clear();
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

void GoalDetector::settle(double t, const DetectorFrame& f, const BoxDiff& my,
                          const BoxStep& step_my, const BoxStep& step_oth, DetectorContext& ctx) {
    BoxStep my_step = UNKNOWN_STEP;
    BoxStep oth_step = UNKNOWN_STEP;
    if (!prev.b8_my.empty() && !prev.b8_oth.empty()) {
        my_step = {step_my.ham, prev.ink_my ? step_my.ink : UNKNOWN_STEP.ink};
        oth_step = {step_oth.ham, prev.ink_oth ? step_oth.ink : UNKNOWN_STEP.ink};
    }
    if (!confirmation.count(Confirmation::steady(my_step, oth_step))) {
        return;
    }
    // Dated at the confirmation, not at the settling; logged even when the cool-down
    // withholds the record.
    const double t_goal = candidate.change_start_t.value_or(t);
    if (!shows_other_digit(my.ham, my.dgray, noise.thresholds())) {
        // Settled on the digit it showed: the picture behind the box moved. The other box
        // keeps its reference, so that its own change is still seen.
        ctx.out.emit(t_goal, et::GOAL_CAND_DISMISSED, change_payload(ctx.my_side, my));
    } else {
        if (GoalCooldown::allows(t_goal, cooldown.last_my)) {
            ctx.out.add_goal(t_goal, ctx.my_side, model::TEAM_MY, ctx.match);
        }
        ctx.out.emit(t_goal, et::GOAL, change_payload(ctx.my_side, my));
        cooldown.last_my = t_goal;
        base.oth.follow(f.oth);
    }
    base.my.follow(f.my);
    det_state = DetState::idle;
    confirmation.clear();
    candidate.change_start_t.reset();
}

void GoalDetector::stop_collection() {
    det_state = DetState::need_baseline;
    collection.stop();
}

void GoalDetector::settle_reset() {
    stop_collection();
    noise.ham.clear();
    noise.ink.clear();
    candidate.clear();
    confirmation.clear();
    prev.clear();
}

// A long enough gap also forgets the baseline patterns (the grey patches stay).
void GoalDetector::gap_reset() {
    settle_reset();
    base.my.forget_shape();
    base.oth.forget_shape();
}

void GoalDetector::full_reset() {
    stop_collection();
    base.my.clear();
    base.oth.clear();
    before_off.clear();
    prev.clear();
    candidate.clear();
    opponent.clear();
    confirmation.clear();
}

} // namespace velmora::hud
