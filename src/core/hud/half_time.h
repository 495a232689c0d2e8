// Half time judged once a match is complete. While the recording is read, a pause early in
// the first half can pass for half time; with the whole match known, half time is the HUD gap
// long enough for a break that splits the match into two halves of about equal length (both
// halves last the same in game time).
#pragma once

#include "core/model/events.h"

#include <vector>

namespace velmora::hud {

// How much more evenly a gap must split the match than the half time found while reading:
// the difference of the halves as a share of the longer one.
inline constexpr double HALF_TIME_REVISE_MARGIN = 0.25;

// Moves each complete match's HT_START and KICKOFF_2 to the gap of at least `min_break_s`
// that splits it most evenly, when that gap does so clearly better. The two events stand
// where the analyser would have put them, just before that gap's HUD_ON, and the old ones go.
// Returns the events placed anew, in time order.
std::vector<model::Event> revise_half_times(std::vector<model::Event>& events, double min_break_s);

} // namespace velmora::hud
