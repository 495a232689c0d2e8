// Runs an ffmpeg encode while reading its machine-readable progress, and extracts the small
// grey HUD-corner video that the analyser walks.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::tools {

using LogFn = std::function<void(const std::string&)>;
using ProgressFn = std::function<void(double)>;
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

// Runs ffmpeg -y <args> -progress pipe:1 -nostats and returns its exit code. A callback
// that throws kills and reaps the child before the error goes on.
int run_ffmpeg_with_progress(const std::filesystem::path& ffmpeg,
                             const std::vector<std::string>& args, std::optional<double> duration_s,
                             const ProgressMessageFn& on_progress);

namespace detail {
std::string hud_crop_filter(int analysis_fps, int scale);
std::vector<std::string> hud_crop_encode_args(const std::filesystem::path& input,
                                              const std::filesystem::path& output, int analysis_fps,
                                              int scale);
} // namespace detail

// Writes the grey HUD crop video (420x160 corner, enlarged by `scale`, at `analysis_fps`).
// Throws "ffmpeg HUD-Crop fehlgeschlagen." when the encode fails under progress, and the
// child-process error without.
void build_hud_crop(const std::filesystem::path& ffmpeg,
                    const std::optional<std::filesystem::path>& ffprobe,
                    const std::filesystem::path& input_video,
                    const std::filesystem::path& out_hud_video, int analysis_fps = 12,
                    int scale = 3, const LogFn& on_log = {}, const ProgressFn& on_prog = {});

} // namespace velmora::tools
