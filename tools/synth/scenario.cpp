/*
 * Turns the JSON text of a scenario into a checked Scenario, or throws an Error that names the
 * offending field. Both load_scenario, which reads a file, and parse_scenario_with_look, which
 * lays look fields over a scenario, end in parse_scenario. There each JSON object is wrapped in a
 * Fields reader that remembers which keys were asked for, so the unknown-field check has to come
 * after the reads of that object. Matches are parsed one at a time. Their HUD gaps and score
 * changes are collected per half, and checked against each other once both lists are complete.
 */
#include "synth/scenario.h"

#include "synth/digit_font.h"

#include "core/model/error.h"
#include "core/model/utf8_path.h"
#include "core/tools/atomic_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

namespace velmora::synth {

namespace {

using Json = nlohmann::ordered_json;

// Two digits side by side fit a score box; real matches end far below this.
constexpr int MAX_SCORE = 19;

// Top-level scenario keys that parse_scenario_with_look may overwrite; a key missing here is
// refused there, even if parse_scenario would read it.
const char* const LOOK_FIELDS[] = {"hud_opacity",  "background",    "grain",         "crf",
                                   "corner_menus", "digit_font",    "digit_height",  "polarity",
                                   "score_box",    "digit_outline", "goal_banner_s", "goal_banner"};

// Being noreturn lets callers use a value right after the check that guards it, as need() does
// with its pointer. A message reads like "scenario: matches[0].goals[2].at_s: missing".
[[noreturn]] void fail(const std::string& field, const std::string& what) {
    throw Error("scenario: " + field + ": " + what);
}

// A JSON object whose fields are read one by one; unknown fields are errors, so a typo in an
// optional field does not silently fall back to its default.
class Fields {
public:
    // Holds a reference to the object, so the JSON must outlive this reader. An empty path stands
    // for the top level, whose fields are then named without a leading dot.
    Fields(const Json& obj, std::string path) : obj_(obj), path_(std::move(path)) {
        if (!obj_.is_object()) {
            fail(path_.empty() ? "(top level)" : path_, "expected an object");
        }
    }

    std::string name(const std::string& key) const {
        return path_.empty() ? key : path_ + "." + key;
    }

    // Marks the key as seen even when it is absent, and returns null in that case. It also serves
    // as a presence test for fields whose default is not a plain constant.
    const Json* find(const std::string& key) {
        seen_.insert(key);
        const auto it = obj_.find(key);
        return it == obj_.end() ? nullptr : &*it;
    }

    const Json& need(const std::string& key) {
        const Json* v = find(key);
        if (!v) {
            fail(name(key), "missing");
        }
        return *v;
    }

    // Giving a default makes the field optional; the default is returned without a range check.
    // Both bounds are inclusive. An explicit JSON null counts as present and fails the type test.
    double number(const std::string& key, double min, double max, std::optional<double> def = {}) {
        const Json* v = def ? find(key) : &need(key);
        if (!v) {
            return *def;
        }
        if (!v->is_number()) {
            fail(name(key), "expected a number");
        }
        const double d = v->get<double>();
        // NaN would slip through both comparisons, since each is false for it, hence the separate
        // finiteness test.
        if (!std::isfinite(d) || d < min || d > max) {
            std::ostringstream os;
            os << "must be between " << min << " and " << max;
            fail(name(key), os.str());
        }
        return d;
    }

    long long integer(const std::string& key, long long min, long long max,
                      std::optional<long long> def = {}) {
        const Json* v = def ? find(key) : &need(key);
        if (!v) {
            return *def;
        }
        // The stored JSON type decides, not the value: 3.0 is held as a float and is refused.
        if (!v->is_number_integer() && !v->is_number_unsigned()) {
            fail(name(key), "expected a whole number");
        }
        // A value beyond the signed range would wrap in the signed read below,
        // 18446744073709551615 becoming -1, so it is compared as unsigned first. The cast assumes
        // that max is not negative.
        if (v->is_number_unsigned() &&
            v->get<unsigned long long>() > static_cast<unsigned long long>(max)) {
            fail(name(key),
                 "must be between " + std::to_string(min) + " and " + std::to_string(max));
        }
        const long long n = v->get<long long>();
        if (n < min || n > max) {
            fail(name(key),
                 "must be between " + std::to_string(min) + " and " + std::to_string(max));
        }
        return n;
    }

    std::string text(const std::string& key, std::optional<std::string> def = {}) {
        const Json* v = def ? find(key) : &need(key);
        if (!v) {
            return *def;
        }
        if (!v->is_string()) {
            fail(name(key), "expected a text");
        }
        return v->get<std::string>();
    }

    // The result is one of the allowed words, so callers may compare against some of them and
    // treat the rest as the remaining case. A default goes through the same check.
    std::string choice(const std::string& key, const std::vector<std::string>& allowed,
                       std::optional<std::string> def = {}) {
        const std::string s = text(key, std::move(def));
        if (std::find(allowed.begin(), allowed.end(), s) == allowed.end()) {
            std::string list;
            for (const auto& a : allowed) {
                list += (list.empty() ? "\"" : ", \"") + a + "\"";
            }
            fail(name(key), "expected one of " + list);
        }
        return s;
    }

    const Json& array(const std::string& key, bool required = true) {
        // Static because a reference to it is returned and must stay valid after the call.
        static const Json empty = Json::array();
        const Json* v = required ? &need(key) : find(key);
        if (!v) {
            return empty;
        }
        if (!v->is_array()) {
            fail(name(key), "expected a list");
        }
        return *v;
    }

    // Call this after the last read of the object: a key that has not been asked for yet would be
    // reported as unknown.
    void reject_unknown() const {
        for (const auto& [key, value] : obj_.items()) {
            if (!seen_.count(key)) {
                fail(name(key), "unknown field");
            }
        }
    }

private:
    const Json& obj_;
    std::string path_;
    std::set<std::string> seen_;
};

std::string item(const std::string& list, std::size_t i) {
    return list + "[" + std::to_string(i) + "]";
}

// The length is counted in bytes and the ranges are plain ASCII, so lower-case and accented
// letters fail whatever the locale.
std::string tag_field(Fields& f, const std::string& key) {
    const std::string tag = f.text(key);
    const bool ok = tag.size() == 3 && std::all_of(tag.begin(), tag.end(), [](char c) {
                        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                    });
    if (!ok) {
        fail(f.name(key), "expected three capital letters or digits");
    }
    return tag;
}

// Seeded stand-in for the replay delay a scenario leaves open: 0.3 to 0.6 s.
double default_hide_after(std::uint64_t seed, std::size_t match, std::size_t goal) {
    // Unsigned arithmetic wraps by definition, so the same three inputs give the same delay on
    // every platform. The goal number is its position in the file's list, so reordering the list
    // changes the default delays.
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + match * 0xBF58476D1CE4E5B9ull + goal + 1;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 29;
    // The remainder runs from 0 to 9999, so dividing by 9999 reaches both ends: 0 gives 0.3 and
    // 9999 gives 0.6.
    return 0.3 + 0.3 * static_cast<double>(x % 10000) / 9999.0;
}

// One HUD-less stretch inside a half, for the fit and overlap checks.
struct Window {
    // Both times are seconds from the start of the half; field is the JSON path used in error
    // messages.
    double begin;
    double end;
    std::string field;
};

// The windows are taken by value because they are sorted here. The changes hold the goals scored
// with the HUD visible; goals of kind "hidden" are left out by the caller, since their score
// changes inside their own window.
void check_half(const MatchSpec& m, int half, const std::string& match_field,
                std::vector<Window> windows,
                const std::vector<std::pair<double, std::string>>& changes) {
    const double len = half == 1 ? m.first_half_s : m.second_half_s;
    std::sort(windows.begin(), windows.end(),
              [](const Window& a, const Window& b) { return a.begin < b.begin; });
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Window& w = windows[i];
        // A gap must lie strictly inside the half: one that starts at 0 or ends exactly at the
        // half's length is refused.
        if (w.begin <= 0.0 || w.end >= len) {
            fail(w.field, "its HUD gap does not fit into half " + std::to_string(half) + " of " +
                              match_field);
        }
        // Comparing neighbours is enough, because the list is sorted and each earlier pair has
        // already passed. Touching counts as overlap: 10 to 20 followed by 20 to 25 fails.
        if (i > 0 && w.begin <= windows[i - 1].end) {
            fail(w.field, "its HUD gap overlaps the one of " + windows[i - 1].field);
        }
    }
    for (const auto& [t, field] : changes) {
        if (t <= 0.0 || t >= len) {
            fail(field, "at_s lies outside half " + std::to_string(half));
        }
        for (const Window& w : windows) {
            // Both edges count as hidden. A replay goal at 30 with a delay of 0.4 and a replay of
            // 6 s hides 30.4 to 36.4: its own change at 30 passes, another visible goal at 33
            // fails.
            if (t >= w.begin && t <= w.end) {
                fail(field, "the score would change while the HUD is hidden for " + w.field);
            }
        }
    }
}

MatchSpec parse_match(const Json& j, const std::string& path, std::uint64_t seed, std::size_t mi) {
    Fields f(j, path);
    MatchSpec m;
    m.my_row = f.choice("my_row", {"oben", "unten"});
    {
        const Json& tags = f.need("tags");
        // A reader of its own for the nested object, so that its unknown keys are caught and named
        // with the full path.
        Fields t(tags, f.name("tags"));
        m.tag_oben = tag_field(t, "oben");
        m.tag_unten = tag_field(t, "unten");
        t.reject_unknown();
    }
    m.first_half_s = f.number("first_half_s", 5.0, 3.0 * 3600);
    m.second_half_s = f.number("second_half_s", 5.0, 3.0 * 3600);
    m.half_time_s = f.number("half_time_s", 1.0, 3600);
    m.menu_after_s = f.number("menu_after_s", 0.0, 3600, 30.0);
    m.kickoff_scene_s = f.number("kickoff_scene_s", 0.0, 60, 3.0);

    // Index 0 is the first half, index 1 the second. Goals and gaps share the window lists, so
    // they are checked against each other too.
    std::vector<Window> windows[2];
    std::vector<std::pair<double, std::string>> changes[2];

    const std::string goals_field = f.name("goals");
    const Json& goals = f.array("goals");
    int score[2] = {0, 0}; // oben, unten
    for (std::size_t i = 0; i < goals.size(); ++i) {
        const std::string gpath = item(goals_field, i);
        Fields g(goals[i], gpath);
        GoalSpec goal;
        goal.half = static_cast<int>(g.integer("half", 1, 2));
        goal.at_s = g.number("at_s", 0.0, 3.0 * 3600);
        goal.team = g.choice("team", {"MY", "OPP"});
        const std::string hud = g.choice("hud", {"on", "replay", "hidden"}, std::string("on"));
        auto& win = windows[goal.half - 1];
        if (hud == "on") {
            goal.hud = GoalHud::On;
            changes[goal.half - 1].emplace_back(goal.at_s, gpath);
        } else if (hud == "replay") {
            goal.hud = GoalHud::Replay;
            goal.off_s = g.number("replay_s", 1.0, 600);
            // The default depends on the seed and the goal's position, so presence is tested first
            // instead of passing a constant.
            if (g.find("hide_after_s")) {
                goal.hide_after_s = g.number("hide_after_s", 0.1, 10.0);
            } else {
                goal.hide_after_s = default_hide_after(seed, mi, i);
            }
            changes[goal.half - 1].emplace_back(goal.at_s, gpath);
            const double b = goal.at_s + *goal.hide_after_s;
            win.push_back({b, b + goal.off_s, gpath});
        } else {
            goal.hud = GoalHud::Hidden;
            goal.off_s = g.number("hidden_s", 1.0, 600);
            win.push_back({goal.at_s, goal.at_s + goal.off_s, gpath});
        }
        // Runs after the branch on "hud", so a field of another kind is refused, such as replay_s
        // on a goal whose HUD stays on.
        g.reject_unknown();
        // True when the goal belongs to the "oben" row: MY with my_row "oben", or OPP with my_row
        // "unten".
        const bool top = (goal.team == "MY") == (m.my_row == "oben");
        // Counts over both halves, before sorting; the order does not matter as only the totals
        // are limited. The 19th goal of a team passes, the 20th fails.
        if (++score[top ? 0 : 1] > MAX_SCORE) {
            fail(gpath, "a team's score would exceed " + std::to_string(MAX_SCORE));
        }
        m.goals.push_back(goal);
    }

    const std::string gaps_field = f.name("gaps");
    const Json& gaps = f.array("gaps", false);
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        const std::string gpath = item(gaps_field, i);
        Fields g(gaps[i], gpath);
        GapSpec gap;
        gap.half = static_cast<int>(g.integer("half", 1, 2));
        gap.at_s = g.number("at_s", 0.0, 3.0 * 3600);
        gap.length_s = g.number("length_s", 1.0, 600);
        gap.kind = g.choice("kind", {"free_kick", "replay"}, std::string("free_kick")) == "replay"
                       ? GapKind::Replay
                       : GapKind::FreeKick;
        g.reject_unknown();
        windows[gap.half - 1].push_back({gap.at_s, gap.at_s + gap.length_s, gpath});
        m.gaps.push_back(gap);
    }
    f.reject_unknown();

    // Goals in time order, so that scores and the truth follow the script.
    std::stable_sort(m.goals.begin(), m.goals.end(), [](const GoalSpec& a, const GoalSpec& b) {
        // Sorting waits until the loop is done, because error paths and default delays use
        // positions in the file. The stable sort keeps file order for goals at the same time.
        return a.half != b.half ? a.half < b.half : a.at_s < b.at_s;
    });
    for (int h = 0; h < 2; ++h) {
        check_half(m, h + 1, path, windows[h], changes[h]);
    }
    return m;
}

// The score display's fields of the look; a font is looked up and opened here, so that a
// scenario naming a missing font fails before anything is rendered.
void parse_display_style(Fields& f, Look& look) {
    look.digit_font = f.text("digit_font", std::string());
    if (!look.digit_font.empty()) {
        std::optional<std::filesystem::path> file;
        try {
            file = find_font(look.digit_font);
            if (file) {
                // Built only to prove that the file opens as a font, then dropped; a failure
                // arrives below as an Error and is reported under this field.
                DigitFont check(*file);
            }
        } catch (const Error& e) {
            fail("digit_font", e.what());
        }
        // Kept outside the try block: an Error thrown by fail() in there would be caught and
        // wrapped a second time.
        if (!file) {
            fail("digit_font", "no font file \"" + look.digit_font + ".ttf\" (or .otf) under " +
                                   to_utf8(FONT_ROOT) + "; is its font package installed?");
        }
        look.digit_font_file = *file;
    }
    // Without the field, the value that Look starts with stays in place.
    if (f.find("digit_height")) {
        look.digit_height = f.number("digit_height", 0.6, 1.0);
    }
    look.polarity = f.choice("polarity", {"dark_on_light", "light_on_dark"},
                             std::string("dark_on_light")) == "light_on_dark"
                        ? Polarity::LightOnDark
                        : Polarity::DarkOnLight;
    const std::string box = f.choice("score_box", {"disc", "rounded", "none"}, std::string("disc"));
    look.score_box = box == "rounded" ? BoxShape::Rounded
                     : box == "none"  ? BoxShape::None
                                      : BoxShape::Disc;
    // Needs the polarity read above. As that defaults to "dark_on_light", a scenario with "none"
    // must state the other polarity explicitly.
    if (look.score_box == BoxShape::None && look.polarity == Polarity::DarkOnLight) {
        fail("score_box", R"("none" puts the digit on the dark panel: it needs "polarity": )"
                          R"("light_on_dark")");
    }
    look.digit_outline = static_cast<int>(f.integer("digit_outline", 0, 4, 0));
    look.goal_banner_s = f.number("goal_banner_s", 0.0, 10.0, 0.0);
    const std::string banner =
        f.choice("goal_banner", {"strip", "flash", "pulse"}, std::string("strip"));
    look.goal_banner = banner == "flash"   ? GoalBanner::Flash
                       : banner == "pulse" ? GoalBanner::Pulse
                                           : GoalBanner::Strip;
}

} // namespace

// The key is a string_view, so the comparison with each list entry is by content, not by pointer.
bool is_look_field(std::string_view key) {
    return std::find(std::begin(LOOK_FIELDS), std::end(LOOK_FIELDS), key) != std::end(LOOK_FIELDS);
}

Scenario parse_scenario(std::string_view json_text) {
    Json root;
    try {
        root = Json::parse(json_text.begin(), json_text.end());
    } catch (const Json::parse_error& e) {
        throw Error(std::string("scenario: not valid JSON: ") + e.what());
    }
    Fields f(root, "");
    Scenario s;
    s.name = f.text("name", std::string());
    // The value is discarded; reading it makes the field known to reject_unknown and still
    // requires it to be a text.
    f.text("description", std::string());
    // Up to 2^53 every whole number is also exact as a double, so JSON tools that store numbers
    // that way keep the seed intact.
    s.seed = static_cast<std::uint64_t>(f.integer("seed", 0, 1LL << 53, 1));
    s.fps = static_cast<int>(f.integer("fps", 1, 120, 15));
    s.lead_in_s = f.number("lead_in_s", 0.0, 3600, 5.0);
    s.look.hud_opacity = f.number("hud_opacity", 0.2, 1.0, 1.0);
    s.look.background = f.choice("background", {"plain", "busy"}, std::string("plain")) == "busy"
                            ? Background::Busy
                            : Background::Plain;
    s.look.grain = f.number("grain", 0.0, 40.0, 0.0);
    if (f.find("crf")) {
        s.look.crf = static_cast<int>(f.integer("crf", 0, 51));
    }
    {
        const std::string field = f.name("corner_menus");
        const Json& menus = f.array("corner_menus", false);
        for (std::size_t i = 0; i < menus.size(); ++i) {
            const std::string name = item(field, i);
            if (!menus[i].is_string()) {
                fail(name, "expected a text");
            }
            const std::string v = menus[i].get<std::string>();
            const MenuStretch all[] = {MenuStretch::LeadIn, MenuStretch::HalfTime,
                                       MenuStretch::Between, MenuStretch::After};
            // Matches through to_string, so the accepted spellings are the ones written there. A
            // new stretch must also be added to the array above and to the error text below.
            const auto it = std::find_if(std::begin(all), std::end(all),
                                         [&](MenuStretch m) { return to_string(m) == v; });
            if (it == std::end(all)) {
                fail(name, R"(expected one of "lead_in", "half_time", "between", "after")");
            }
            if (s.look.corner_menu(*it)) {
                fail(name, "\"" + v + "\" is listed twice");
            }
            s.look.corner_menus.push_back(*it);
        }
    }
    // Shares this reader because the display fields sit at the top level too; they must be marked
    // as seen before the final unknown-field check.
    parse_display_style(f, s.look);
    s.look.still_menu_s = f.number("still_menu_s", 0.0, 600, 0.0);
    if (s.look.still_menu_s > 0.0 && s.look.corner_menus.empty()) {
        fail("still_menu_s", "needs corner_menus to stand in");
    }
    const Json& matches = f.array("matches");
    if (matches.empty()) {
        fail("matches", "needs at least one match");
    }
    for (std::size_t i = 0; i < matches.size(); ++i) {
        s.matches.push_back(parse_match(matches[i], item("matches", i), s.seed, i));
        // The last match is exempt and may have a menu of 0 s; with two matches, 0.5 on the first
        // one fails.
        if (i + 1 < matches.size() && s.matches.back().menu_after_s < 1.0) {
            fail(item("matches", i) + ".menu_after_s", "must be at least 1 between two matches");
        }
    }
    f.reject_unknown();
    return s;
}

Scenario load_scenario(const std::filesystem::path& path) {
    // A scenario is a few kilobytes of JSON.
    const auto text = tools::read_file_bytes(path, tools::MIB);
    if (!text) {
        throw Error("scenario: cannot read " + to_utf8(path));
    }
    Scenario s = parse_scenario(*text);
    // A missing name and an explicit empty one are treated alike: derby.json then gives "derby".
    if (s.name.empty()) {
        s.name = to_utf8(path.stem());
    }
    return s;
}

Scenario parse_scenario_with_look(std::string_view json_text, std::string_view look_json) {
    Json root;
    Json look;
    try {
        root = Json::parse(json_text.begin(), json_text.end());
        look = Json::parse(look_json.begin(), look_json.end());
    } catch (const Json::parse_error& e) {
        throw Error(std::string("scenario: not valid JSON: ") + e.what());
    }
    if (!look.is_object()) {
        fail("look", "expected an object");
    }
    // Checked before the merge, as indexing by key would turn a null root into an object and raise
    // the library's own error for other types.
    if (!root.is_object()) {
        fail("(top level)", "expected an object");
    }
    for (const auto& [key, value] : look.items()) {
        if (!is_look_field(key)) {
            fail("look." + key, "not a look field");
        }
        // Replaces the whole value, lists included: corner_menus from the look are not joined with
        // the scenario's own.
        root[key] = value;
    }
    // Going back through text gives the merged fields the same checks as a plain scenario,
    // including those between fields. Errors found there name the bare field, without the "look."
    // prefix.
    return parse_scenario(root.dump());
}

// The returned views point at string literals and stay valid for the whole run. The return after
// the switch covers a value outside the enumerators.
std::string_view to_string(GoalHud hud) {
    switch (hud) {
    case GoalHud::On:
        return "on";
    case GoalHud::Replay:
        return "replay";
    case GoalHud::Hidden:
        return "hidden";
    }
    return "on";
}

// These words are also input: parse_scenario compares corner_menus entries with them, so changing
// one changes which scenario files are accepted.
std::string_view to_string(MenuStretch stretch) {
    switch (stretch) {
    case MenuStretch::LeadIn:
        return "lead_in";
    case MenuStretch::HalfTime:
        return "half_time";
    case MenuStretch::Between:
        return "between";
    case MenuStretch::After:
        return "after";
    }
    return "lead_in";
}

// The words equal those parse_match accepts for a gap's "kind", but it has its own literals, so
// both places must change together.
std::string_view to_string(GapKind kind) {
    return kind == GapKind::Replay ? "replay" : "free_kick";
}

} // namespace velmora::synth
