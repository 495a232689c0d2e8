/*
 * Turns one run's settings, events and goals into the text of "events.json" and writes it into the
 * run folder. The objects are ordered_json, which keeps keys in the order of insertion: the order
 * of the assignments here is the order in the file, and moving one changes its bytes.
 * events_json_text builds the text with plain line feeds; write_events_json adapts them to the
 * platform and hands the finished text to an atomic write.
 */
#include "core/pipeline/events_file.h"
#include "core/model/utf8_path.h"

#include "core/model/error.h"
#include "core/tools/atomic_file.h"

#include <nlohmann/json.hpp>

namespace velmora::pipeline {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Each value keeps the JSON type of the alternative its variant holds, so a number stays a number
// and is not quoted. An empty payload gives {} and not null.
json payload_json(const model::Payload& payload) {
    json obj = json::object();
    for (const auto& item : payload) {
        // Not a structured binding: clang 14 (the fuzz build) cannot capture one.
        const std::string& key = item.first;
        std::visit([&](const auto& v) { obj[key] = v; }, item.second);
    }
    return obj;
}

// An empty input stands for the current folder, and a relative one is resolved against it, so the
// result depends on the working directory at the time of the call. From /work, "a/../clip.mp4"
// becomes "/work/clip.mp4".
std::string absolute_input(const std::string& input) {
    if (input.empty()) {
        return to_utf8(fs::current_path().lexically_normal());
    }
    return to_utf8(fs::absolute(from_utf8(input)).lexically_normal());
}

} // namespace

std::string events_json_text(const EventsMeta& meta, const std::vector<model::Event>& events,
                             const std::vector<model::GoalEvent>& goals) {
    json root = json::object();
    json m = json::object();
    m["input"] = absolute_input(meta.input);
    m["team_label"] = meta.team_label;
    m["my_pos"] = meta.my_pos;
    m["analysis_fps"] = meta.analysis_fps;
    m["scale"] = meta.scale;
    m["pre_s"] = meta.pre_s;
    m["post_s"] = meta.post_s;
    m["fade_s"] = meta.fade_s;
    m["include_opponent_goals"] = meta.include_opponent_goals;
    m["audio_mode"] = meta.audio_mode;
    m["intro_video"] = meta.intro_video;
    // A session of one part is written without "parts", and its goals without "file" and "file_t";
    // the two go together.
    const bool several = meta.parts.size() > 1;
    if (several) {
        json parts = json::array();
        for (const auto& part : meta.parts) {
            parts.push_back(
                json{{"path", part.path}, {"offset", part.offset}, {"duration", part.duration}});
        }
        m["parts"] = std::move(parts);
    }
    if (!meta.recording.empty()) {
        json files = json::array();
        for (const auto& f : meta.recording) {
            // The size as text: JSON readers differ on the largest whole numbers.
            files.push_back(json{{"name", f.name},
                                 {"duration", f.duration},
                                 {"size", std::to_string(f.size)},
                                 {"sample_hash", f.sample_hash}});
        }
        m["recording"] = std::move(files);
    }
    root["meta"] = std::move(m);

    json ev = json::array();
    // Events and goals are written in the order given; sorting by time is done by the reader.
    for (const auto& e : events) {
        json o = json::object();
        o["t"] = e.t;
        o["type"] = e.type;
        o["payload"] = payload_json(e.payload);
        ev.push_back(std::move(o));
    }
    root["events"] = std::move(ev);

    json gl = json::array();
    for (const auto& g : goals) {
        json o = json::object();
        o["t"] = g.t;
        // Written only when set: a file without them stays as runs always wrote it.
        if (g.pre) {
            o["pre"] = *g.pre;
        }
        if (g.post) {
            o["post"] = *g.post;
        }
        o["side"] = g.side;
        o["team"] = g.team;
        o["match"] = g.match;
        // A score is an array of two numbers, for instance [2, 1], which is the form the reader
        // insists on.
        o["before"] = json::array({g.before.first, g.before.second});
        o["after"] = json::array({g.after.first, g.after.second});
        // Written for a goal that is not cut; a goal without the key had the flag set.
        if (!g.cut) {
            o["cut"] = false;
        }
        if (several) {
            // k indexes meta.parts and t is the time within that file, while "t" above remains the
            // time in the whole session.
            const auto [k, t] = model::locate_in_session(meta.parts, g.t);
            o["file"] = meta.parts[k].path;
            o["file_t"] = t;
        }
        gl.push_back(std::move(o));
    }
    root["goals"] = std::move(gl);

    // Non-ASCII stays as it is; a path with broken UTF-8 must not end the job.
    return root.dump(2, ' ', false, json::error_handler_t::replace);
}

fs::path write_events_json(const fs::path& run_dir, const EventsMeta& meta,
                           const std::vector<model::Event>& events,
                           const std::vector<model::GoalEvent>& goals) {
    std::string text = events_json_text(meta, events, goals);
#ifdef _WIN32
    std::string crlf;
    // Room for one line break per 16 bytes, so 1600 bytes reserve 1700. More breaks than that
    // merely make the string grow.
    crlf.reserve(text.size() + text.size() / 16);
    // Each line feed here belongs to the layout: JSON escapes those inside strings as \n, so no
    // value is altered.
    for (char c : text) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    text = std::move(crlf);
#endif
    const fs::path target = run_dir / EVENTS_FILE_NAME;
    tools::write_file_atomically(target, text);
    return target;
}

} // namespace velmora::pipeline
