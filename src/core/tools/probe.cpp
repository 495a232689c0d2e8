/*
 * Runs ffprobe as a child process and turns its text or JSON replies into durations, packet
 * counts, stream lists and video properties; ffmpeg is run just for its version line. A query
 * builds its arguments, runs them through stdout_of or a run_capture call, and hands the output to
 * a parser that knows nothing of processes. The variants differ in how failure shows: best-effort
 * ones answer empty, those ending in _checked let more errors through, and ffprobe_stream_duration
 * throws when it has no number. Callers choose by whether an empty answer may hide a failed probe.
 */
#include "core/tools/probe.h"
#include "core/model/utf8_path.h"

#include "core/model/error.h"
#include "core/model/messages.h"
#include "core/model/text.h"
#include "core/tools/cancel.h"
#include "core/tools/media_input.h"
#include "core/tools/path_arg.h"
#include "core/tools/process.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace velmora::tools {

using json = nlohmann::json;

namespace {

// Reads the whole text as one number or answers none: "12.5" gives 12.5, while "N/A" and "12.5s"
// give none because the conversion has to reach the end of the text.
std::optional<double> to_double(const std::string& text) {
    const std::string t = model::trim(text);
    if (t.empty()) {
        return std::nullopt;
    }
    // from_chars ignores the locale: under a German desktop strtod stops at the point.
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // from_chars accepts a leading minus but no plus, so the plus is stepped over first.
    if (*first == '+') {
        ++first;
    }
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(first, last, v);
    // "inf" and "nan" convert as well, so a result need not be finite; parse_video_props tests for
    // that itself.
    if (ec != std::errc() || ptr != last) {
        return std::nullopt;
    }
    return v;
}

// A JSON value as a whole number: numbers are truncated, numeric texts read, missing is 0;
// anything else, or beyond an int, does not convert and throws.
int as_int(const json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
        return 0;
    }
    if (it->is_number()) {
        // Beyond an int it is no count or size, and the conversion would be undefined.
        const double v = it->get<double>();
        // The bounds lie one beyond the int range and are exclusive, so 2147483647.9 still
        // truncates to the largest int while 2147483648 throws. Because the test is negated, a NaN
        // would be refused too.
        if (!(v > std::numeric_limits<int>::min() - 1.0 &&
              v < std::numeric_limits<int>::max() + 1.0)) {
            throw std::out_of_range(key);
        }
        return static_cast<int>(v);
    }
    if (it->is_string()) {
        const std::string s = model::trim(it->get<std::string>());
        std::size_t used = 0;
        // stoi throws by itself on text without a leading number or beyond an int. Trailing text
        // shows in the count: "48k" converts to 48 with 2 of 3 characters used, and is refused.
        const int v = std::stoi(s, &used);
        if (used != s.size()) {
            throw std::invalid_argument(key);
        }
        return v;
    }
    throw std::invalid_argument(key);
}

std::string as_text(const json& v) {
    if (v.is_string()) {
        return v.get<std::string>();
    }
    // Other kinds give their JSON text, so a title stored as the number 5 reads as "5" instead of
    // throwing.
    return v.dump();
}

std::string non_empty_text(const json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
        return {};
    }
    return as_text(*it);
}

json parse_object(const std::string& text) {
    const std::string clean = detail::drop_invalid_utf8(text);
    // A blank reply counts as an empty object and so leads to an empty result, not a parse error.
    // Invalid bytes have to go first, since the JSON parser rejects text that is not UTF-8.
    json root = json::parse(model::trim(clean).empty() ? std::string("{}") : clean);
    if (!root.is_object()) {
        throw std::invalid_argument("not an object");
    }
    return root;
}

std::optional<std::string> stdout_of(const std::vector<std::string>& args,
                                     const ChildLimits& limits) {
    auto r = run_capture(args, StderrMode::Null, limits);
    // No result and a nonzero exit code both answer none; callers of stdout_of cannot tell them
    // apart.
    if (!r || r->exit_code != 0) {
        return std::nullopt;
    }
    return std::move(r->output);
}

void append_input(std::vector<std::string>& args, const Path& video) {
    const auto input = probe_input_args(video);
    args.insert(args.end(), input.begin(), input.end());
}

} // namespace

// The output format leaves out key names and section wrappers, because parse_duration accepts
// nothing but the bare number.
std::vector<std::string> detail::duration_args(const Path& ffprobe, const Path& video) {
    std::vector<std::string> a{to_utf8(ffprobe),
                               "-v",
                               "error",
                               "-show_entries",
                               "format=duration",
                               "-of",
                               "default=nokey=1:noprint_wrappers=1"};
    append_input(a, video);
    return a;
}

// Asks for the streams of every type; parse_audio_streams picks the audio ones and so still sees
// each one's index within the file.
std::vector<std::string> detail::audio_streams_args(const Path& ffprobe, const Path& video) {
    std::vector<std::string> a{to_utf8(ffprobe), "-v",   "error",
                               "-print_format",  "json", "-show_streams"};
    append_input(a, video);
    return a;
}

std::vector<std::string> detail::video_props_args(const Path& ffprobe, const Path& video) {
    // The last two literals join into one argument. The colon separates the stream fields from the
    // format section, whose start_time becomes file_start_s.
    std::vector<std::string> a{
        to_utf8(ffprobe),
        "-v",
        "error",
        "-select_streams",
        "v:0",
        "-print_format",
        "json",
        "-show_entries",
        "stream=codec_name,width,height,avg_frame_rate,r_frame_rate,start_time,duration:"
        "format=start_time"};
    append_input(a, video);
    return a;
}

// Makes control characters visible so that quoted output cannot disturb a message: byte 0x1b
// becomes the four characters \x1b. Other multi-byte characters are copied unchanged, which relies
// on the input being valid UTF-8; checked_reply runs drop_invalid_utf8 first.
std::string detail::printable(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    const auto escape = [&out](unsigned char c) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7f) {
            escape(c);
        } else if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xa0) {
            escape(c); // U+0080 to U+009F: the C1 controls
            // Consumes the second byte here, so U+0085 (bytes c2 85) comes out as \xc2\x85 and is
            // not looked at again.
            escape(static_cast<unsigned char>(s[++i]));
        } else {
            out += s[i];
        }
    }
    return out;
}

// Copies well-formed UTF-8 sequences and drops whatever does not decode, one byte at a time: "a",
// 0xFF, "b" becomes "ab".
std::string detail::drop_invalid_utf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        std::size_t len = 0;
        // The lead byte sets the length. Stray continuation bytes, C0 and C1 (which could only
        // start overlong forms) and F5 upwards keep length 0 and are dropped.
        if (c < 0x80) {
            len = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
        }
        // The length is checked before any continuation byte is read, so a sequence cut off at the
        // end of the text is not read past it.
        bool ok = len > 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            ok = (p[i + k] & 0xC0) == 0x80;
        }
        if (ok && len == 3) {
            const unsigned char c1 = p[i + 1];
            // After E0 a second byte below A0 would be an overlong form; after ED one from A0
            // upwards would be a UTF-16 surrogate.
            ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
        } else if (ok && len == 4) {
            const unsigned char c1 = p[i + 1];
            // After F0 a second byte below 90 would be overlong; after F4 one from 90 upwards
            // would lie beyond U+10FFFF.
            ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
        }
        if (ok) {
            out.append(s, i, len);
            i += len;
        } else {
            // Moving on by one byte and not by the expected length keeps what follows: E2 then "A"
            // loses only the E2.
            ++i; // drop the undecodable byte
        }
    }
    return out;
}

std::optional<double> detail::parse_duration(const std::string& output) {
    return to_double(output);
}

std::vector<AudioStreamInfo> detail::parse_audio_streams(const std::string& json_text) {
    const json root = parse_object(json_text);
    std::vector<AudioStreamInfo> out;
    const auto streams = root.find("streams");
    if (streams == root.end() || streams->is_null()) {
        return out;
    }
    int counter = 0;
    for (const auto& s : *streams) {
        const auto type = s.find("codec_type");
        if (type == s.end() || !type->is_string() || type->get<std::string>() != "audio") {
            continue;
        }
        AudioStreamInfo info;
        // index counts audio streams alone, src_index is the position among all streams: with
        // video at 0 and audio at 1 and 2, the audio entries get index 0 and 1 but src_index 1 and
        // 2.
        info.index = counter++;
        info.src_index = as_int(s, "index");
        info.codec = non_empty_text(s, "codec_name");
        info.channels = as_int(s, "channels");
        const auto tags = s.find("tags");
        if (tags != s.end() && tags->is_object()) {
            info.title = non_empty_text(*tags, "title");
            if (info.title.empty()) {
                info.title = non_empty_text(*tags, "handler_name");
            }
        }
        out.push_back(std::move(info));
    }
    return out;
}

double parse_frame_rate(const std::string& rate) {
    const auto slash = rate.find('/');
    // Exactly one slash is required: "30000/1001" gives about 29.97, while "25" or "1/2/3" gives
    // 0.0.
    if (slash == std::string::npos || rate.find('/', slash + 1) != std::string::npos) {
        return 0.0;
    }
    const auto num = to_double(rate.substr(0, slash));
    const auto den = to_double(rate.substr(slash + 1));
    if (!num || !den) {
        return 0.0;
    }
    // A zero denominator, as in "0/0", gives 0.0 like an unreadable rate, so 0.0 means that no
    // rate is known.
    return *den == 0.0 ? 0.0 : *num / *den;
}

VideoProps detail::parse_video_props(const std::string& json_text) {
    const json root = parse_object(json_text);
    const auto streams = root.find("streams");
    if (streams == root.end() || !streams->is_array() || streams->empty()) {
        return {};
    }
    const json& s = (*streams)[0];
    VideoProps v;
    v.w = as_int(s, "width");
    v.h = as_int(s, "height");
    std::string rate = non_empty_text(s, "avg_frame_rate");
    // The fallback covers a missing or empty average only; a "0/0" is kept and gives an fps of
    // 0.0. base_fps is read from r_frame_rate in either case.
    if (rate.empty()) {
        rate = non_empty_text(s, "r_frame_rate");
    }
    if (rate.empty()) {
        rate = "0/1";
    }
    v.fps = parse_frame_rate(rate);
    v.base_fps = parse_frame_rate(non_empty_text(s, "r_frame_rate"));
    v.codec = non_empty_text(s, "codec_name");
    // "N/A" where the container does not say (a Matroska stream's duration).
    const auto seconds = [](const json& obj, const char* key) {
        // A missing key becomes empty text and so none. Negative and non-finite values are dropped
        // as well, leaving a caller either none or a usable number of seconds.
        const auto value = to_double(non_empty_text(obj, key));
        return value && std::isfinite(*value) && *value >= 0.0 ? value : std::nullopt;
    };
    v.start_s = seconds(s, "start_time");
    v.duration_s = seconds(s, "duration");
    if (const auto format = root.find("format"); format != root.end() && format->is_object()) {
        v.file_start_s = seconds(*format, "start_time");
    }
    // Set last, after every conversion that may throw, so it marks properties read from a real
    // stream and not the defaults returned when there is none.
    v.known = true;
    return v;
}

std::optional<long long> ffprobe_readable_video_packets(const Path& ffprobe, const Path& video,
                                                        const ChildLimits& limits) {
    // Counting makes ffprobe read through the whole video stream, so the time needed grows with
    // the recording and the limits have to allow for that.
    std::vector<std::string> args{to_utf8(ffprobe),
                                  "-v",
                                  "error",
                                  "-select_streams",
                                  "v:0",
                                  "-count_packets",
                                  "-show_entries",
                                  "stream=nb_read_packets",
                                  "-of",
                                  "default=nokey=1:noprint_wrappers=1"};
    append_input(args, video);
    try {
        const auto out = stdout_of(args, limits);
        if (!out) {
            return std::nullopt;
        }
        const std::string text = model::trim(*out);
        long long n = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        // The whole text must be one non-negative integer; "N/A" or several lines answer none.
        if (ec != std::errc() || ptr != text.data() + text.size() || n < 0) {
            return std::nullopt;
        }
        return n;
    } catch (const ProcessTimeout&) {
        return std::nullopt;
    }
}

// The best-effort probes below also answer empty for a probe stopped by its watchdog: the
// window asks them on its own thread, and a job then fails at its next step with the reason.

std::optional<double> ffprobe_duration_checked(const Path& ffprobe, const Path& video,
                                               const ChildLimits& limits) {
    const auto r =
        run_capture(detail::duration_args(ffprobe, video), StderrMode::MergeIntoStdout, limits);
    // Stderr is merged into the output, so a run that exits 0 but prints a message beside the
    // number also answers none. A ProcessTimeout is not caught here and reaches the caller.
    if (!r || r->exit_code != 0) {
        return std::nullopt;
    }
    return detail::parse_duration(r->output);
}

std::string ffmpeg_version(const Path& ffmpeg) {
    try {
        const auto r = run_capture({path_arg(ffmpeg), "-hide_banner", "-version"}, StderrMode::Null,
                                   PROBE_LIMITS);
        if (!r || r->exit_code != 0) {
            return {};
        }
        std::string line = r->output.substr(0, r->output.find_first_of("\r\n"));
        line = line.substr(0, line.find(" Copyright"));
        return model::trim(line.substr(0, 200));
    } catch (const std::exception&) {
        return {}; // a key without the version only matches another one without
    }
}

std::optional<double> ffprobe_duration_seconds(const Path& ffprobe, const Path& video,
                                               const ChildLimits& limits) {
    // Only the timeout becomes an empty answer; any other exception passes on to the caller.
    try {
        return ffprobe_duration_checked(ffprobe, video, limits);
    } catch (const ProcessTimeout&) {
        return std::nullopt;
    }
}

double ffprobe_stream_duration(const Path& ffprobe, const Path& path, const ChildLimits& limits) {
    const auto args = detail::duration_args(ffprobe, path);
    const auto r = run_capture_checked(args, StderrMode::MergeIntoStdout, limits);
    // The tail, not the head: the end of a failed run's output says why it failed.
    const std::string out =
        text_tail(model::trim(r.tail), MESSAGE_TAIL_BYTES, r.total_bytes() - r.tail.size());
    // Tested before the number is read, so a failed run is reported with its command and exit code
    // even if it printed something numeric.
    if (r.exit_code != 0) {
        throw ProcessError(command_line_text(args), r.exit_code, out);
    }
    // Output with bytes cut out is not parsed, since what remains could read as a different
    // number.
    const auto d = r.cut_bytes == 0 ? detail::parse_duration(r.output) : std::nullopt;
    if (!d) {
        throw Error(model::message(model::Msg::duration_unreadable, {to_utf8(path), out}));
    }
    return *d;
}

std::vector<AudioStreamInfo> ffprobe_list_audio_streams(const Path& ffprobe, const Path& video,
                                                        const ChildLimits& limits) {
    try {
        const auto out = stdout_of(detail::audio_streams_args(ffprobe, video), limits);
        return out ? detail::parse_audio_streams(*out) : std::vector<AudioStreamInfo>{};
    } catch (const Cancelled&) {
        // Caught ahead of the general handler so that a cancel reaches the caller and does not
        // look like a file without audio.
        throw;
    } catch (const std::exception&) {
        return {}; // best effort: never a partial list
    }
}

VideoProps ffprobe_video_props(const Path& ffprobe, const Path& video, const ChildLimits& limits) {
    try {
        const auto out = stdout_of(detail::video_props_args(ffprobe, video), limits);
        return out ? detail::parse_video_props(*out) : VideoProps{};
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        // A reply that does not parse gives default properties here; ffprobe_video_props_checked
        // reports it as an Error.
        return {};
    }
}

namespace {

// The parsed reply of a probe that exited 0; a reply that does not parse is ffprobe's fault.
template <class Parse>
auto checked_reply(const Path& ffprobe, const std::vector<std::string>& args,
                   const ChildLimits& limits, Parse parse) -> decltype(parse(std::string())) {
    // Run outside the try block, so what the process call throws keeps its own type and only a
    // parser failure becomes probe_reply_unreadable.
    const auto out = stdout_of(args, limits);
    if (!out) {
        // A probe that failed to run or exited nonzero gives an empty result even in the checked
        // variants; they throw for a reply that cannot be read.
        return {};
    }
    try {
        return parse(*out);
    } catch (const std::exception&) {
        // Invalid bytes go before escaping, as printable expects, and the cut to 200 comes last so
        // that it also counts the characters the escapes add.
        const std::string reply =
            model::cut_middle(detail::printable(detail::drop_invalid_utf8(model::trim(*out))), 200);
        throw Error(model::message(model::Msg::probe_reply_unreadable, {to_utf8(ffprobe), reply}));
    }
}

} // namespace

VideoProps ffprobe_video_props_checked(const Path& ffprobe, const Path& video,
                                       const ChildLimits& limits) {
    return checked_reply(ffprobe, detail::video_props_args(ffprobe, video), limits,
                         [](const std::string& out) { return detail::parse_video_props(out); });
}

std::vector<AudioStreamInfo> ffprobe_list_audio_streams_checked(const Path& ffprobe,
                                                                const Path& video,
                                                                const ChildLimits& limits) {
    return checked_reply(ffprobe, detail::audio_streams_args(ffprobe, video), limits,
                         [](const std::string& out) { return detail::parse_audio_streams(out); });
}

bool ffprobe_has_audio(const Path& ffprobe, const Path& video, const ChildLimits& limits) {
    // False covers both a file without audio and a probe that failed; where that matters,
    // ffprobe_list_audio_streams_checked at least reports an unreadable reply.
    return !ffprobe_list_audio_streams(ffprobe, video, limits).empty();
}

} // namespace velmora::tools
