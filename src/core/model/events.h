// The records the HUD analyser hands to the job pipeline: timeline events, goals, and the
// vocabulary of event types, side tokens and team labels they use.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velmora::model {

// A payload value is a whole number, a text or a boolean.
using PayloadValue = std::variant<long long, std::string, bool>;

// Payload keys keep their insertion order: the events file writes them as emitted.
class Payload {
public:
    using Item = std::pair<std::string, PayloadValue>;

    Payload() = default;
    Payload(std::initializer_list<Item> items);

    // Replaces the value of an existing key in place, appends a new one.
    void set(const std::string& key, PayloadValue value);
    const PayloadValue* find(std::string_view key) const;
    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    friend bool operator==(const Payload&, const Payload&) = default;

private:
    std::vector<Item> items_;
};

struct Event {
    double t = 0.0;
    std::string type;
    Payload payload;

    friend bool operator==(const Event&, const Event&) = default;
};

using ScorePair = std::pair<int, int>;

struct GoalEvent {
    double t = 0.0;
    std::string side; // "oben" or "unten"
    std::string team; // "MY" or "OPP"
    int match = 1;
    // The analyser never reads digits, so the scores are always unknown.
    ScorePair before{-1, -1};
    ScorePair after{-1, -1};
    // The clip's own seconds before and after the goal, set in a review or by hand; without
    // them the job's.
    std::optional<double> pre = std::nullopt;
    std::optional<double> post = std::nullopt;
    // False for a goal that counts in the scores but gets no clip (unticked in a review).
    bool cut = true;

    friend bool operator==(const GoalEvent&, const GoalEvent&) = default;
};

// HUD rows and team labels.
inline constexpr std::string_view SIDE_TOP = "oben";
inline constexpr std::string_view SIDE_BOTTOM = "unten";
inline constexpr std::string_view TEAM_MY = "MY";
inline constexpr std::string_view TEAM_OPP = "OPP";

// "oben" -> "OBEN"; the goal events carry the side in capitals.
std::string side_upper(std::string_view side);
// The other HUD row.
std::string_view other_side(std::string_view side);

namespace event_type {
inline constexpr std::string_view HUD_ON = "HUD_ON";
inline constexpr std::string_view HUD_OFF = "HUD_OFF";
inline constexpr std::string_view MATCH_START = "MATCH_START";
inline constexpr std::string_view KICKOFF_1 = "KICKOFF_1";
inline constexpr std::string_view HT_START = "HT_START";
inline constexpr std::string_view KICKOFF_2 = "KICKOFF_2";
inline constexpr std::string_view FT = "FT";
inline constexpr std::string_view MATCH_END_CANDIDATE = "MATCH_END_CANDIDATE";
inline constexpr std::string_view MATCH_END_CANDIDATE_CLEARED = "MATCH_END_CANDIDATE_CLEARED";
inline constexpr std::string_view NEW_MATCH_CONFIRMED = "NEW_MATCH_CONFIRMED";
inline constexpr std::string_view MENU_NOT_HUD = "MENU_NOT_HUD";
inline constexpr std::string_view MATCH_TAGS_CAPTURED = "MATCH_TAGS_CAPTURED";
inline constexpr std::string_view TEAM_TAGSIG_LEARNED = "TEAM_TAGSIG_LEARNED";
inline constexpr std::string_view TEAM_POS_SWITCH = "TEAM_POS_SWITCH";
inline constexpr std::string_view BASELINE_PREFIX = "BASELINE_";
inline constexpr std::string_view GOAL_CAND = "GOAL_CAND";
inline constexpr std::string_view SETTLE_TIMEOUT = "SETTLE_TIMEOUT";
inline constexpr std::string_view GOAL_CAND_DISMISSED = "GOAL_CAND_DISMISSED";
inline constexpr std::string_view GOAL = "GOAL";
inline constexpr std::string_view GOAL_CATCHUP = "GOAL_CATCHUP";
inline constexpr std::string_view GOAL_OPP = "GOAL_OPP";
inline constexpr std::string_view OPP_SCORE_IGNORED = "OPP_SCORE_IGNORED";

// "BASELINE_OBEN" or "BASELINE_UNTEN" for the user's side.
std::string baseline(std::string_view side);
} // namespace event_type

// The payload's "match" as a whole number: a number, or a text of one (blanks around it
// allowed); missing, zero or unreadable gives 1.
long long match_number_or_one(const Payload& payload);

// Payload decimals are texts with a fixed number of digits after the point ("0.125").
std::string dec(double value, int digits);

} // namespace velmora::model
