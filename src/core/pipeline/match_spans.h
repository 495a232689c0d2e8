// Splitting a session into matches: spans from kick-off to full time, the match of every
// goal, and the marker times of each match's halves for the whole-match cuts.
#pragma once

#include "core/model/events.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::pipeline {

// The shortest kick-off-to-full-time span accepted as a match.
inline constexpr double MIN_MATCH_SECONDS = 90.0;

struct Span {
    double t0 = 0.0;
    double t1 = 0.0;
    friend bool operator==(const Span&, const Span&) = default;
};

// Match number (from 1, by kick-off order) to its span.
using MatchSpans = std::map<int, Span>;

// `duration` 0 or less means the recording's length is unknown.
MatchSpans compute_match_spans(const std::vector<model::Event>& events, double duration);

// Gives every goal the first span containing it (both ends included); goals outside all
// spans keep the analyser's match number.
void assign_goals_to_matches(std::vector<model::GoalEvent>& goals, const MatchSpans& spans);

// Clamps a clip window into the span of its match, when that match has one.
Span clamp_to_match(Span clip, int match, const MatchSpans& spans);

struct MatchSegment {
    int match = 1;
    double kickoff_1 = 0.0;
    double ht_start = 0.0;
    double kickoff_2 = 0.0;
    double ft = 0.0;
    // Seconds of play in each half, as a whole-match cut keeps them.
    double first_half_s() const { return std::max(0.0, ht_start - kickoff_1); }
    double second_half_s() const { return std::max(0.0, ft - kickoff_2); }
    friend bool operator==(const MatchSegment&, const MatchSegment&) = default;
};

// Complete matches (all four markers, in order), ascending by match number.
std::vector<MatchSegment> match_segments(const std::vector<model::Event>& events);

// The payload's "match" as a whole number; missing, empty, zero or unreadable gives 1.
int match_number_of(const model::Event& event);

} // namespace velmora::pipeline
