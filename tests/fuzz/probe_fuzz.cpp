// What ffprobe prints, read by each of its parsers: a duration line, the streams' JSON and the
// first video stream's JSON. A reply that does not fit throws a standard exception, which the
// probes answer empty for; anything else, and values out of their range, are findings.
#include "core/tools/probe.h"
#include "fuzz_check.h"

#include <cmath>
#include <exception>

using namespace velmora;
using velmora::fuzz::check;
namespace detail = velmora::tools::detail;

namespace {

bool seconds_ok(const std::optional<double>& s) {
    return !s || (std::isfinite(*s) && *s >= 0.0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::text_of(data, size);

    const std::string clean = detail::drop_invalid_utf8(text);
    check(clean.size() <= text.size(), "dropping bytes never adds any");
    check(fuzz::valid_utf8(clean), "what is left is UTF-8");
    check(detail::drop_invalid_utf8(clean) == clean, "valid text stays as it is");
    if (fuzz::valid_utf8(text)) {
        check(clean == text, "valid text loses nothing");
    }

    (void)detail::parse_duration(text);
    (void)tools::parse_frame_rate(text);

    try {
        const auto streams = detail::parse_audio_streams(text);
        for (std::size_t i = 0; i < streams.size(); ++i) {
            check(streams[i].index == static_cast<int>(i), "audio streams counted from 0");
        }
    } catch (const std::exception&) {
    }
    try {
        const auto v = detail::parse_video_props(text);
        check(v.known || (v.w == 0 && v.h == 0 && v.fps == 0.0), "unknown reads 0");
        check(seconds_ok(v.start_s) && seconds_ok(v.duration_s) && seconds_ok(v.file_start_s),
              "times are times");
    } catch (const std::exception&) {
    }
    return 0;
}
