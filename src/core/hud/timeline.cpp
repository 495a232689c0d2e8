#include "core/hud/timeline.h"

#include "core/hud/median.h"

#include <algorithm>

namespace velmora::hud {

namespace et = model::event_type;

namespace {

// Break judgement limits, in seconds of the recording.
constexpr double MIN_FULL_TIME_ELAPSED = 180.0;
constexpr double MIN_MATCH_FOR_LONG_BREAK = 360.0;
constexpr double LONG_FULL_TIME_BREAK = 90.0;
constexpr double FULL_TIME_WITHOUT_HISTORY = 720.0;
constexpr double MIN_SECOND_HALF = 180.0;
constexpr double MIN_CANDIDATE_BREAK = 40.0;
constexpr double STOPPAGE_BEFORE = 240.0;
constexpr double STOPPAGE_HALF_SHARE = 0.6;
// Longest gap still taken for a stoppage: a stoppage of 19 s measures about 22 s, the
// shortest half times of short matches (25 s) about 28 s.
constexpr double STOPPAGE_MAX_GAP = 25.0;
// Share of the first half's length after which a second half counts as played out.
constexpr double PLAYED_OUT_SHARE = 0.7;

} // namespace

std::optional<double> detail::median(std::vector<double> v) {
    if (v.empty()) {
        return std::nullopt;
    }
    return median_of(std::move(v));
}

void Timeline::first_frame(double t, bool hud, Emitter& out) {
    hud_state = hud ? HudState::on : HudState::off;
    out.emit(t, hud ? et::HUD_ON : et::HUD_OFF);
    if (!hud) {
        off_start_t = t;
        last_hud_off_t = t;
        long_off_marked = false;
    }
}

void Timeline::count(bool hud) {
    if (hud) {
        ++hud_on_count;
        hud_off_count = 0;
    } else {
        ++hud_off_count;
        hud_on_count = 0;
    }
}

bool Timeline::return_due(bool hud) const {
    return hud_state == HudState::off && hud && hud_on_count >= DEBOUNCE_FRAMES;
}

bool Timeline::loss_due(bool hud) const {
    return hud_state == HudState::on && !hud && hud_off_count >= DEBOUNCE_FRAMES;
}

void Timeline::hud_lost(double t, Emitter& out) {
    hud_state = HudState::off;
    out.emit(t, et::HUD_OFF);
    off_start_t = t;
    last_hud_off_t = t;
    long_off_marked = false;
}

void Timeline::mark_long_gap(double t) {
    if (off_start_t && !long_off_marked && t - *off_start_t >= off_min_s) {
        if (!pending_break_t) {
            pending_break_t = off_start_t;
        }
        long_off_marked = true;
    }
}

double Timeline::begin_return(double t) {
    hud_state = HudState::on;
    last_hud_on_event_t = t;
    const double off_dur = off_start_t ? t - *off_start_t : 0.0;
    off_start_t.reset();
    long_off_marked = false;
    last_off_dur = off_dur;
    last_off_dur_for_catchup = off_dur;
    ++hud_on_seq;
    return off_dur;
}

bool Timeline::wants_reset_test() const {
    return pending_break_t.has_value() && kickoff_1.has_value();
}

void Timeline::judge_return(double t, bool reset, Emitter& out) {
    if (pending_break_t && !kickoff_1) {
        pending_break_t.reset(); // a break before any kick-off means nothing
    }
    bool new_match = false;
    if (pending_break_t) {
        const double gap = *pending_break_t;
        if (!kickoff_2 && !ft) {
            judge_first_half(t, gap, reset, out, new_match);
        } else if (kickoff_2 && !ft) {
            judge_second_half(t, gap, reset, out, new_match);
        }
        pending_break_t.reset();
    }
    if (new_match) {
        start_next_match();
    }
    out.emit(t, et::HUD_ON);
}

void Timeline::judge_first_half(double t, double gap, bool reset, Emitter& out, bool& new_match) {
    const double elapsed = gap - *kickoff_1;
    const auto typ_full = detail::median(full_len_hist);
    const auto typ_half = detail::median(half_len_hist);
    // An injury stoppage early in the half, not a half time: judging it so would put the real
    // half time into the second half and a false half length into the history.
    const double stoppage_before = typ_half ? STOPPAGE_HALF_SHARE * *typ_half : STOPPAGE_BEFORE;
    if (!reset && t - gap < std::max(off_min_s, STOPPAGE_MAX_GAP) && elapsed < stoppage_before) {
        return;
    }
    bool full = reset || (typ_full && elapsed >= 0.75 * *typ_full) ||
                (typ_half && elapsed >= 1.75 * *typ_half);
    if (elapsed < MIN_FULL_TIME_ELAPSED) {
        full = false;
    }
    if (full) {
        ft = gap;
        out.emit(gap, et::FT, match_payload(match_idx));
        new_match = true;
    } else {
        ht_start = gap;
        out.emit(gap, et::HT_START, match_payload(match_idx));
        kickoff_2 = t;
        out.emit(t, et::KICKOFF_2, match_payload(match_idx));
    }
}

void Timeline::judge_second_half(double t, double gap, bool reset, Emitter& out, bool& new_match) {
    const double elapsed_total = gap - *kickoff_1;
    const double elapsed_2nd = gap - *kickoff_2;
    const double break_len = t - gap;
    const auto typ_full = detail::median(full_len_hist);
    const auto typ_half = detail::median(half_len_hist);
    bool full = reset;
    if (!reset) {
        if (break_len >= LONG_FULL_TIME_BREAK && elapsed_total >= MIN_MATCH_FOR_LONG_BREAK) {
            full = true;
        }
        // Late in the match a goal replay of 20 s or so is no full time; the menus last longer.
        if (typ_full ? break_len >= std::max(off_min_s, MIN_CANDIDATE_BREAK) &&
                           elapsed_total >= 0.8 * *typ_full
                     : elapsed_total >= FULL_TIME_WITHOUT_HISTORY) {
            full = true;
        }
        double min_2nd = MIN_SECOND_HALF;
        if (typ_half) {
            min_2nd = std::max(min_2nd, 0.25 * *typ_half);
        }
        if (elapsed_total < MIN_MATCH_FOR_LONG_BREAK || elapsed_2nd < min_2nd) {
            full = false;
        }
    }
    if (full) {
        ft = gap;
        out.emit(gap, et::FT, match_payload(match_idx));
        if (ht_start && kickoff_1 && kickoff_2) {
            const double hl = *ht_start - *kickoff_1;
            const double fl = *ft - *kickoff_1;
            if (hl > 0 && fl > 1.5 * hl) {
                half_len_hist.push_back(hl);
                full_len_hist.push_back(fl);
            }
        }
        new_match = true;
        return;
    }
    const double min_break = std::max(off_min_s, MIN_CANDIDATE_BREAK);
    if (break_len >= min_break && elapsed_2nd < MIN_SECOND_HALF) {
        match_end_candidate_t = gap;
        model::Payload p = match_payload(match_idx);
        p.set("reason", std::string("EARLY_2ND_LONG_OFF"));
        p.set("break_len", model::dec(break_len, 1));
        p.set("elapsed2", model::dec(elapsed_2nd, 1));
        out.emit(gap, et::MATCH_END_CANDIDATE, std::move(p));
    }
    // Otherwise a pause inside the second half.
}

void Timeline::start_next_match() {
    ++match_idx;
    kickoff_1.reset();
    kickoff_2.reset();
    ht_start.reset();
    ft.reset();
}

bool Timeline::kick_off_if_needed(double t, Emitter& out) {
    if (kickoff_1) {
        return false;
    }
    kickoff_1 = t;
    out.emit(t, et::MATCH_START, match_payload(match_idx));
    out.emit(t, et::KICKOFF_1, match_payload(match_idx));
    return true;
}

bool Timeline::second_half_played_out(double t) const {
    if (!kickoff_1 || !ht_start || !kickoff_2) {
        return false;
    }
    const double first = *ht_start - *kickoff_1;
    return first > 0.0 && t - *kickoff_2 >= PLAYED_OUT_SHARE * first;
}

void Timeline::close(double t_end, Emitter& out) {
    if (kickoff_2 && !ft) {
        // A recording stopped in the full-time menus: the match ended when the HUD went. A gap
        // too short for a break counts so once the second half has run about as long as the
        // first; earlier it is a replay or stoppage that the recording stopped in.
        std::optional<double> gap = pending_break_t;
        if (!gap && hud_state == HudState::off && off_start_t &&
            second_half_played_out(*off_start_t)) {
            gap = off_start_t;
        }
        ft = gap ? *gap : t_end;
        out.emit(*ft, et::FT, match_payload(match_idx));
    } else if (pending_break_t && kickoff_1 && !kickoff_2 && !ft) {
        ft = pending_break_t;
        out.emit(*ft, et::FT, match_payload(match_idx));
    }
}

} // namespace velmora::hud
