// The analyser's frames straight from the ffmpeg that decodes the recording: the crop and
// the analysis are one pass, and no crop video is written or decoded again.
#pragma once

#include "core/hud/frame_source.h"
#include "core/tools/ffmpeg_runner.h"
#include "core/tools/follow_feed.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velmora::pipeline {

// Starts ffmpeg on `input`. Its frames are the crop video's, byte for byte. A failed ffmpeg
// (also one whose output stops in the middle of a frame) makes read() throw
// tools::HUD_CROP_FAILED followed by the reason; a cancel tools::Cancelled; no frame for
// `stall` tools::ProcessTimeout. frame_count() is what the recording's `duration_s` should
// give (for progress), 0 when unknown.
std::unique_ptr<hud::FrameSource>
open_hud_pass(const std::filesystem::path& ffmpeg, const std::filesystem::path& input,
              const tools::HudCropPass& pass, double duration_s,
              std::chrono::milliseconds stall = tools::ENCODE_LIMITS.stall);

// A recording still being written: ffmpeg reads it on its standard input, fed by
// tools::follow_file as the file grows, and its frames end where the recording ends, with the
// finished file's frames. No watchdog: a paused recording delivers no frame while paused. A
// recording cut short, deleted or replaced while followed makes read() throw with why.
std::unique_ptr<hud::FrameSource> open_followed_hud_pass(const std::filesystem::path& ffmpeg,
                                                         const std::filesystem::path& recording,
                                                         tools::HudCropPass pass,
                                                         tools::FollowOptions follow);

// The same over any ffmpeg command line (program path first) that writes raw grey frames of
// `size` to its standard output: say a crop video decoded another way, for the harness.
std::unique_ptr<hud::FrameSource>
open_grey_frames(const std::vector<std::string>& argv, cv::Size size, double fps,
                 long long expected_frames,
                 std::chrono::milliseconds stall = tools::ENCODE_LIMITS.stall);

} // namespace velmora::pipeline
