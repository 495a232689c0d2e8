#include "core/tools/ffmpeg_runner.h"

#include "core/model/error.h"
#include "core/model/events.h"
#include "core/model/hud_rect.h"
#include "core/model/progress_split.h"
#include "core/model/text.h"
#include "core/model/utf8_path.h"
#include "core/tools/media_input.h"
#include "core/tools/path_arg.h"
#include "core/tools/process.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>

namespace velmora::tools {

namespace fs = std::filesystem;

namespace {

bool starts_with(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

constexpr const char* DEFAULT_MESSAGE = "ffmpeg\u2026";
constexpr std::size_t MAX_MESSAGE_CHARS = 200;

// Not the export's encoding, on purpose: lossless, so the analyser sees exactly the cropped
// frames, and the fastest preset costs a fraction of a lossy encode of the same frames (the
// file is larger, but only temporary).
constexpr std::array<const char*, 6> HUD_CROP_VIDEO_ENCODE = {"-c:v",      "libx264", "-preset",
                                                              "ultrafast", "-qp",     "0"};

// Length in characters, not bytes: a UTF-8 continuation byte does not start a character.
std::size_t char_count(const std::string& s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return !model::utf8_continuation(c); }));
}

} // namespace

ProgressParser::ProgressParser(std::optional<double> duration_s, ProgressMessageFn on_progress)
    : duration_s_(duration_s), on_progress_(std::move(on_progress)) {}

void ProgressParser::feed(const std::string& raw_line) {
    const std::string line = model::trim(raw_line);
    if (line.empty()) {
        return;
    }
    if (starts_with(line, "out_time_ms=") && duration_s_ && *duration_s_ > 0) {
        const auto eq = line.find('=');
        const char* first = line.data() + eq + 1;
        const char* last = line.data() + line.size();
        long long us = 0;
        const auto [ptr, ec] = std::from_chars(first, last, us);
        if (ec != std::errc() || ptr != last) {
            return; // "N/A" until ffmpeg knows an output time
        }
        // Despite its key, out_time_ms counts microseconds: 30000000 against a duration of 120 s
        // gives 30 / 120 = 0.25. The clamp holds the fraction at 1.0 when the output runs longer
        // than the stated duration.
        const double frac = std::clamp((us / 1000000.0) / *duration_s_, 0.0, 1.0);
        // Holds back rises of less than a hundredth: after 0.25, 0.255 is dropped and 0.27 passes.
        // As last_fraction_ starts at -1.0, the first time is reported even when it is 0.0.
        if (frac - last_fraction_ >= 0.01) {
            last_fraction_ = frac;
            if (on_progress_) {
                on_progress_(frac, last_message_.empty() ? DEFAULT_MESSAGE : last_message_);
            }
        }
        return;
    }
    // This key only closes a progress block, so it must not replace the last message.
    if (starts_with(line, "progress=")) {
        return;
    }
    // A line of 200 characters or more is dropped whole, not cut. Until a fraction is known the
    // message goes out with 0.0, never with the -1.0 start value.
    if (char_count(line) < MAX_MESSAGE_CHARS) {
        last_message_ = line;
        if (on_progress_) {
            on_progress_(last_fraction_ < 0.0 ? 0.0 : last_fraction_, line);
        }
    }
}

bool is_progress_key_line(const std::string& line) {
    const auto eq = line.find('=');
    if (eq == 0 || eq == std::string::npos) {
        return false;
    }
    // Digits are allowed for keys such as stream_0_0_q. A space or capital before the first '='
    // marks a log line, so callers trim first: a leading blank would make a key line look like
    // log.
    return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(eq), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

std::vector<std::string> ffmpeg_progress_argv(const fs::path& ffmpeg,
                                              const std::vector<std::string>& args) {
    std::vector<std::string> argv{to_utf8(ffmpeg), "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Progress blocks go to standard output, and -nostats turns off the usual status line, which
    // would otherwise mix with the log.
    argv.insert(argv.end(), {"-progress", "pipe:1", "-nostats"});
    return argv;
}

int run_ffmpeg_with_progress(const fs::path& ffmpeg, const std::vector<std::string>& args,
                             std::optional<double> duration_s, const ProgressMessageFn& on_progress,
                             std::string* reason, const ChildLimits& limits,
                             const LogFn& on_log_line) {
    ProcessConfig cfg;
    cfg.in = StdinMode::Null;
    // ffmpeg logs to standard error; merged, one loop reads both streams and neither pipe can fill
    // up unread.
    cfg.err = StderrMode::MergeIntoStdout;
    cfg.limits = limits;
    // Its destructor kills and reaps the child if a callback throws.
    Process child(ffmpeg_progress_argv(ffmpeg, args), cfg);
    ProgressParser parser(duration_s, on_progress);
    OutputTail log_tail;
    std::string line;
    while (child.read_line(line)) {
        parser.feed(line);
        if ((reason != nullptr || on_log_line) && !is_progress_key_line(model::trim(line))) {
            if (reason != nullptr) {
                log_tail.add(line);
            }
            if (on_log_line) {
                on_log_line(line);
            }
        }
    }
    // Waits only after the output has been read to its end, since a child blocked on a full pipe
    // would not exit.
    const int code = child.wait();
    if (reason != nullptr) {
        *reason = log_tail.text();
    }
    return code;
}

void run_ffmpeg_checked(const std::vector<std::string>& argv, double out_seconds,
                        const ProgressFn& on_fraction, const LogFn& on_log_line,
                        const ChildLimits& limits) {
    if (argv.size() < 2 || argv[1] != "-y") {
        throw std::logic_error("run_ffmpeg_checked: program path and -y come first");
    }
    const fs::path ffmpeg = from_utf8(argv[0]);
    // The first two entries are taken off because the command line is built again with them:
    // {ffmpeg, -y, -i, a} passes on {-i, a}.
    const std::vector<std::string> args(argv.begin() + 2, argv.end());
    double last = 0.0; // a step begins at 0 without being told
    std::string reason;
    const int code = run_ffmpeg_with_progress(
        ffmpeg, args, out_seconds > 0.0 ? std::optional<double>(out_seconds) : std::nullopt,
        [&](double frac, const std::string&) {
            // Log lines come with the fraction unchanged; only a rise is progress.
            if (frac > last) {
                last = frac;
                if (on_fraction) {
                    on_fraction(frac);
                }
            }
        },
        &reason, limits, on_log_line);
    if (code != 0) {
        throw ProcessError(command_line_text(ffmpeg_progress_argv(ffmpeg, args)), code, reason);
    }
}

void run_ffmpeg_to_end(const std::vector<std::string>& argv, double out_seconds,
                       const ProgressFn& on_fraction) {
    model::ProgressSplit done(on_fraction, {1.0});
    run_ffmpeg_checked(argv, out_seconds, done.step(0));
    // The parser holds back small rises, so the last report can stop short of the end, at 0.995
    // for example. A failed run throws above and does not get here.
    done.report(0, 1.0);
}

std::string detail::hud_crop_filter(int analysis_fps, int scale, int recording_height) {
    // For the reference rectangle the size is relative, iw*3:ih*3 at scale 3. For another it is
    // fixed at 420 * 3 by 160 * 3, so 1260:480, and both give the same frame size.
    const auto r = model::hud_source_rect(recording_height);
    // fps before scale: the same frames, but only the kept ones are enlarged. Whatever the
    // recording's size, the analyser sees the frame of a 1080p recording.
    const std::string size = r == model::HUD_CROP_ABS_1080P
                                 ? "iw*" + std::to_string(scale) + ":ih*" + std::to_string(scale)
                                 : std::to_string(model::HUD_CROP_ABS_1080P.w * scale) + ":" +
                                       std::to_string(model::HUD_CROP_ABS_1080P.h * scale);
    // crop takes width, height, x and y in this order. It comes first so that the later filters
    // work on the corner alone.
    return "crop=" + std::to_string(r.w) + ":" + std::to_string(r.h) + ":" + std::to_string(r.x) +
           ":" + std::to_string(r.y) + ",fps=" + std::to_string(analysis_fps) + ",scale=" + size +
           ",format=gray";
}

std::vector<std::string> hud_crop_pipe_argv(const fs::path& ffmpeg, const fs::path& input,
                                            const HudCropPass& pass) {
    // The filters' frames are small: threads to share each of them out cost more than they
    // save (1080p30 and 1080p60 sessions: 0.5 to 0.7 plain decodes more with ffmpeg's default
    // on 15 cores), and the frames are the same byte for byte.
    std::vector<std::string> a{to_utf8(ffmpeg), "-y", "-nostats", "-filter_threads", "1"};
    if (pass.hwaccel) {
        a.insert(a.end(), {"-hwaccel", "auto"});
    }
    if (!pass.loop_filter) {
        a.insert(a.end(), {"-skip_loop_filter", "all"});
    }
    if (pass.fast && pass.recording_fps > 0.0 && pass.analysis_fps * 2.0 <= pass.recording_fps) {
        // ffmpeg's name for the frames that no other frame refers to.
        a.insert(a.end(), {"-skip_frame", "noref"});
    }
    const auto in = pass.from_stdin ? std::vector<std::string>{"-i", "pipe:0"} : input_args(input);
    a.insert(a.end(), in.begin(), in.end());
    const std::string filter =
        detail::hud_crop_filter(pass.analysis_fps, pass.scale, pass.recording_height);
    a.insert(a.end(), {"-vf", filter, "-an", "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"});
    if (pass.keep_crop) {
        // A second output of the same decode.
        a.insert(a.end(), {"-vf", filter, "-an"});
        a.insert(a.end(), HUD_CROP_VIDEO_ENCODE.begin(), HUD_CROP_VIDEO_ENCODE.end());
        a.push_back(path_arg(*pass.keep_crop));
    }
    return a;
}

namespace {

// One frame at `t` through `filter`, as PNG bytes.
std::optional<std::string> snapshot_png(const fs::path& ffmpeg, const fs::path& input_video,
                                        double t, const std::string& filter) {
    // Where a seek lands on any frame, it goes a little earlier and decodes up to the moment.
    const double at = std::max(0.0, t);
    // The -ss before the input jumps, the one after it decodes and discards. With a lead of 2 s, t
    // = 10 gives 8.000 and 2.000, and t = 1 gives 0.000 and 1.000; without a lead the second is
    // left out.
    const double seek = std::max(0.0, at - seek_lead_s(input_video));
    std::vector<std::string> argv{to_utf8(ffmpeg), "-v", "error", "-ss", model::dec(seek, 3)};
    const auto input = input_args(input_video);
    argv.insert(argv.end(), input.begin(), input.end());
    if (seek < at) {
        argv.insert(argv.end(), {"-ss", model::dec(at - seek, 3)});
    }
    argv.insert(argv.end(),
                {"-frames:v", "1", "-vf", filter, "-f", "image2pipe", "-c:v", "png", "-"});
    const auto out = run_capture(argv);
    // A seek past the end can exit with 0 and write nothing, so empty output also counts as no
    // picture.
    if (!out || out->exit_code != 0 || out->output.empty()) {
        return std::nullopt;
    }
    return out->output;
}

} // namespace

std::optional<std::string> hud_snapshot_png(const fs::path& ffmpeg, const fs::path& input_video,
                                            double t, int width) {
    // Without a probe for the recording's height: the frame brought to the reference height
    // (a 1080p frame passes unchanged) shows the corner where the 1080p rectangle lies.
    const auto& r = model::HUD_CROP_ABS_1080P;
    return snapshot_png(ffmpeg, input_video, t,
                        "scale=-2:" + std::to_string(model::HUD_REFERENCE_HEIGHT) +
                            ",crop=" + std::to_string(r.w) + ":" + std::to_string(r.h) + ":" +
                            std::to_string(r.x) + ":" + std::to_string(r.y) +
                            ",scale=" + std::to_string(width) + ":-2");
}

std::optional<std::string> frame_png(const fs::path& ffmpeg, const fs::path& input_video, double t,
                                     int width) {
    // -2 lets ffmpeg choose the height that keeps the aspect ratio, as an even number: 1920x1080
    // at width 640 gives 360.
    return snapshot_png(ffmpeg, input_video, t, "scale=" + std::to_string(width) + ":-2");
}

} // namespace velmora::tools
