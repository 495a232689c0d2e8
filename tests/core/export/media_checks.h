// What the export tests read back from the files they make: stream layout, durations, the
// loudness of a tone, a picture row. All through ffprobe and ffmpeg. And whether the progress
// reported while making them is sound.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmora::testing {

struct StreamFacts {
    std::string type;    // "video", "audio", ...
    std::string codec;   // codec_name, e.g. "h264"
    std::string profile; // e.g. "High"
    int width = 0;
    int height = 0;
    std::string frame_rate; // r_frame_rate, e.g. "60/1"
    std::string pix_fmt;    // e.g. "yuv420p"
    int channels = 0;
    int sample_rate = 0;
    double duration = 0.0;
};

std::vector<StreamFacts> stream_facts(const std::filesystem::path& file);
int count_streams(const std::filesystem::path& file, const std::string& type);
double container_duration(const std::filesystem::path& file);

// Mean level in dB of audio stream `index` after a narrow band-pass around `freq_hz`,
// optionally only from `from_s` for `length_s` seconds (length <= 0: to the end).
double tone_level_db(const std::filesystem::path& file, int index, int freq_hz, double from_s = 0.0,
                     double length_s = 0.0);
// Peak level in dB of audio stream 0 in the given window; very low (or -inf) means silence.
double peak_level_db(const std::filesystem::path& file, double from_s, double length_s);

// Presentation times of the video frames, ascending.
std::vector<double> video_frame_times(const std::filesystem::path& file);

// One grey frame (row-major bytes) of the picture at `at_s`.
std::vector<unsigned char> grey_frame(const std::filesystem::path& file, double at_s);

// ffmpeg's error output when decoding the whole file; empty when it decodes cleanly.
std::string decode_errors(const std::filesystem::path& file);

// What is wrong with the fractions an export reported: "" when there are at least
// `min_reports`, each above the one before, all within 0..1, the last exactly 1.
std::string progress_faults(const std::vector<double>& fractions, std::size_t min_reports = 1);

// An export run with a progress callback, and how many reports it must at least give (one per
// ffmpeg run).
struct ProgressCase {
    const char* name;
    std::function<void(const std::function<void(double)>&)> run;
    std::size_t min_reports;
};

// Runs each case and checks its reports with progress_faults; a case of several ffmpeg runs
// must also move through the middle, not just jump to the end.
void expect_steady_progress(const std::vector<ProgressCase>& cases);

} // namespace velmora::testing
