#include "core/hud/goal_detector.h"

#include "core/hud/median.h"
#include "core/hud/signatures.h"

#include <algorithm>
#include <cmath>

namespace velmora::hud {

namespace et = model::event_type;

namespace {

// Baseline collection: frame-to-frame limits of a stable sample, and how much to collect.
constexpr double STABLE_HAM = 0.1;
constexpr int STABLE_INK = 30;
constexpr double BASELINE_MIN_SECONDS = 1.0;
constexpr int BASELINE_MIN_SAMPLES = 6;

// Catch-up after a short gap.
constexpr double CATCHUP_MAX_GAP = 10.0;
constexpr double CATCHUP_BEFORE_OFF = 1.2;

constexpr double GOAL_COOLDOWN = 2.0;
constexpr double SETTLE_TIMEOUT_S = 10.0;
constexpr int SETTLE_FRAMES = 4;

model::Payload side_payload(std::string_view side) {
    return {{"side", model::side_upper(side)}};
}

long long whole(double v) {
    return static_cast<long long>(v); // truncation, as the event payloads want it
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
        return default_median + 6.0 * default_mad;
    }
    const std::vector<double> v(values_.begin(), values_.end());
    return detail::median_of(v) + 6.0 * detail::mad1(v);
}

void GoalDetector::step(double t, const DetectorFrame& f, DetectorContext ctx) {
    if (det_state == DetState::need_baseline) {
        collect_baseline(t, f, ctx);
        return;
    }
    compare(t, f, ctx);
}

void GoalDetector::collect_baseline(double t, const DetectorFrame& f, DetectorContext& ctx) {
    if (!baseline_start_t) {
        baseline_start_t = t;
        samples.clear();
        clear_previous();
    }
    bool stable = true;
    if (!prev_b8_my.empty()) {
        const double ham_oth = prev_b8_oth.empty() ? 0.0 : detail::ham8(f.oth.b8, prev_b8_oth);
        const int dink_my = prev_ink_my ? std::abs(f.my.ink - *prev_ink_my) : 0;
        const int dink_oth = prev_ink_oth ? std::abs(f.oth.ink - *prev_ink_oth) : 0;
        stable = detail::ham8(f.my.b8, prev_b8_my) <= STABLE_HAM && ham_oth <= STABLE_HAM &&
                 dink_my <= STABLE_INK && dink_oth <= STABLE_INK;
    }
    if (stable) {
        samples.push_back({f.my.b8.clone(), f.my.ink, f.oth.b8.clone(), f.oth.ink,
                           f.my.gray.clone(), f.oth.gray.clone()});
    }
    remember_previous(f);
    const std::size_t needed =
        static_cast<std::size_t>(std::max(BASELINE_MIN_SAMPLES, 2 * settings.confirm_frames));
    if (t - *baseline_start_t >= BASELINE_MIN_SECONDS && samples.size() >= needed) {
        form_baseline(t, ctx);
    }
}

void GoalDetector::form_baseline(double t, DetectorContext& ctx) {
    std::vector<float> inks_my;
    std::vector<float> inks_oth;
    for (const auto& s : samples) {
        inks_my.push_back(static_cast<float>(s.ink_my));
        inks_oth.push_back(static_cast<float>(s.ink_oth));
    }
    const float med_my = detail::median_of(inks_my);
    const float med_oth = detail::median_of(inks_oth);
    base_ink_my = med_my;
    base_ink_oth = med_oth;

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
    base_b8_my = best->b8_my;
    base_b8_oth = best->b8_oth;
    base_gray_my = best->gray_my;
    base_gray_oth = best->gray_oth;
    // The collection is complete; its samples are no longer needed.
    samples.clear();
    baseline_start_t.reset();

    det_state = DetState::idle;
    model::Payload p{{"mode", std::string("PIX")},
                     {"ink", static_cast<long long>(detail::round_half_even(med_my))}};
    ctx.out.emit(t, et::baseline(ctx.my_side), std::move(p));
    catch_up(med_my, ctx);
}

void GoalDetector::catch_up(float med_my, DetectorContext& ctx) {
    if (base_b8_my_before_off.empty() || !base_ink_my_before_off ||
        base_b8_oth_before_off.empty() || !base_ink_oth_before_off || !ctx.last_hud_off_t ||
        !ctx.last_off_dur_for_catchup || *ctx.last_off_dur_for_catchup > CATCHUP_MAX_GAP) {
        return;
    }
    const double ham_cu_my = detail::ham8(base_b8_my_before_off, base_b8_my);
    const double ink_cu_my = std::fabs(med_my - *base_ink_my_before_off);
    const double ham_cu_oth = detail::ham8(base_b8_oth_before_off, base_b8_oth);
    const double ink_cu_oth = std::fabs(*base_ink_oth - *base_ink_oth_before_off);
    if ((ham_cu_my > 0.1 || ink_cu_my > 18.0) && ham_cu_oth <= 0.1 && ink_cu_oth <= 25.0) {
        const double t_goal = std::max(0.0, *ctx.last_hud_off_t - CATCHUP_BEFORE_OFF);
        if (t_goal - last_goal_t_my >= GOAL_COOLDOWN) {
            ctx.out.add_goal(t_goal, ctx.my_side, model::TEAM_MY, ctx.match);
            model::Payload p = side_payload(ctx.my_side);
            p.set("ham", model::dec(ham_cu_my, 3));
            p.set("ink", model::dec(ink_cu_my, 1));
            ctx.out.emit(t_goal, et::GOAL_CATCHUP, std::move(p));
            last_goal_t_my = t_goal;
        }
    }
    // Each gap is checked at most once.
    base_b8_my_before_off = cv::Mat();
    base_ink_my_before_off.reset();
    base_b8_oth_before_off = cv::Mat();
    base_ink_oth_before_off.reset();
    ctx.last_hud_off_t.reset();
    ctx.last_off_dur_for_catchup.reset();
}

void GoalDetector::compare(double t, const DetectorFrame& f, DetectorContext& ctx) {
    if (base_b8_my.empty() || !base_ink_my || base_b8_oth.empty() || !base_ink_oth) {
        det_state = DetState::need_baseline;
        return;
    }
    const double ham_my = detail::ham8(f.my.b8, base_b8_my);
    const double dink_my = std::fabs(f.my.ink - *base_ink_my);
    const double ham_oth = detail::ham8(f.oth.b8, base_b8_oth);
    const double dink_oth = std::fabs(f.oth.ink - *base_ink_oth);
    const auto dgray = [](const cv::Mat& a, const cv::Mat& b) {
        return a.empty() || b.empty() ? 0.0 : detail::mad(a, b);
    };
    const double dgray_my = dgray(f.my.gray, base_gray_my);
    const double dgray_oth = dgray(f.oth.gray, base_gray_oth);

    // Learn the compression noise from quiet frames.
    if (ham_my <= 0.1 && dink_my <= 35) {
        noise_ham.push(ham_my);
        noise_ink.push(dink_my);
        noise_gray.push(dgray_my);
    }
    const double ham_thr = std::max(0.075, noise_ham.limit(0.02, 0.01));
    const double ink_thr = std::max(22.0, noise_ink.limit(5.0, 2.0));
    const double gray_thr = std::max(6.0, noise_gray.limit(2.0, 1.0));

    // Frame-to-frame movement of each box (none known: no movement).
    const bool have_prev =
        !prev_b8_my.empty() && prev_ink_my && !prev_b8_oth.empty() && prev_ink_oth;
    const double step_ham_my = prev_b8_my.empty() ? 0.0 : detail::ham8(f.my.b8, prev_b8_my);
    const double step_ham_oth = prev_b8_oth.empty() ? 0.0 : detail::ham8(f.oth.b8, prev_b8_oth);
    const int step_ink_my = prev_ink_my ? std::abs(f.my.ink - *prev_ink_my) : 0;
    const int step_ink_oth = prev_ink_oth ? std::abs(f.oth.ink - *prev_ink_oth) : 0;

    const DetState state = det_state;

    // The other box changed and holds still while mine stays put: an opponent goal.
    if (state == DetState::idle && have_prev) {
        const bool my_close = ham_my <= 0.11 && dink_my <= 40.0 && dgray_my <= 12.0;
        const bool oth_far = ham_oth >= 0.14 || dink_oth >= 55.0 || dgray_oth >= 14.0;
        const bool my_steady = step_ham_my <= 0.08 && step_ink_my <= 25;
        const bool oth_steady = step_ham_oth <= 0.08 && step_ink_oth <= 25;
        opp_sync_n = my_close && oth_far && my_steady && oth_steady ? opp_sync_n + 1 : 0;
    } else {
        opp_sync_n = 0;
    }
    if (opp_sync_n >= settings.confirm_frames) {
        base_b8_oth = f.oth.b8.clone();
        base_ink_oth = f.oth.ink;
        if (!f.oth.gray.empty()) {
            base_gray_oth = f.oth.gray.clone();
        }
        const std::string_view oth_side = model::other_side(ctx.my_side);
        model::Payload p = side_payload(oth_side);
        p.set("ham", model::dec(ham_oth, 3));
        p.set("dInk", whole(dink_oth));
        p.set("dGray", model::dec(dgray_oth, 1));
        if (settings.include_opponent_goals && t - last_goal_t_opp >= GOAL_COOLDOWN) {
            ctx.out.add_goal(t, oth_side, model::TEAM_OPP, ctx.match);
            ctx.out.emit(t, et::GOAL_OPP, std::move(p));
            last_goal_t_opp = t;
        } else {
            ctx.out.emit(t, et::OPP_SCORE_IGNORED, std::move(p));
        }
        opp_sync_n = 0;
    }

    // Both boxes changing hard and moving: the HUD itself fades or slides.
    const auto strong = [](double ham, double dink, double dg) {
        return ham > 0.22 || dink > 110.0 || dg > 18.0 || (ham > 0.16 && dink > 70.0);
    };
    const bool veto = strong(ham_my, dink_my, dgray_my) && strong(ham_oth, dink_oth, dgray_oth) &&
                      (step_ham_my > 0.16 || step_ink_my > 70) &&
                      (step_ham_oth > 0.16 || step_ink_oth > 70);

    if (state == DetState::idle) {
        const double score = ham_my / std::max(ham_thr, 0.000001) +
                             dink_my / std::max(ink_thr, 0.000001) +
                             dgray_my / std::max(gray_thr, 0.000001);
        const bool hard = ham_my >= std::max(0.16, 1.2 * ham_thr) ||
                          dink_my >= std::max(60.0, 1.4 * ink_thr) ||
                          dgray_my >= std::max(14.0, 1.4 * gray_thr);
        cand_n = !veto && (score >= 1.6 || hard) ? cand_n + 1 : 0;
        if (cand_n >= settings.confirm_frames) {
            change_start_t = t;
            det_state = DetState::settle;
            settle_n = 0;
            cand_n = 0;
            model::Payload p = side_payload(ctx.my_side);
            p.set("ham", model::dec(ham_my, 3));
            p.set("dInk", whole(dink_my));
            p.set("dGray", model::dec(dgray_my, 1));
            p.set("score", model::dec(score, 2));
            ctx.out.emit(t, et::GOAL_CAND, std::move(p));
        }
    } else if (state == DetState::settle) {
        if (change_start_t && t - *change_start_t > SETTLE_TIMEOUT_S) {
            ctx.out.emit(t, et::SETTLE_TIMEOUT, side_payload(ctx.my_side));
            settle_reset();
            return;
        }
        double sh_my = 1.0;
        double sh_oth = 1.0;
        int si_my = 999;
        int si_oth = 999;
        if (!prev_b8_my.empty() && !prev_b8_oth.empty()) {
            sh_my = step_ham_my;
            sh_oth = step_ham_oth;
            si_my = prev_ink_my ? step_ink_my : 999;
            si_oth = prev_ink_oth ? step_ink_oth : 999;
        }
        const bool steady = sh_my <= 0.08 && si_my <= 25 && sh_oth <= 0.1 && si_oth <= 35;
        settle_n = steady ? settle_n + 1 : 0;
        if (settle_n >= SETTLE_FRAMES) {
            const double t_goal = change_start_t.value_or(t);
            if (t_goal - last_goal_t_my >= GOAL_COOLDOWN) {
                ctx.out.add_goal(t_goal, ctx.my_side, model::TEAM_MY, ctx.match);
            }
            model::Payload p = side_payload(ctx.my_side);
            p.set("ham", model::dec(ham_my, 3));
            p.set("dInk", whole(dink_my));
            p.set("dGray", model::dec(dgray_my, 1));
            ctx.out.emit(t_goal, et::GOAL, std::move(p));
            base_b8_my = f.my.b8.clone();
            base_ink_my = f.my.ink;
            if (!f.my.gray.empty()) {
                base_gray_my = f.my.gray.clone();
            }
            base_b8_oth = f.oth.b8.clone();
            base_ink_oth = f.oth.ink;
            if (!f.oth.gray.empty()) {
                base_gray_oth = f.oth.gray.clone();
            }
            last_goal_t_my = t_goal;
            det_state = DetState::idle;
            settle_n = 0;
            change_start_t.reset();
        }
    }
    remember_previous(f);
}

void GoalDetector::remember_previous(const DetectorFrame& f) {
    prev_b8_my = f.my.b8;
    prev_ink_my = f.my.ink;
    prev_b8_oth = f.oth.b8;
    prev_ink_oth = f.oth.ink;
}

void GoalDetector::clear_previous() {
    prev_b8_my = cv::Mat();
    prev_ink_my.reset();
    prev_b8_oth = cv::Mat();
    prev_ink_oth.reset();
}

void GoalDetector::stop_collection() {
    det_state = DetState::need_baseline;
    baseline_start_t.reset();
    samples.clear();
}

void GoalDetector::settle_reset() {
    stop_collection();
    noise_ham.clear();
    noise_ink.clear();
    cand_n = 0;
    settle_n = 0;
    change_start_t.reset();
    clear_previous();
}

// A long enough gap also forgets the baseline patterns (the grey patches stay).
void GoalDetector::gap_reset() {
    settle_reset();
    base_b8_my = cv::Mat();
    base_ink_my.reset();
    base_b8_oth = cv::Mat();
    base_ink_oth.reset();
}

void GoalDetector::full_reset() {
    stop_collection();
    base_b8_my = cv::Mat();
    base_ink_my.reset();
    base_gray_my = cv::Mat();
    base_b8_oth = cv::Mat();
    base_ink_oth.reset();
    base_gray_oth = cv::Mat();
    base_b8_my_before_off = cv::Mat();
    base_ink_my_before_off.reset();
    base_b8_oth_before_off = cv::Mat();
    base_ink_oth_before_off.reset();
    base_b8_top_before_off = cv::Mat();
    base_b8_bottom_before_off = cv::Mat();
    clear_previous();
    cand_n = 0;
    opp_sync_n = 0;
    settle_n = 0;
    change_start_t.reset();
}

void GoalDetector::snapshot_before_off(std::string_view my_side) {
    base_b8_my_before_off = base_b8_my.clone();
    base_ink_my_before_off = base_ink_my;
    base_b8_oth_before_off = base_b8_oth.clone();
    base_ink_oth_before_off = base_ink_oth;
    const bool my_on_top = my_side == model::SIDE_TOP;
    base_b8_top_before_off = my_on_top ? base_b8_my_before_off : base_b8_oth_before_off;
    base_b8_bottom_before_off = my_on_top ? base_b8_oth_before_off : base_b8_my_before_off;
}

bool GoalDetector::zero_known() const {
    return !zero_b8_top.empty() && !zero_b8_bottom.empty();
}

void GoalDetector::capture_zero(const cv::Mat& grey, const RoisCrop& rois) {
    const auto top = detail::bin_feat_from_rect(grey, rois.oben_score);
    const auto bottom = detail::bin_feat_from_rect(grey, rois.unten_score);
    if (top && bottom) {
        zero_b8_top = top->b8;
        zero_b8_bottom = bottom->b8;
    }
}

bool GoalDetector::score_reset_to_zero(const cv::Mat& grey, const RoisCrop& rois) const {
    if (grey.empty() || !zero_known()) {
        return false;
    }
    const auto top = detail::bin_feat_from_rect(grey, rois.oben_score);
    const auto bottom = detail::bin_feat_from_rect(grey, rois.unten_score);
    if (!top || !bottom) {
        return false;
    }
    if (detail::ham8(top->b8, zero_b8_top) > 0.22 ||
        detail::ham8(bottom->b8, zero_b8_bottom) > 0.22) {
        return false;
    }
    // The same score was shown before the gap (a 0-0 half time, say): no reset.
    if (!base_b8_top_before_off.empty() && !base_b8_bottom_before_off.empty() &&
        detail::ham8(top->b8, base_b8_top_before_off) < 0.3 &&
        detail::ham8(bottom->b8, base_b8_bottom_before_off) < 0.3) {
        return false;
    }
    return true;
}

} // namespace velmora::hud
