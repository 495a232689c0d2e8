/*
 * Reads an events file back into settings, events and goals, and tells whether such a file was
 * written for a given recording. While the JSON library parses, a counting iterator and a callback
 * share one counter of line breaks, and the callback notes the lines of the list elements and
 * their keys. Reader then converts the elements and uses these notes to name the line of a fault.
 * Goals and events are strict and throw at the first fault, whereas a bad value in the meta block
 * falls back to a default. events_recording_mismatch works on the result alone and compares it
 * with the files at hand.
 */
#include "core/pipeline/events_reader.h"

#include "core/model/error.h"
#include "core/model/limits.h"
#include "core/model/messages.h"
#include "core/model/text.h"
#include "core/model/utf8_path.h"
#include "core/tools/atomic_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <stdexcept>

namespace velmora::pipeline {

namespace fs = std::filesystem;
using json = nlohmann::json;
using model::Msg;

namespace {

// A character iterator that counts the line breaks it passes, so that the parser's events
// can be told their line.
class LineCountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // The counter is held by pointer because the parser takes its iterators by value: the copies
    // must add to the one count that the callback and the error message read.
    LineCountingIterator(const char* p, std::size_t* breaks) : p_(p), breaks_(breaks) {}
    reference operator*() const { return *p_; }
    LineCountingIterator& operator++() {
        // A break counts once the iterator moves past it, so the line feed itself still belongs to
        // the line it ends.
        if (*p_ == '\n') {
            ++*breaks_;
        }
        ++p_;
        return *this;
    }
    LineCountingIterator operator++(int) {
        auto before = *this;
        ++*this;
        return before;
    }
    bool operator==(const LineCountingIterator& other) const { return p_ == other.p_; }
    bool operator!=(const LineCountingIterator& other) const { return p_ != other.p_; }

private:
    const char* p_;
    std::size_t* breaks_;
};

// The lines of the elements of "goals" and "events", and of their keys.
struct Lines {
    // Both are indexed by list name and then by position: element["goals"][2] is the line of the
    // third goal and key["goals"][2]["team"] that of its team. The two vectors grow together, and
    // Reader relies on equal positions.
    std::map<std::string, std::vector<std::size_t>> element;
    std::map<std::string, std::vector<std::map<std::string, std::size_t>>> key;
};

// Notes where the lists' elements are, as the library's parser reads the document: its
// callback sees each token as the line counter has passed it.
class LineNotes {
public:
    // The library stores its callback by value, so the notes go through references to objects that
    // must outlive the parse; anything kept in the callback itself would be lost to the caller.
    LineNotes(const std::size_t& breaks, Lines& lines) : breaks_(breaks), lines_(lines) {}

    // Follows the nesting with a stack of its own and ignores the depth it is passed. Each opened
    // object or array pushes one frame and its end pops it, so the top is the container being
    // read.
    bool operator()(int, json::parse_event_t event, const json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
            open(false);
            break;
        case json::parse_event_t::array_start:
            open(true);
            break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            stack_.pop_back();
            break;
        case json::parse_event_t::key:
            key(parsed.get<std::string>());
            break;
        case json::parse_event_t::value:
            scalar();
            break;
        }
        return true; // every value is kept
    }

private:
    // One open object or array. name is set on an array directly under the root, list on an object
    // that is an element of a noted list; both stay empty elsewhere.
    struct Frame {
        bool array = false;
        std::string key;  // the latest key of an object
        std::string list; // set on an element of "goals" or "events"
        std::string name; // the root's key of a list
    };

    std::size_t line() const { return breaks_ + 1; }

    void key(const std::string& k) {
        Frame& f = stack_.back();
        f.key = k;
        // Keys deeper down, such as those inside a payload, have a frame without a list and are
        // not noted. A key given twice keeps its later line, matching the value the parser keeps.
        if (!f.list.empty()) {
            lines_.key[f.list].back()[k] = line();
        }
    }

    // The list that a value opened here is an element of, if any.
    std::string list_here() const {
        // Two open frames mean the root and an array right below it. In {"goals": [{"t": 5}]} the
        // object is opened at this depth and counts as an element; a "goals" array nested deeper
        // does not.
        const bool in_list = stack_.size() == 2 && stack_.back().array &&
                             (stack_.back().name == "goals" || stack_.back().name == "events");
        return in_list ? stack_.back().name : std::string();
    }

    // Adds to both vectors in one go, also for elements that have no keys, so that position i
    // means the same element in each.
    void add_element(const std::string& list) {
        lines_.element[list].push_back(line());
        lines_.key[list].emplace_back();
    }

    // A plain value as an element of a list still has a line.
    void scalar() {
        if (const auto list = list_here(); !list.empty()) {
            add_element(list);
        }
    }

    void open(bool array) {
        Frame f;
        f.array = array;
        // With just the root open, its latest key is the name of this array.
        if (array && stack_.size() == 1) {
            f.name = stack_.back().key;
        }
        // Must come before the push: list_here judges the container around the new value, not the
        // value itself.
        if (const auto list = list_here(); !list.empty()) {
            add_element(list);
            // An element that is itself an array has a line but no keys to note.
            f.list = array ? std::string() : list;
        }
        stack_.push_back(std::move(f));
    }

    const std::size_t& breaks_;
    Lines& lines_;
    std::vector<Frame> stack_;
};

// Converts single elements and throws with file name, line and reason when one does not fit. It
// keeps references to the name and the notes, so both must outlive it.
class Reader {
public:
    Reader(const std::string& name, const Lines& lines) : name_(name), lines_(lines) {}

    [[noreturn]] void fail(std::size_t line, Msg what,
                           std::initializer_list<std::string> args = {}) const {
        throw Error(model::message(Msg::events_file_fault,
                                   {name_, std::to_string(line), model::message(what, args)}));
    }

    // The line of `key` in element `i` of `list`, else of the element itself.
    std::size_t line_of(const std::string& list, std::size_t i, const std::string& key) const {
        // Element i must have been noted, as it has for an index taken from the parsed list.
        // Callers pass an empty key to get the line of the element itself.
        const auto& keys = lines_.key.at(list)[i];
        const auto it = keys.find(key);
        return it != keys.end() ? it->second : lines_.element.at(list)[i];
    }

    // Takes whole numbers as well as fractions. Zero is accepted; a negative number or another
    // type gives none, and the caller picks the message.
    std::optional<double> seconds(const json& v) const {
        if (!v.is_number()) {
            return std::nullopt;
        }
        const double t = v.get<double>();
        return std::isfinite(t) && t >= 0.0 ? std::optional<double>(t) : std::nullopt;
    }

    // "t" and "team" are required. The other keys are optional but must be well formed when
    // present, and a missing one leaves the default of GoalEvent or, for the side, a derived
    // value.
    model::GoalEvent goal(const json& g, std::size_t i, const std::string& my_pos) const {
        if (!g.is_object()) {
            fail(line_of("goals", i, ""), Msg::events_goal_time);
        }
        model::GoalEvent out;
        const auto t = g.contains("t") ? seconds(g["t"]) : std::nullopt;
        if (!t) {
            fail(line_of("goals", i, "t"), Msg::events_goal_time);
        }
        out.t = *t;
        // A missing team becomes null here, so one type test covers both a missing and a mistyped
        // value.
        const json team = g.value("team", json());
        if (!team.is_string() || (team != model::TEAM_MY && team != model::TEAM_OPP)) {
            fail(line_of("goals", i, "team"), Msg::events_goal_team);
        }
        out.team = team.get<std::string>();
        // Only a row of the score display; anything else in the meta block is the default,
        // or a goal would carry a side that no file written from it could give back.
        const std::string mine(my_pos == model::SIDE_TOP ? model::SIDE_TOP : model::SIDE_BOTTOM);
        // Derived from the team, and replaced below when the goal names its side. With my_pos
        // empty, an own goal gets SIDE_BOTTOM and an opponent's goal the other row.
        out.side = out.team == model::TEAM_MY ? mine : std::string(model::other_side(mine));
        if (g.contains("side")) {
            const json& side = g["side"];
            if (!side.is_string() || (side != model::SIDE_TOP && side != model::SIDE_BOTTOM)) {
                fail(line_of("goals", i, "side"), Msg::events_goal_side);
            }
            out.side = side.get<std::string>();
        }
        if (g.contains("match")) {
            const json& m = g["match"];
            // The type is tested first, since get() throws on a string. The range 1 to 1000000
            // makes the narrowing to int below lossless.
            if (!m.is_number_integer() || m.get<long long>() < 1 || m.get<long long>() > 1000000) {
                fail(line_of("goals", i, "match"), Msg::events_goal_match);
            }
            out.match = m.get<int>();
        }
        for (const char* key : {"before", "after"}) {
            if (!g.contains(key)) {
                continue;
            }
            const json& s = g[key];
            // Exactly two whole numbers: [2, 1] passes, while [2], [2, 1, 0] and [2.0, 1] are
            // faults, the last because the library reads 2.0 as a floating-point number.
            if (!s.is_array() || s.size() != 2 || !s[0].is_number_integer() ||
                !s[1].is_number_integer()) {
                fail(line_of("goals", i, key), Msg::events_goal_score);
            }
            (std::string(key) == "before" ? out.before : out.after) = {s[0].get<int>(),
                                                                       s[1].get<int>()};
        }
        for (const char* key : {"pre", "post"}) {
            if (!g.contains(key)) {
                continue;
            }
            // An hour around one goal is a typo, as it is for the job's own values.
            const auto s = seconds(g[key]);
            // Zero and the limit itself are both allowed. The message carries the limit, so it
            // follows a change of the constant.
            if (!s || *s > model::MAX_CLIP_SECONDS) {
                fail(line_of("goals", i, key), Msg::events_goal_trim,
                     {model::number_text(model::MAX_CLIP_SECONDS)});
            }
            (std::string(key) == "pre" ? out.pre : out.post) = *s;
        }
        if (g.contains("cut")) {
            // Strictly true or false; 0, 1 or "false" are faults.
            if (!g["cut"].is_boolean()) {
                fail(line_of("goals", i, "cut"), Msg::events_goal_cut);
            }
            out.cut = g["cut"].get<bool>();
        }
        return out;
    }

    model::Event event(const json& e, std::size_t i) const {
        // The tests run from left to right, and the later ones rely on e being an object that has
        // the key.
        if (!e.is_object() || !e.contains("t") || !seconds(e["t"]) || !e.contains("type") ||
            !e["type"].is_string()) {
            // Points to the line of "t" when there is one, even if "type" is what is wrong, and
            // otherwise to the start of the element.
            fail(line_of("events", i, e.is_object() && e.contains("t") ? "t" : ""),
                 Msg::events_event_fields);
        }
        model::Event out;
        out.t = *seconds(e["t"]);
        out.type = e["type"].get<std::string>();
        if (e.contains("payload")) {
            const json& p = e["payload"];
            if (!p.is_object()) {
                fail(line_of("events", i, "payload"), Msg::events_payload);
            }
            // Takes booleans, whole numbers and strings; a fraction, null, array or object is a
            // fault. The plain json type sorts its keys, so the values are set in alphabetical
            // order and not in the order of the file.
            for (const auto& [key, value] : p.items()) {
                if (value.is_boolean()) {
                    out.payload.set(key, value.get<bool>());
                } else if (value.is_number_integer()) {
                    out.payload.set(key, value.get<long long>());
                } else if (value.is_string()) {
                    out.payload.set(key, value.get<std::string>());
                } else {
                    fail(line_of("events", i, "payload"), Msg::events_payload);
                }
            }
        }
        return out;
    }

private:
    const std::string& name_;
    const Lines& lines_;
};

// For values that are merely descriptive: a missing key, a null and a wrong type all end in the
// fallback.
template <class T> T field_or(const json& obj, const char* key, T fallback) {
    const auto it = obj.find(key);
    if (it == obj.end()) {
        return fallback;
    }
    try {
        return it->get<T>();
    } catch (const json::exception&) {
        return fallback; // the meta block only describes the run; a bad value is no fault
    }
}

// A whole number of the meta block. One beyond an int's range describes no run either, and
// converting it would be undefined.
int int_field_or(const json& obj, const char* key, int fallback) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_number()) {
        return fallback;
    }
    // Compared as a double before the cast: 12.7 gives 12, while 3000000000 is beyond an int and
    // gives the fallback.
    const double v = it->get<double>();
    const bool fits = v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
    return fits ? static_cast<int>(v) : fallback;
}

// The parts a session's file lists; none when the list is not whole.
std::vector<model::SessionPart> parts_of(const json& m) {
    std::vector<model::SessionPart> parts;
    const auto it = m.find("parts");
    if (it == m.end() || !it->is_array()) {
        return parts;
    }
    // One bad entry empties the whole list, since a shortened one would give a wrong number of
    // files to compare. A missing offset counts as 0.
    for (const json& p : *it) {
        if (!p.is_object() || !p.contains("path") || !p["path"].is_string() ||
            !p.contains("duration") || !p["duration"].is_number()) {
            return {};
        }
        parts.push_back({p["path"].get<std::string>(), field_or<double>(p, "offset", 0.0),
                         p["duration"].get<double>()});
    }
    return parts;
}

// Returns nothing unless each entry has a usable size, and events_recording_mismatch then goes by
// names and lengths instead.
std::vector<RecordedFile> recording_of(const json& m) {
    std::vector<RecordedFile> files;
    const auto it = m.find("recording");
    if (it == m.end() || !it->is_array()) {
        return files;
    }
    for (const json& f : *it) {
        const std::string size = f.is_object() ? field_or<std::string>(f, "size", "") : "";
        // The largest 64-bit number has 20 digits, so the length test lets through a few that are
        // too large, such as 99999999999999999999. stoull throws for these, which the catch below
        // turns into an empty list.
        if (!f.is_object() || !model::all_digits(size) || size.empty() || size.size() > 20) {
            return {}; // not as a job writes it: judged like an older file
        }
        try {
            files.push_back({field_or<std::string>(f, "name", ""),
                             field_or<double>(f, "duration", 0.0), std::stoull(size),
                             field_or<std::string>(f, "sample_hash", "")});
        } catch (const std::out_of_range&) {
            return {};
        }
    }
    return files;
}

// Drops the folder, so that a recording moved elsewhere still compares equal by name.
std::string file_name_of(const std::string& path) {
    return to_utf8(from_utf8(path).filename());
}

std::string names_of(const std::vector<RecordedFile>& files) {
    std::string names;
    for (const auto& f : files) {
        names += (names.empty() ? "" : ", ") + f.name;
    }
    return names;
}

} // namespace

// Returns none when nothing speaks against the match, otherwise the full message. The evidence is
// taken from the best source there is: the recording list, else the session's parts, else the
// input path.
std::optional<std::string> events_recording_mismatch(const EventsMeta& meta,
                                                     const std::vector<RecordedFile>& ours) {
    // Lengths differ by a frame or two between probes of one file, never by a second.
    constexpr double LENGTH_SLACK_S = 1.0;
    std::vector<RecordedFile> theirs = meta.recording;
    const bool by_content = !theirs.empty();
    if (!by_content) {
        for (const auto& p : meta.parts) {
            // Size and hash are placeholders here; they are not looked at unless by_content is
            // set.
            theirs.push_back({file_name_of(p.path), p.duration, 0, ""});
        }
        if (theirs.empty() && !meta.input.empty()) {
            // A length of 0 means unknown and switches off the length test below.
            theirs.push_back({file_name_of(meta.input), 0.0, 0, ""});
        }
    }
    if (theirs.empty()) {
        return std::nullopt; // written by hand: nothing to go by
    }
    const auto differs = [&](Msg why, std::initializer_list<std::string> args) {
        return model::message(Msg::events_other_recording,
                              {names_of(theirs), names_of(ours), model::message(why, args)});
    };
    // Must come before the loop, which uses one index for both lists.
    if (theirs.size() != ours.size()) {
        return differs(Msg::events_other_files,
                       {std::to_string(theirs.size()), std::to_string(ours.size())});
    }
    // Files are compared by position, so the same files in another order are a mismatch.
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const auto& a = theirs[i];
        const auto& b = ours[i];
        if (by_content) {
            // With size and hash to go by, names and lengths are not compared: a renamed copy of
            // the same file still matches.
            if (a.size != b.size || a.sample_hash != b.sample_hash) {
                return differs(Msg::events_other_content, {b.name});
            }
            continue;
        }
        if (a.name != b.name) {
            return differs(Msg::events_other_name, {a.name, b.name});
        }
        // Compared when both lengths are known. 2700.0 against 2700.4 passes, and so does a
        // difference of exactly one second; 2700.0 against 2702.0 is reported.
        if (a.duration > 0.0 && b.duration > 0.0 &&
            std::fabs(a.duration - b.duration) > LENGTH_SLACK_S) {
            return differs(Msg::events_other_length,
                           {b.name, model::dec(a.duration, 1), model::dec(b.duration, 1)});
        }
    }
    return std::nullopt;
}

// name serves the error messages alone. The text need not end in a zero byte, as the parser stops
// at the second iterator.
EventsFile parse_events_file(std::string_view text, const std::string& name) {
    json root;
    std::size_t breaks = 0;
    Lines lines;
    const LineCountingIterator first(text.data(), &breaks);
    // Marks the end and is not advanced; equality looks at the pointers, not at the counter.
    const LineCountingIterator last(text.data() + text.size(), &breaks);
    try {
        root = json::parse(first, last, LineNotes(breaks, lines));
    } catch (const json::exception& e) {
        // Thrown where the parser stopped: the counter stands at the faulty line.
        throw Error(
            model::message(Msg::events_file_syntax, {name, std::to_string(breaks + 1), e.what()}));
    }
    const Reader reader(name, lines);
    if (!root.is_object() || !root.contains("goals") || !root["goals"].is_array()) {
        reader.fail(1, Msg::events_no_goals);
    }
    EventsFile out;
    // Read before the goals, because the side of a goal may be derived from my_pos. Without a meta
    // object the defaults of EventsMeta stay, such as 12 for analysis_fps.
    if (root.contains("meta") && root["meta"].is_object()) {
        const json& m = root["meta"];
        out.meta.input = field_or<std::string>(m, "input", "");
        out.meta.team_label = field_or<std::string>(m, "team_label", "");
        out.meta.my_pos = field_or<std::string>(m, "my_pos", "");
        out.meta.analysis_fps = int_field_or(m, "analysis_fps", out.meta.analysis_fps);
        out.meta.scale = int_field_or(m, "scale", out.meta.scale);
        out.meta.pre_s = field_or<double>(m, "pre_s", 0.0);
        out.meta.post_s = field_or<double>(m, "post_s", 0.0);
        out.meta.fade_s = field_or<double>(m, "fade_s", 0.0);
        out.meta.include_opponent_goals = field_or<bool>(m, "include_opponent_goals", false);
        out.meta.audio_mode = field_or<std::string>(m, "audio_mode", "");
        out.meta.intro_video = field_or<std::string>(m, "intro_video", "");
        out.meta.parts = parts_of(m);
        out.meta.recording = recording_of(m);
    }
    if (root.contains("events")) {
        if (!root["events"].is_array()) {
            reader.fail(1, Msg::events_event_fields);
        }
        // Runs in file order, since i is also the position in the line notes. For the same reason
        // the sorting waits until both lists are converted.
        for (std::size_t i = 0; i < root["events"].size(); ++i) {
            out.events.push_back(reader.event(root["events"][i], i));
        }
    }
    for (std::size_t i = 0; i < root["goals"].size(); ++i) {
        out.goals.push_back(reader.goal(root["goals"][i], i, out.meta.my_pos));
    }
    // Files edited by hand may be out of order. The stable sort lets goals with the same time keep
    // their order in the file.
    std::stable_sort(out.goals.begin(), out.goals.end(),
                     [](const auto& a, const auto& b) { return a.t < b.t; });
    std::stable_sort(out.events.begin(), out.events.end(),
                     [](const auto& a, const auto& b) { return a.t < b.t; });
    return out;
}

EventsFile read_events_file(const fs::path& path) {
    // An empty result becomes an error that names the path; the size limit is passed along with
    // the read.
    const auto text = tools::read_file_bytes(path, MAX_EVENTS_FILE_BYTES);
    if (!text) {
        throw Error(model::message(Msg::events_file_unreadable, {to_utf8(path)}));
    }
    return parse_events_file(*text, to_utf8(path));
}

} // namespace velmora::pipeline
