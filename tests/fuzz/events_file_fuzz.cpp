// The events file given with --events, or edited by hand: any text either reads or fails with
// velmora::Error, and what it reads comes back the same through the writer.
#include "core/model/error.h"
#include "core/pipeline/events_file.h"
#include "core/pipeline/events_reader.h"
#include "fuzz_check.h"

#include <algorithm>
#include <cmath>

using namespace velmora;
using velmora::fuzz::check;

namespace {

bool side_ok(const std::string& s) {
    return s == model::SIDE_TOP || s == model::SIDE_BOTTOM;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::text_of(data, size);
    pipeline::EventsFile read;
    try {
        read = pipeline::parse_events_file(text, "events.json");
    } catch (const Error&) {
        return 0; // anything else escapes and is a finding
    }
    for (const auto& g : read.goals) {
        check(std::isfinite(g.t) && g.t >= 0.0, "a goal's time is a time");
        check(g.team == model::TEAM_MY || g.team == model::TEAM_OPP, "a goal's team is known");
        check(side_ok(g.side), "a goal's side is a row of the score display");
        check(g.match >= 1, "a goal's match counts from 1");
        for (const auto& trim : {g.pre, g.post}) {
            check(!trim || (std::isfinite(*trim) && *trim >= 0.0), "a goal's trim is seconds");
        }
    }
    const auto by_time = [](const auto& a, const auto& b) { return a.t < b.t; };
    check(std::is_sorted(read.goals.begin(), read.goals.end(), by_time), "goals sorted");
    check(std::is_sorted(read.events.begin(), read.events.end(), by_time), "events sorted");

    // The review and the stored analyses write what was read; it must read back unchanged.
    pipeline::EventsFile again;
    try {
        again = pipeline::parse_events_file(
            pipeline::events_json_text(read.meta, read.events, read.goals), "again.json");
    } catch (const Error& e) {
        check(false, e.what());
    }
    check(again.goals == read.goals, "goals come back through the writer");
    check(again.events == read.events, "events come back through the writer");
    check(again.meta.my_pos == read.meta.my_pos, "my_pos comes back through the writer");
    return 0;
}
