// Writes small grey HUD-crop videos from a list of segments (HUD shown with given scores, or
// hidden), for tests of the analyser's frame loop, and analyses crop videos as a job does.
#pragma once

#include "core/hud/analyser.h"
#include "hud_frames.h"

#include <filesystem>
#include <vector>

namespace velmora::hud::testing {

struct Segment {
    double seconds = 1.0;
    bool hud = true;
    int top = 0;
    int bottom = 0;
};

struct CropVideo {
    int fps = 5;
    int width = 420; // the corner at scale 1
    int height = 160;
};

// MJPEG in AVI: fast to write and read, and a list without segments gives a valid video of
// zero frames.
std::filesystem::path write_crop_video(const std::filesystem::path& path,
                                       const std::vector<Segment>& segments,
                                       const CropVideo& video = {});

// The analysis of a crop video (the corner at any scale, at params.analysis_fps) with its frames
// through ffmpeg's grey pipe, the job's frame source. `frames`: the video's, for progress.
HudAnalysis analyse_crop_video(const std::filesystem::path& video, const HudAnalysisParams& params,
                               long long frames = 0);

} // namespace velmora::hud::testing
