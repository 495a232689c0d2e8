#include "synth/video_writer.h"

#include "synth/renderer.h"

#include "core/model/error.h"
#include "core/model/hud_rect.h"
#include "core/model/utf8_path.h"
#include "core/tools/atomic_file.h"
#include "core/tools/process.h"

#include <opencv2/imgproc.hpp>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace velmora::synth {

namespace fs = std::filesystem;

namespace {

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

constexpr double CHEER_S = 5.0;

// An absolute path, so that no file name can read as an option ("-x.mp4") or a protocol
// ("pipe:1") to ffmpeg.
std::string output_arg(const fs::path& out) {
    return to_utf8(fs::absolute(out));
}

constexpr std::size_t TAIL_LINES = 20;

// One ffmpeg child fed through its standard input. Frames are written by a thread of their
// own, so the next frame is drawn while ffmpeg takes the last one; the child's output is
// drained on another thread, so a chatty encoder never blocks on a full pipe. Owns the
// temporary output file: unless finish() succeeds, the child is stopped and the file removed.
class EncoderPipe {
public:
    EncoderPipe(std::vector<std::string> argv, fs::path tmp, fs::path target)
        : argv_(std::move(argv)), tmp_(std::move(tmp)), target_(std::move(target)),
          child_(argv_, config()) {
        reader_ = std::thread([this] {
            std::string line;
            while (child_.read_line(line)) {
                tail_.push_back(line);
                if (tail_.size() > TAIL_LINES) {
                    tail_.pop_front();
                }
            }
        });
        try {
            writer_ = std::thread([this] { write_loop(); });
        } catch (...) {
            child_.kill();
            reader_.join();
            throw;
        }
    }

    ~EncoderPipe() {
        if (writer_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                closing_ = true;
                queue_.clear();
            }
            changed_.notify_all();
            writer_.join(); // returns after the write in progress, if any
        }
        if (reader_.joinable()) {
            child_.kill(); // ends the child's output, so the reader returns
            reader_.join();
        }
        if (!done_) {
            std::error_code ec;
            fs::remove(tmp_, ec);
        }
    }

    EncoderPipe(const EncoderPipe&) = delete;
    EncoderPipe& operator=(const EncoderPipe&) = delete;

    // A buffer to draw the next frame into (recycled, so memory stays constant).
    cv::Mat take_buffer() {
        std::lock_guard lock(mutex_);
        if (free_.empty()) {
            return {};
        }
        cv::Mat m = std::move(free_.back());
        free_.pop_back();
        return m;
    }

    // Queues one continuous frame; false once the child no longer reads (finish() says why).
    bool push(cv::Mat frame) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || queue_.size() < QUEUE_FRAMES; });
        if (failed_) {
            return false;
        }
        queue_.push_back(std::move(frame));
        changed_.notify_all();
        return true;
    }

    void finish() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        writer_.join();
        child_.close_stdin();
        reader_.join();
        const int code = child_.wait();
        if (code != 0 || failed_) {
            std::string tail;
            for (const auto& l : tail_) {
                tail += l + "\n";
            }
            throw ProcessError(tools::command_line_text(argv_), code, tail);
        }
        std::error_code ec;
        if (!fs::exists(tmp_, ec)) {
            throw Error("ffmpeg wrote no output: " + to_utf8(target_));
        }
        fs::rename(tmp_, target_);
        done_ = true;
    }

private:
    static constexpr std::size_t QUEUE_FRAMES = 3;

    static tools::ProcessConfig config() {
        tools::ProcessConfig c;
        c.in = tools::StdinMode::Pipe;
        c.out = tools::StdoutMode::Pipe;
        c.err = tools::StderrMode::MergeIntoStdout;
        return c;
    }

    void write_loop() {
        for (;;) {
            cv::Mat frame;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
                if (queue_.empty()) {
                    return; // closing and nothing left
                }
                frame = std::move(queue_.front());
                queue_.pop_front();
            }
            const bool ok = child_.write_stdin(frame.data, frame.total() * frame.elemSize());
            {
                std::lock_guard lock(mutex_);
                free_.push_back(std::move(frame));
                if (!ok) {
                    failed_ = true;
                    queue_.clear();
                }
            }
            changed_.notify_all();
            if (!ok) {
                return;
            }
        }
    }

    std::vector<std::string> argv_;
    fs::path tmp_;
    fs::path target_;
    tools::Process child_;
    std::thread reader_;
    std::thread writer_;
    std::deque<std::string> tail_; // reader thread only, until it is joined
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<cv::Mat> queue_;
    std::vector<cv::Mat> free_;
    bool closing_ = false;
    bool failed_ = false;
    bool done_ = false;
};

// Reports about every 1 % of the frames.
class Progress {
public:
    Progress(const ProgressFn& fn, long long total) : fn_(fn), total_(total) {}
    void at(long long frame) {
        if (!fn_ || total_ <= 0) {
            return;
        }
        const double f = static_cast<double>(frame) / static_cast<double>(total_);
        if (f - last_ >= 0.01 || frame == total_) {
            last_ = f;
            fn_(f);
        }
    }

private:
    const ProgressFn& fn_;
    long long total_;
    double last_ = -1.0;
};

} // namespace

std::string detail::game_volume_expr(const Timeline& timeline) {
    std::string sum;
    for (const GoalTruth& g : timeline.goals()) {
        const double t = timeline.time_of(g.frame);
        sum += (sum.empty() ? "" : "+") + std::string("between(t,") + num(t) + "," +
               num(t + CHEER_S) + ")";
    }
    return sum.empty() ? "0.6" : "0.6+1.4*(" + sum + ")";
}

std::optional<Recorder> recorder_named(const std::string& name) {
    if (name == "plain") {
        return Recorder::plain;
    }
    if (name == "screen") {
        return Recorder::screen_x264;
    }
    if (name == "screen-hevc") {
        return Recorder::screen_hevc;
    }
    return std::nullopt;
}

std::vector<std::string> detail::session_video_args(const Timeline& timeline, const fs::path& out,
                                                    const EncodeOptions& options) {
    const std::string dur = num(timeline.duration_s());
    const std::string seed = std::to_string(timeline.scenario().seed % 2147483647);
    std::vector<std::string> a{
        to_utf8(options.ffmpeg), "-hide_banner", "-nostdin", "-nostats", "-v", "error", "-y"};
    const auto add = [&a](std::initializer_list<std::string> items) { a.insert(a.end(), items); };
    // Input 0: the frames, raw on standard input.
    add({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "1920x1080", "-framerate",
         std::to_string(timeline.fps()), "-i", "pipe:0"});
    // Inputs 1 and 2: crowd noise and a modulated tone, as long as the video.
    add({"-f", "lavfi", "-i",
         "anoisesrc=color=pink:sample_rate=48000:amplitude=0.3:seed=" + seed + ":duration=" + dur});
    add({"-f", "lavfi", "-i",
         "aevalsrc=exprs='0.25*sin(2*PI*310*t)*(0.55+0.45*sin(2*PI*1.3*t))':s=48000:d=" + dur});
    add({"-filter_complex", "[1:a]volume=volume='" + game_volume_expr(timeline) +
                                "':eval=frame,aformat=channel_layouts=stereo[game];"
                                "[2:a]aformat=channel_layouts=mono[mic]"});
    add({"-map", "0:v", "-map", "[game]", "-map", "[mic]"});
    const std::string crf = std::to_string(options.crf);
    const std::string keyint = std::to_string(2 * timeline.fps());
    switch (options.recorder) {
    case Recorder::plain:
        add({"-c:v", "libx264", "-preset", options.preset, "-crf", crf});
        break;
    case Recorder::screen_x264:
        // A screen recorder's usual x264 settings: veryfast keeps the loop filter on.
        add({"-c:v", "libx264", "-preset", "veryfast", "-crf", crf, "-bf", "2", "-g", keyint});
        break;
    case Recorder::screen_hevc:
        add({"-c:v", "libx265", "-preset", "ultrafast", "-crf", crf, "-x265-params",
             "bframes=2:keyint=" + keyint + ":log-level=error", "-tag:v", "hvc1"});
        break;
    }
    add({"-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k"});
    // ffmpeg 5's MP4 muxer keeps no track title, only the handler name; probes read the title
    // first and the handler name second, so both carry the name.
    add({"-metadata:s:a:0", "title=Game", "-metadata:s:a:0", "handler_name=Game"});
    add({"-metadata:s:a:1", "title=Mic", "-metadata:s:a:1", "handler_name=Mic"});
    add({"-f", "mp4", output_arg(out)});
    return a;
}

std::vector<std::string> detail::hud_crop_args(int width, int height, int fps, const fs::path& out,
                                               const EncodeOptions& options) {
    std::vector<std::string> a{
        to_utf8(options.ffmpeg), "-hide_banner", "-nostdin", "-nostats", "-v", "error", "-y"};
    const auto add = [&a](std::initializer_list<std::string> items) { a.insert(a.end(), items); };
    add({"-f", "rawvideo", "-pix_fmt", "gray", "-s",
         std::to_string(width) + "x" + std::to_string(height), "-framerate", std::to_string(fps),
         "-i", "pipe:0"});
    // The crop stage's encode. Its format=gray ends up as full-range 4:2:0, tagged as such, so
    // that readers get the grey levels back unchanged: the same here.
    add({"-an", "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuvj420p"});
    add({"-f", "mp4", output_arg(out)});
    return a;
}

std::vector<std::string> detail::recorded_corner_args(int fps, int crf, const fs::path& out,
                                                      const EncodeOptions& options) {
    const auto r = model::HUD_CROP_ABS_1080P;
    std::vector<std::string> a{
        to_utf8(options.ffmpeg), "-hide_banner", "-nostdin", "-nostats", "-v", "error", "-y"};
    const auto add = [&a](std::initializer_list<std::string> items) { a.insert(a.end(), items); };
    add({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
         std::to_string(r.w) + "x" + std::to_string(r.h), "-framerate", std::to_string(fps), "-i",
         "pipe:0"});
    add({"-an", "-c:v", "libx264", "-preset", options.preset, "-crf", std::to_string(crf),
         "-pix_fmt", "yuv420p"});
    add({"-f", "mp4", output_arg(out)});
    return a;
}

std::vector<std::string> detail::crop_of_recorded_corner_args(const fs::path& corner, int scale,
                                                              const fs::path& out,
                                                              const EncodeOptions& options) {
    const std::string s = std::to_string(scale);
    return {to_utf8(options.ffmpeg),
            "-hide_banner",
            "-nostdin",
            "-nostats",
            "-v",
            "error",
            "-y",
            "-i",
            output_arg(corner),
            "-vf",
            "scale=iw*" + s + ":ih*" + s + ",format=gray",
            "-an",
            "-c:v",
            "libx264",
            "-preset",
            "veryfast",
            "-crf",
            "18",
            "-pix_fmt",
            "yuvj420p",
            "-f",
            "mp4",
            output_arg(out)};
}

namespace {

// Every frame of the timeline drawn over `canvas`, in the recording's colours with its grain,
// into `pipe`, which is then finished.
void push_rendered_frames(const Timeline& timeline, const cv::Rect& canvas, EncoderPipe& pipe,
                          const ProgressFn& on_progress) {
    Renderer renderer(timeline.scenario().seed, canvas, timeline.scenario().look);
    Progress progress(on_progress, timeline.frame_count());
    cv::Mat bgr;
    for (long long f = 0; f < timeline.frame_count(); ++f) {
        renderer.render(timeline.state(f), bgr);
        cv::Mat yuv = pipe.take_buffer();
        cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YUV_I420);
        cv::Mat luma = yuv.rowRange(0, bgr.rows);
        renderer.add_noise(luma, f);
        if (!pipe.push(std::move(yuv))) {
            break;
        }
        progress.at(f + 1);
    }
    pipe.finish();
}

} // namespace

void write_session_video(const Timeline& timeline, const fs::path& out,
                         const EncodeOptions& options, const ProgressFn& on_progress) {
    const fs::path tmp = tools::temp_sibling(out);
    EncoderPipe pipe(detail::session_video_args(timeline, tmp, options), tmp, out);
    push_rendered_frames(timeline, FULL_FRAME, pipe, on_progress);
}

namespace {

// A scenario with a recording CRF: the corner is first encoded as the recording would be (in
// colour, at 1080p scale), then cropped from that file like the crop stage does, so the
// analyser sees the recording's compression damage under the crop's own encode.
void write_recompressed_hud_crop(const Timeline& timeline, int scale, const fs::path& out,
                                 const EncodeOptions& options, const ProgressFn& on_progress) {
    const auto r = model::HUD_CROP_ABS_1080P;
    const cv::Rect corner(r.x, r.y, r.w, r.h);
    const fs::path recorded = tools::temp_sibling(out);
    struct Remove {
        fs::path path;
        ~Remove() {
            std::error_code ec;
            fs::remove(path, ec);
        }
    } remove_recorded{recorded};
    {
        const fs::path tmp = tools::temp_sibling(out);
        EncoderPipe pipe(detail::recorded_corner_args(timeline.fps(), *timeline.scenario().look.crf,
                                                      tmp, options),
                         tmp, recorded);
        push_rendered_frames(timeline, corner, pipe, on_progress);
    }
    const fs::path tmp = tools::temp_sibling(out);
    EncoderPipe crop(detail::crop_of_recorded_corner_args(recorded, scale, tmp, options), tmp, out);
    crop.finish();
}

} // namespace

void write_hud_crop_video(const Timeline& timeline, int scale, const fs::path& out,
                          const EncodeOptions& options, const ProgressFn& on_progress) {
    if (scale < 1 || scale > 10) {
        throw Error("scale must be between 1 and 10");
    }
    if (timeline.scenario().look.crf) {
        write_recompressed_hud_crop(timeline, scale, out, options, on_progress);
        return;
    }
    const auto r = model::HUD_CROP_ABS_1080P;
    const cv::Rect corner(r.x, r.y, r.w, r.h);
    const fs::path tmp = tools::temp_sibling(out);
    EncoderPipe pipe(detail::hud_crop_args(r.w * scale, r.h * scale, timeline.fps(), tmp, options),
                     tmp, out);
    Renderer renderer(timeline.scenario().seed, corner, timeline.scenario().look);
    Progress progress(on_progress, timeline.frame_count());
    cv::Mat bgr;
    cv::Mat grey;
    for (long long f = 0; f < timeline.frame_count(); ++f) {
        renderer.render(timeline.state(f), bgr);
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        renderer.add_noise(grey, f);
        cv::Mat big = pipe.take_buffer();
        // ffmpeg's scale filter defaults to bicubic.
        cv::resize(grey, big, cv::Size(), scale, scale,
                   scale == 1 ? cv::INTER_NEAREST : cv::INTER_CUBIC);
        if (!pipe.push(std::move(big))) {
            break;
        }
        progress.at(f + 1);
    }
    pipe.finish();
}

} // namespace velmora::synth
