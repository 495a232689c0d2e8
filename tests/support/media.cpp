/*
 * Makes small media files for the tests by building ffmpeg argument lists, and reads facts back
 * from the results. The tool paths are looked up once and cached, and the media makers hand their
 * arguments to run_ffmpeg, which puts the common options in front. make_recording and read_clock
 * form a pair: the first draws a square whose brightness grows with time, the second turns that
 * brightness back into seconds, and both rely on the same clock constants. The remaining helpers
 * switch the process locale, read files and look for child processes left running.
 */
#include "support/media.h"

#include "core/tools/locate.h"
#include "core/tools/process.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace velmora::testing {

namespace {
// A missing tool is recorded as a non-fatal test failure, and the bare name is returned so that
// callers still get a path to work with.
fs::path require_tool(const char* name) {
    auto p = tools::find_on_path(name);
    if (!p) {
        ADD_FAILURE() << name << " not found on PATH";
        return name;
    }
    return *p;
}
} // namespace

// Passing nullptr only asks for the current locale. The answer is copied into a string before the
// body runs, because the next setlocale call may overwrite the buffer it points to.
GermanLocale::GermanLocale() : previous_(std::setlocale(LC_ALL, nullptr)) {
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_NE(set, nullptr) << "the locale de_DE.UTF-8 is not installed";
    // When the locale is missing, setlocale changes nothing, so this also shows whether the comma
    // is really in force.
    EXPECT_EQ(std::localeconv()->decimal_point, std::string(","));
}

GermanLocale::~GermanLocale() {
    std::setlocale(LC_ALL, previous_.c_str());
}

fs::path ffmpeg_path() {
    // The static makes the lookup happen once per process, so a missing ffmpeg is reported in the
    // first test that asks for it and not again in later ones.
    static const fs::path p = require_tool("ffmpeg");
    return p;
}

fs::path ffprobe_path() {
    static const fs::path p = require_tool("ffprobe");
    return p;
}

void run_ffmpeg(const std::vector<std::string>& args) {
    // With -y ffmpeg replaces an existing file instead of asking, which matters in a run that
    // nobody watches.
    std::vector<std::string> argv{ffmpeg_path().string(), "-y", "-v", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    tools::run_checked(argv);
}

fs::path make_test_video(const fs::path& path, const TestVideo& video) {
    const std::string dur = std::to_string(video.seconds);
    const std::string size = std::to_string(video.width) + "x" + std::to_string(video.height);
    const std::string rate =
        video.exact_rate.empty() ? std::to_string(video.fps) : video.exact_rate;
    const std::string picture = video.colour.empty() ? "testsrc2=size=" + size
                                                     : "color=c=" + video.colour + ":size=" + size;
    // The order of the inputs fixes their numbers for the -map options below: the picture is input
    // 0, the tone of track i is input i + 1, and the subtitle comes last.
    std::vector<std::string> a{"-f", "lavfi", "-i", picture + ":rate=" + rate + ":duration=" + dur};
    for (std::size_t i = 0; i < video.audio_titles.size(); ++i) {
        // The pitch tells the tracks apart: with the default tone_hz the first three tracks sound
        // at 440, 660 and 880 Hz.
        a.insert(a.end(),
                 {"-f", "lavfi", "-i",
                  "sine=frequency=" + std::to_string(video.tone_hz + 220 * int(i)) +
                      ":sample_rate=" + std::to_string(video.audio_rate) + ":duration=" + dur});
    }
    fs::path srt;
    if (video.subtitle_between_audio) {
        srt = path;
        // += appends to the name without a separator, so clip.mp4 gets clip.mp4.srt beside it.
        srt += ".srt";
        // The subtitle spans the whole video so that -shortest keeps every stream's length.
        const int ms = static_cast<int>(video.seconds * 1000);
        char end[32];
        // SubRip wants hours:minutes:seconds,milliseconds: 2.5 s is 2500 ms and becomes
        // 00:00:02,500.
        std::snprintf(end, sizeof end, "%02d:%02d:%02d,%03d", ms / 3600000, ms / 60000 % 60,
                      ms / 1000 % 60, ms % 1000);
        // The unnamed stream is destroyed at the end of this statement, so the file is written out
        // and closed before ffmpeg opens it.
        std::ofstream(srt) << "1\n00:00:00,000 --> " << end << "\nhello\n";
        a.insert(a.end(), {"-i", srt.string()});
    }
    a.insert(a.end(), {"-map", "0:v"});
    // With two audio tracks the inputs are 0 for the picture, 1 and 2 for the tones and 3 for the
    // subtitle.
    const int sub_input = static_cast<int>(video.audio_titles.size()) + 1;
    for (std::size_t i = 0; i < video.audio_titles.size(); ++i) {
        a.insert(a.end(), {"-map", std::to_string(i + 1) + ":a"});
        // Output streams follow the order of the -map options, so mapping the subtitle straight
        // after the first tone gives video, audio, subtitle, audio. It takes at least one audio
        // track for the subtitle to be mapped.
        if (video.subtitle_between_audio && i == 0) {
            a.insert(a.end(), {"-map", std::to_string(sub_input) + ":s"});
        }
    }
    if (!video.filter.empty()) {
        a.insert(a.end(), {"-vf", video.filter});
    }
    a.insert(a.end(), video.video.begin(), video.video.end());
    if (video.key_frame_distance > 0) {
        a.insert(a.end(), {"-g", std::to_string(video.key_frame_distance)});
    }
    if (!video.audio_titles.empty()) {
        a.insert(a.end(), {"-c:a", "aac", "-b:a", "64k"});
        if (video.audio_channels > 0) {
            a.insert(a.end(), {"-ac", std::to_string(video.audio_channels)});
        }
    }
    if (video.subtitle_between_audio) {
        a.insert(a.end(), {"-c:s", "mov_text"});
    }
    for (std::size_t i = 0; i < video.audio_titles.size(); ++i) {
        if (video.audio_titles[i].empty()) {
            continue;
        }
        // MP4 keeps a track's name as its handler name; other containers as its title.
        const std::string sel = "-metadata:s:a:" + std::to_string(i);
        a.insert(a.end(), {sel, "title=" + video.audio_titles[i], sel,
                           "handler_name=" + video.audio_titles[i]});
    }
    if (video.fast_start) {
        a.insert(a.end(), {"-movflags", "+faststart"});
    }
    a.insert(a.end(), {"-shortest", path.string()});
    run_ffmpeg(a);
    // The path is empty unless a subtitle was written. ffmpeg has finished by now and no longer
    // needs the file.
    if (!srt.empty()) {
        fs::remove(srt);
    }
    return path;
}

std::vector<fs::path> split_video(const fs::path& whole, const std::vector<double>& at,
                                  const fs::path& folder) {
    std::string times;
    for (const double t : at) {
        // {1, 2.5} becomes "1.000000,2.500000"; an empty list gives an empty string.
        times += (times.empty() ? "" : ",") + std::to_string(t);
    }
    run_ffmpeg({"-i", whole.string(), "-map", "0", "-c", "copy", "-f", "segment", "-segment_times",
                times, "-reset_timestamps", "1", (folder / "part%d.mp4").string()});
    std::vector<fs::path> parts;
    // n split times make n + 1 parts, hence <=. The paths are worked out from the pattern given to
    // ffmpeg, not looked up, so they match the files only if each time has a key frame at or after
    // it.
    for (std::size_t k = 0; k <= at.size(); ++k) {
        parts.push_back(folder / ("part" + std::to_string(k) + ".mp4"));
    }
    return parts;
}

std::vector<std::string> h264_encode() {
    return {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
}

std::vector<std::string> hevc_encode(bool ten_bit) {
    // No thread pool: on a busy 2-core machine x265's threads wait for each other several
    // times longer than they work.
    return {"-c:v",         "libx265",
            "-preset",      "ultrafast",
            "-pix_fmt",     ten_bit ? "yuv420p10le" : "yuv420p",
            "-x265-params", "log-level=error:pools=none:frame-threads=1"};
}

std::vector<std::string> av1_encode() {
    return {"-c:v", "libsvtav1", "-preset", "12", "-pix_fmt", "yuv420p"};
}

namespace {
// The clock: a flat square whose luma is 16 + 100 t (limited range: 0 to 2.19 s), read back
// as grey, where ffmpeg stretches 16..235 to 0..255.
constexpr int CLOCK_SIZE = 64;
// The square keeps 32 pixels from the right and bottom edges: its top-left corner lies at x =
// 1824, y = 984.
constexpr int CLOCK_X = 1920 - CLOCK_SIZE - 32;
constexpr int CLOCK_Y = 1080 - CLOCK_SIZE - 32;
// Luma rises by 100 a second, and the stretch from 219 to 255 steps makes that about 116.4 grey
// levels a second.
constexpr double CLOCK_GREY_PER_S = 100.0 * 255.0 / 219.0;
constexpr int CLOCK_READ = 32; // the square's middle, clear of chroma bleeding at its edges
} // namespace

fs::path make_recording(const fs::path& path, const Recording& r) {
    const std::string dur = std::to_string(r.seconds);
    const std::string rate = std::to_string(r.fps);
    const std::string clock = std::to_string(CLOCK_SIZE);
    // The graph draws the pattern and the clock separately and lays one over the other. The clock
    // is converted to YUV before geq so that the formula sets luma itself, with T as the frame's
    // time in seconds.
    const std::string graph =
        "testsrc2=size=1920x1080:rate=" + rate + ":duration=" + dur +
        "[bg];color=c=black:size=" + clock + "x" + clock + ":rate=" + rate + ":duration=" + dur +
        ",format=yuv420p,geq=lum='16+100*T':cb=128:cr=128[clock];[bg][clock]overlay=x=" +
        std::to_string(CLOCK_X) + ":y=" + std::to_string(CLOCK_Y) + ":shortest=1[out0]";
    std::vector<std::string> a{
        "-f",   "lavfi", "-i",   graph,
        "-f",   "lavfi", "-i",   "sine=frequency=440:sample_rate=48000:duration=" + dur,
        "-map", "0:v",   "-map", "1:a"};
    // The sum in select acts as an "or". For 8 s, q1 is 2 and q3 is 6: frames before 2 s and from
    // 6 s on stay, and between them only those whose number divides by 3. The vfr mode keeps the
    // gaps from being filled with repeated frames.
    if (r.variable_rate) {
        const std::string q1 = std::to_string(r.seconds / 4);
        const std::string q3 = std::to_string(r.seconds * 3 / 4);
        a.insert(a.end(), {"-vf", "select='lt(t," + q1 + ")+gte(t," + q3 + ")+not(mod(n,3))'",
                           "-fps_mode", "vfr"});
    }
    a.insert(a.end(), r.video.begin(), r.video.end());
    a.insert(a.end(), {"-c:a", r.audio_codec, "-shortest", path.string()});
    run_ffmpeg(a);
    return path;
}

std::vector<double> read_clock(const fs::path& video) {
    const int n = CLOCK_READ;
    const int at = (CLOCK_SIZE - n) / 2;
    // Crops the middle 32x32 pixels of the clock, at x = 1840, y = 1000, and writes them as raw
    // grey bytes, one per pixel. Passthrough keeps ffmpeg from repeating or dropping frames, so
    // each block of bytes is one frame of the file.
    const auto r = tools::run_capture(
        {ffmpeg_path().string(), "-v", "error", "-i", video.string(), "-map", "0:v:0", "-vf",
         "crop=" + std::to_string(n) + ":" + std::to_string(n) + ":" +
             std::to_string(CLOCK_X + at) + ":" + std::to_string(CLOCK_Y + at) + ",format=gray",
         "-fps_mode", "passthrough", "-f", "rawvideo", "-"},
        tools::StderrMode::Null);
    std::vector<double> times;
    if (!r || r->exit_code != 0) {
        ADD_FAILURE() << "cannot read the clock of " << video;
        return times;
    }
    const std::size_t frame = static_cast<std::size_t>(n) * n;
    // A frame is 32 * 32 = 1024 bytes; an incomplete block at the end is left out.
    for (std::size_t i = 0; i + frame <= r->output.size(); i += frame) {
        double sum = 0.0;
        for (std::size_t k = i; k < i + frame; ++k) {
            // char may be signed, and without the cast a grey of 200 would count as -56.
            sum += static_cast<unsigned char>(r->output[k]);
        }
        // Averaging evens out coding noise. A mean grey of 58.2 reads as 0.5 s, where the luma was
        // 16 + 50 = 66.
        times.push_back(sum / static_cast<double>(frame) / CLOCK_GREY_PER_S);
    }
    return times;
}

fs::path transcode(const fs::path& from, const fs::path& to,
                   const std::vector<std::string>& video) {
    std::vector<std::string> a{"-i", from.string(), "-map", "0"};
    a.insert(a.end(), video.begin(), video.end());
    a.insert(a.end(), {"-c:a", "copy", to.string()});
    run_ffmpeg(a);
    return to;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

fs::path source_dir() {
    // Without the variable the tests have to be started from the top of the source tree.
    if (const char* d = std::getenv("VELMORA_SOURCE_DIR")) {
        return d;
    }
    return fs::current_path();
}

// Walks /proc and keeps the processes whose parent is this one. A child that has ended but was not
// waited for still has an entry and is counted. On Windows the list is always empty.
std::vector<long long> child_pids() {
    std::vector<long long> out;
#ifndef _WIN32
    const long long self = getpid();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Only the directories with purely numeric names are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // A process can end between the listing and this read, so a stat file that cannot be read
        // is passed over.
        if (!std::getline(stat, line)) {
            continue;
        }
        // Fields after the command in parentheses: state, ppid, ...
        const auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        // The last parenthesis is used because a command name may contain one itself. Skipping it
        // and the blank turns "42 (a) b) S 7 ..." into "S 7 ...", which reads as state S and
        // parent 7.
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long long ppid = 0;
        rest >> state >> ppid;
        if (ppid == self) {
            out.push_back(std::stoll(name));
        }
    }
#endif
    return out;
}

} // namespace velmora::testing
