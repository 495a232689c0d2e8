/*
 * Runs ffprobe or ffmpeg on a media file and turns the text they print into values a test can
 * compare. Except for the container duration, which a tools helper reads, the media readers build
 * an argument list, pass it to one capture helper and parse what comes back. A program that cannot
 * start is recorded as a test failure and yields empty text, so parsing has to cope with that. The
 * progress checks at the end run no program themselves and only judge the numbers a callback
 * received.
 */
#include "media_checks.h"

#include "core/model/utf8_path.h"
#include "core/tools/probe.h"
#include "core/tools/process.h"
#include "support/media.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <regex>
#include <sstream>

namespace velmora::testing {

namespace {

// ADD_FAILURE does not end the test, so callers carry on with the empty string.
std::string capture(const std::vector<std::string>& argv, tools::StderrMode err) {
    const auto r = tools::run_capture(argv, err);
    if (!r) {
        ADD_FAILURE() << "cannot start " << argv.front();
        return {};
    }
    return r->output;
}

// Takes the first match: with key "mean_volume", "mean_volume: -23.4 dB" gives -23.4. Without a
// match the 0.0 is only a filler, as the test has already failed.
double level_from(const std::string& output, const char* key) {
    const std::regex re(std::string(key) + ": (-?[0-9.]+|-inf) dB");
    std::smatch m;
    if (!std::regex_search(output, m, re)) {
        ADD_FAILURE() << "no " << key << " in:\n" << output;
        return 0.0;
    }
    return m[1] == "-inf" ? -std::numeric_limits<double>::infinity() : std::stod(m[1]);
}

// These must go before "-i", where ffmpeg applies them to the input: it seeks there and reads only
// that much. From 2 s with length 0 gives just "-ss 2.000000", which reads to the end.
std::vector<std::string> window(double from_s, double length_s) {
    std::vector<std::string> a{"-ss", std::to_string(from_s)};
    if (length_s > 0) {
        a.insert(a.end(), {"-t", std::to_string(length_s)});
    }
    return a;
}

} // namespace

std::vector<StreamFacts> stream_facts(const std::filesystem::path& file) {
    const std::string out = capture({ffprobe_path().string(), "-v", "error", "-print_format",
                                     "json", "-show_streams", to_utf8(file)},
                                    tools::StderrMode::Null);
    std::vector<StreamFacts> facts;
    // Empty text is not valid JSON and would throw; "{}" leads to an empty list instead.
    const auto root = nlohmann::json::parse(out.empty() ? "{}" : out);
    for (const auto& s : root.value("streams", nlohmann::json::array())) {
        StreamFacts f;
        f.type = s.value("codec_type", "");
        f.codec = s.value("codec_name", "");
        f.profile = s.value("profile", "");
        f.width = s.value("width", 0);
        f.height = s.value("height", 0);
        f.frame_rate = s.value("r_frame_rate", "");
        f.pix_fmt = s.value("pix_fmt", "");
        f.channels = s.value("channels", 0);
        // ffprobe writes the sample rate and duration as JSON strings, unlike width or channels,
        // so they are read as text and converted. A stream without them gets 0.
        f.sample_rate = std::stoi(s.value("sample_rate", "0"));
        f.duration = std::stod(s.value("duration", "0"));
        facts.push_back(f);
    }
    return facts;
}

int count_streams(const std::filesystem::path& file, const std::string& type) {
    int n = 0;
    for (const auto& s : stream_facts(file)) {
        n += s.type == type ? 1 : 0;
    }
    return n;
}

double container_duration(const std::filesystem::path& file) {
    return tools::ffprobe_stream_duration(ffprobe_path(), file);
}

// `index` counts audio streams only, from 0. With a Q of 20 the band is a twentieth of the
// frequency: 50 Hz wide at 1000 Hz.
double tone_level_db(const std::filesystem::path& file, int index, int freq_hz, double from_s,
                     double length_s) {
    std::vector<std::string> a{ffmpeg_path().string(), "-hide_banner", "-nostats"};
    const auto w = window(from_s, length_s);
    a.insert(a.end(), w.begin(), w.end());
    a.insert(a.end(),
             {"-i", to_utf8(file), "-map", "0:a:" + std::to_string(index), "-af",
              "bandpass=f=" + std::to_string(freq_hz) + ":width_type=q:width=20,volumedetect", "-f",
              "null", "-"});
    // volumedetect reports through ffmpeg's log on stderr at info level, so stderr is merged in
    // and the log level is not lowered to errors.
    return level_from(capture(a, tools::StderrMode::MergeIntoStdout), "mean_volume");
}

double peak_level_db(const std::filesystem::path& file, double from_s, double length_s) {
    std::vector<std::string> a{ffmpeg_path().string(), "-hide_banner", "-nostats"};
    const auto w = window(from_s, length_s);
    a.insert(a.end(), w.begin(), w.end());
    a.insert(a.end(),
             {"-i", to_utf8(file), "-map", "0:a:0", "-af", "volumedetect", "-f", "null", "-"});
    return level_from(capture(a, tools::StderrMode::MergeIntoStdout), "max_volume");
}

std::vector<double> video_frame_times(const std::filesystem::path& file) {
    std::istringstream lines(
        capture({ffprobe_path().string(), "-v", "error", "-select_streams", "v:0", "-show_entries",
                 "packet=pts_time", "-of", "csv=p=0", to_utf8(file)},
                tools::StderrMode::Null));
    std::vector<double> times;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            times.push_back(std::stod(line));
        }
    }
    // Packets come in decoding order, which differs from presentation order when the video has
    // B-frames.
    std::sort(times.begin(), times.end());
    return times;
}

// One byte per pixel without a header, so the size is width times height; empty if no frame was
// decoded.
std::vector<unsigned char> grey_frame(const std::filesystem::path& file, double at_s) {
    const std::string out =
        capture({ffmpeg_path().string(), "-v", "error", "-ss", std::to_string(at_s), "-i",
                 to_utf8(file), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"},
                tools::StderrMode::Null);
    return {out.begin(), out.end()};
}

std::string decode_errors(const std::filesystem::path& file) {
    return capture({ffmpeg_path().string(), "-v", "error", "-i", to_utf8(file), "-f", "null", "-"},
                   tools::StderrMode::MergeIntoStdout);
}

// The first fault found is returned, along with all the fractions: {0.2, 0.5, 0.5, 1} gives "not
// rising". A `min_reports` of at least 1 also keeps an empty list from reaching back().
std::string progress_faults(const std::vector<double>& fractions, std::size_t min_reports) {
    std::ostringstream all;
    for (double f : fractions) {
        all << " " << f;
    }
    const std::string seen = " (reported:" + all.str() + ")";
    if (fractions.size() < min_reports) {
        return "fewer than " + std::to_string(min_reports) + " reports" + seen;
    }
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        // Written as a negated range so that NaN, which fails every comparison, is caught too.
        if (!(fractions[i] >= 0.0 && fractions[i] <= 1.0)) {
            return "outside 0..1" + seen;
        }
        if (i > 0 && !(fractions[i] > fractions[i - 1])) {
            return "not rising" + seen;
        }
    }
    if (fractions.back() != 1.0) {
        return "does not end at 1" + seen;
    }
    return {};
}

void expect_steady_progress(const std::vector<ProgressCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> seen;
        c.run([&](double f) { seen.push_back(f); });
        EXPECT_EQ(progress_faults(seen, c.min_reports), "");
        // A single report can only be the final 1, so such cases are exempt. With two, {0.5, 1}
        // passes and {0.05, 1} fails.
        if (c.min_reports > 1) {
            EXPECT_TRUE(
                std::any_of(seen.begin(), seen.end(), [](double f) { return f > 0.1 && f < 0.6; }));
        }
    }
}

} // namespace velmora::testing
