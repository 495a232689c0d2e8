// Turns a timeline into files: the full session video (H.264 + two titled AAC tracks) and the
// small grey HUD-crop video, each by piping raw frames into one ffmpeg child. Both are written
// under a temporary name beside the target and renamed only when complete.
#pragma once

#include "synth/timeline.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::synth {

using ProgressFn = std::function<void(double)>;

// How the session video is encoded. Screen recorders encode with B-frames and a key frame
// every 2 s, which a decoder's shortcuts meet differently from the plain encoding.
enum class Recorder {
    plain,       // libx264 at the options' preset: no B-frames at "ultrafast"
    screen_x264, // libx264 veryfast, 2 B-frames, key frames every 2 s (a screen recorder's)
    screen_hevc, // libx265 ultrafast, 2 B-frames, key frames every 2 s
};

struct EncodeOptions {
    std::filesystem::path ffmpeg = "ffmpeg";
    std::string preset =
        "ultrafast"; // plain session video only; the HUD crop uses the crop stage's
    int crf = 23;
    Recorder recorder = Recorder::plain; // session video only
};

// "plain", "screen" and "screen-hevc", as the command line names them.
std::optional<Recorder> recorder_named(const std::string& name);

// The recording: 1920x1080 at the timeline's frame rate, yuv420p, with the audio tracks
// "Game" (crowd noise that swells at goals) and "Mic" (a modulated tone).
void write_session_video(const Timeline& timeline, const std::filesystem::path& out,
                         const EncodeOptions& options = {}, const ProgressFn& on_progress = {});

// The picture the crop stage makes of the recording: the HUD corner (420x160) enlarged by
// `scale`, grey, at the timeline's frame rate (build the timeline at the analysis frame rate),
// encoded like the crop stage (libx264 veryfast, CRF 18). A scenario with a recording CRF goes
// through the recording's encode first (the corner at that CRF and the options' preset).
void write_hud_crop_video(const Timeline& timeline, int scale, const std::filesystem::path& out,
                          const EncodeOptions& options = {}, const ProgressFn& on_progress = {});

namespace detail {
// The ffmpeg argument lists (program first), as data for tests.
std::vector<std::string> session_video_args(const Timeline& timeline,
                                            const std::filesystem::path& out,
                                            const EncodeOptions& options);
std::vector<std::string> hud_crop_args(int width, int height, int fps,
                                       const std::filesystem::path& out,
                                       const EncodeOptions& options);
// A scenario with a recording CRF: the corner as the recording encodes it, then its crop.
std::vector<std::string> recorded_corner_args(int fps, int crf, const std::filesystem::path& out,
                                              const EncodeOptions& options);
std::vector<std::string> crop_of_recorded_corner_args(const std::filesystem::path& corner,
                                                      int scale, const std::filesystem::path& out,
                                                      const EncodeOptions& options);
// The volume expression of the game track: louder for a few seconds after each goal.
std::string game_volume_expr(const Timeline& timeline);
} // namespace detail

} // namespace velmora::synth
