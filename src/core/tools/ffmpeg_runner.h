// Runs an ffmpeg encode while reading its machine-readable progress, and builds the command
// that decodes the grey HUD corner the analyser walks.
#pragma once

#include "core/model/callbacks.h"
#include "core/model/hud_rect.h"

#include "core/tools/process.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::tools {

using ProgressMessageFn = std::function<void(double, const std::string&)>;

// Turns the lines of ffmpeg's progress output into (fraction, message) reports.
class ProgressParser {
public:
    ProgressParser(std::optional<double> duration_s, ProgressMessageFn on_progress);
    void feed(const std::string& raw_line);
    double last_fraction() const { return last_fraction_; }

private:
    std::optional<double> duration_s_;
    ProgressMessageFn on_progress_;
    double last_fraction_ = -1.0;
    std::string last_message_;
};

// True for a "key=value" line of ffmpeg's progress blocks, as opposed to its log lines.
bool is_progress_key_line(const std::string& line);

// The command line that run_ffmpeg_with_progress starts: ffmpeg -y <args> -progress pipe:1
// -nostats.
std::vector<std::string> ffmpeg_progress_argv(const std::filesystem::path& ffmpeg,
                                              const std::vector<std::string>& args);

// Runs ffmpeg -y <args> -progress pipe:1 -nostats and returns its exit code. A callback
// that throws kills and reaps the child before the error goes on. When `reason` is given it
// receives the last lines of ffmpeg's log (progress blocks left out), which say why a failed
// run failed; `on_log_line` sees every line of that log. An encode that writes nothing for
// `limits.stall` is killed: ProcessTimeout.
int run_ffmpeg_with_progress(const std::filesystem::path& ffmpeg,
                             const std::vector<std::string>& args, std::optional<double> duration_s,
                             const ProgressMessageFn& on_progress, std::string* reason = nullptr,
                             const ChildLimits& limits = ENCODE_LIMITS,
                             const LogFn& on_log_line = {});

// Runs a whole ffmpeg command line as the exporters build it (program path and "-y" first)
// through run_ffmpeg_with_progress. `on_fraction` gets ffmpeg's output time against
// `out_seconds`, the length of what it writes (0: unknown, no fractions), only when it rises.
// A non-zero exit throws ProcessError naming the command as run, its exit status and ffmpeg's
// last log lines, as run_checked does.
void run_ffmpeg_checked(const std::vector<std::string>& argv, double out_seconds,
                        const ProgressFn& on_fraction = {}, const LogFn& on_log_line = {},
                        const ChildLimits& limits = ENCODE_LIMITS);

// The same for a step that reports its own end: `on_fraction` also gets 1.0 once the run has
// succeeded, when the length was unknown too.
void run_ffmpeg_to_end(const std::vector<std::string>& argv, double out_seconds,
                       const ProgressFn& on_fraction);

// The first line of a failed HUD crop's message; ffmpeg's reason follows on the next lines.
inline constexpr const char* HUD_CROP_FAILED = "ffmpeg HUD-Crop fehlgeschlagen.";

namespace detail {
// The corner of a recording `recording_height` pixels tall, always brought to the frame size
// of a 1080p recording's crop (420x160 times `scale`).
std::string hud_crop_filter(int analysis_fps, int scale,
                            int recording_height = model::HUD_REFERENCE_HEIGHT);
} // namespace detail

// How the score-display corner is decoded for the analyser in one pass.
struct HudCropPass {
    int analysis_fps = 12;
    int scale = 3;
    int recording_height = model::HUD_REFERENCE_HEIGHT;
    double recording_fps = 0.0; // 0: unknown
    // Decodes with the loop filter, which smooths block edges for the eye. Skipped, the
    // analysis found the same goals and phases at the same times on synthetic sessions encoded
    // as screen recorders do (bench/decode_compare: H.264 with B-frames at 30 and 60 fps, and
    // HEVC), for a tenth to a sixth less decoding.
    bool loop_filter = false;
    // Decodes faster still: also skips the frames no other frame refers to when the analysis
    // takes at most every second frame. The analysis then samples other frames: a goal may
    // move (on the same sessions: one by 0.8 s, phases by one analysis frame).
    bool fast = false;
    // Lets ffmpeg decode on a graphics card where it finds one (-hwaccel auto), on the
    // processor where it does not.
    bool hwaccel = false;
    // Also written as a lossless video here, for whoever inspects a kept run folder.
    std::optional<std::filesystem::path> keep_crop;
    // The recording comes on ffmpeg's standard input: one still being written, fed as it
    // grows.
    bool from_stdin = false;

    int frame_width() const { return model::HUD_CROP_ABS_1080P.w * scale; }
    int frame_height() const { return model::HUD_CROP_ABS_1080P.h * scale; }
};

// ffmpeg's command line (program path first) that decodes `input` and writes the corner as
// raw grey frames of frame_width() x frame_height() to its standard output, at the pass's
// frame rate: the crop video's frames, byte for byte, without the video.
std::vector<std::string> hud_crop_pipe_argv(const std::filesystem::path& ffmpeg,
                                            const std::filesystem::path& input,
                                            const HudCropPass& pass);

// One frame of the recording's HUD corner at `t` seconds as PNG bytes, `width` pixels wide: a
// thumbnail for a goal. No value when ffmpeg cannot give it.
std::optional<std::string> hud_snapshot_png(const std::filesystem::path& ffmpeg,
                                            const std::filesystem::path& input_video, double t,
                                            int width = 210);

// One whole frame of the recording at `t` seconds as PNG bytes, `width` pixels wide: a still
// of a goal's moment where no player can play it. No value when ffmpeg cannot give it.
std::optional<std::string> frame_png(const std::filesystem::path& ffmpeg,
                                     const std::filesystem::path& input_video, double t, int width);

} // namespace velmora::tools
