// The lines ffmpeg writes while it encodes: its -progress blocks ("out_time_ms=", "progress=")
// mixed with its log, and the tails of its output that error messages quote. The first line is
// the length of the output in seconds ("-" for unknown), the rest is ffmpeg's output.
#include "core/model/text.h"
#include "core/tools/ffmpeg_runner.h"
#include "core/tools/process.h"
#include "fuzz_check.h"

#include <algorithm>
#include <charconv>
#include <optional>

using namespace velmora;
using velmora::fuzz::check;
using velmora::fuzz::read_lines;

namespace {

// What a note of cut bytes or dropped lines may add to a bounded text.
constexpr std::size_t NOTE_BYTES = 48;

std::optional<double> duration_of(const std::string& line) {
    double d = 0.0;
    const auto r = std::from_chars(line.data(), line.data() + line.size(), d);
    return r.ec == std::errc() ? std::optional<double>(d) : std::nullopt;
}

std::size_t char_count(const std::string& s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return !model::utf8_continuation(c); }));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::text_of(data, size);
    std::vector<std::string> lines = read_lines(text);
    if (lines.empty()) {
        return 0;
    }
    const auto duration = duration_of(lines.front());
    lines.erase(lines.begin());

    double last = 0.0;
    tools::ProgressParser parser(duration, [&](double frac, const std::string& message) {
        check(frac >= 0.0 && frac <= 1.0, "a fraction is between 0 and 1");
        check(frac >= last, "progress never goes back");
        last = frac;
        check(!message.empty() && char_count(message) <= 200, "a message fits a status line");
    });
    tools::OutputTail tail;
    tools::OutputTail short_tail(2, 20);
    for (const auto& line : lines) {
        parser.feed(line);
        if (!tools::is_progress_key_line(model::trim(line))) {
            tail.add(line);
            short_tail.add(line);
        }
    }
    check(parser.last_fraction() <= 1.0, "the last fraction is at most 1");

    const bool utf8 = fuzz::valid_utf8(text);
    for (const auto& [t, max_lines] : {std::pair{&tail, 12}, std::pair{&short_tail, 2}}) {
        const std::string kept = t->text();
        check(!utf8 || fuzz::valid_utf8(kept), "a tail never cuts a character");
        // The kept lines, and a note of the dropped ones before them.
        check(std::count(kept.begin(), kept.end(), '\n') <= max_lines,
              "a tail keeps its number of lines");
    }
    for (const auto& line : read_lines(short_tail.text())) {
        check(line.size() <= 20 + NOTE_BYTES, "a tail's line is cut to its length");
    }

    for (const std::size_t max : {std::size_t{0}, std::size_t{1}, std::size_t{5}, size / 2}) {
        const std::string end = tools::text_tail(text, max, size % 3);
        check(end.size() <= max + NOTE_BYTES, "a text's tail keeps to its size");
        check(!utf8 || fuzz::valid_utf8(end), "a text's tail never cuts a character");
        const std::string middle = model::cut_middle(text, max);
        check(size <= max ? middle == text : middle.size() <= max + NOTE_BYTES,
              "a cut text keeps to its size");
        check(!utf8 || fuzz::valid_utf8(middle), "a cut text never cuts a character");
    }
    return 0;
}
