// The timeline part of the analyser: HUD state with its debounce, the gaps while the HUD is
// hidden, and the match phases (kick-offs, half time, full time, match-end candidates) judged
// when the HUD returns.
#pragma once

#include "core/hud/emitter.h"

#include <optional>
#include <vector>

namespace velmora::hud {

enum class HudState { unknown, on, off };

struct Timeline {
    // Examined frames in a row needed to change the HUD state.
    static constexpr int DEBOUNCE_FRAMES = 4;

    double off_min_s = 20.0;

    HudState hud_state = HudState::unknown;
    int hud_on_count = 0;
    int hud_off_count = 0;
    std::optional<double> off_start_t;
    std::optional<double> last_hud_off_t; // cleared by the goal detector and the tag check
    std::optional<double> last_hud_on_event_t;
    bool long_off_marked = false;
    std::optional<double> pending_break_t;

    int match_idx = 1;
    std::optional<double> kickoff_1;
    std::optional<double> kickoff_2;
    std::optional<double> ht_start;
    std::optional<double> ft;
    std::vector<double> half_len_hist;
    std::vector<double> full_len_hist;
    std::optional<double> match_end_candidate_t;

    double last_off_dur = 0.0;
    std::optional<double> last_off_dur_for_catchup;
    int hud_on_seq = 0;

    // The first frame sets the state without debounce.
    void first_frame(double t, bool hud, Emitter& out);
    void count(bool hud);
    bool return_due(bool hud) const;
    bool loss_due(bool hud) const;
    // On-to-off transition (the caller then lets the goal detector take its snapshot).
    void hud_lost(double t, Emitter& out);
    // While hidden: a gap that has lasted off_min_s becomes a pending break.
    void mark_long_gap(double t);

    // Return of the HUD, in three steps around the calls into the goal detector:
    // begin_return (state, gap length, sequence number; returns the gap length), then
    // judge_return (the pending break, the new match, "HUD_ON"), then kick_off_if_needed.
    double begin_return(double t);
    // The score-reset test is only worth running for a pending break of a kicked-off match.
    bool wants_reset_test() const;
    void judge_return(double t, bool reset, Emitter& out);
    // Returns true when this return became the match's first kick-off.
    bool kick_off_if_needed(double t, Emitter& out);

    // End of the video at t_end (the time just after the last frame).
    void close(double t_end, Emitter& out);

    // Clears the match phases for the next match.
    void start_next_match();

private:
    void judge_first_half(double t, double gap, bool reset, Emitter& out, bool& new_match);
    void judge_second_half(double t, double gap, bool reset, Emitter& out, bool& new_match);
    bool second_half_played_out(double t) const;
};

namespace detail {
// Median of the list (the mean of the two middle values for an even count); none when empty.
std::optional<double> median(std::vector<double> v);
} // namespace detail

} // namespace velmora::hud
