/*
 * Puts an intro in front of a finished video, or exports an intro on its own. For the join, the
 * main video is probed for size, frame rate and stream format, the intro is encoded to match them,
 * the main video is only remuxed, and both temporary files are then concatenated. The stream
 * format links the two halves: what can't be read from the main video is left out of the intro's
 * encoding arguments. The export of an intro alone first tries a stream copy and re-encodes if
 * that fails.
 */
#include "core/export/intro.h"
#include "core/model/events.h"

#include "core/export/arg_text.h"
#include "core/export/join.h"
#include "core/model/error.h"
#include "core/model/progress_split.h"
#include "core/model/utf8_path.h"
#include "core/tools/cancel.h"
#include "core/tools/ffmpeg_runner.h"
#include "core/tools/path_arg.h"
#include "core/tools/process.h"
#include "core/tools/temp_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace velmora::exporter {

namespace fs = std::filesystem;

// Malformed JSON comes back as a discarded value instead of an exception, and the result is then a
// default StreamFormat. Only the first video and the first audio stream count; later ones can't
// overwrite them.
detail::StreamFormat detail::parse_stream_format(const std::string& json_text) {
    StreamFormat f;
    const auto root = nlohmann::json::parse(json_text, nullptr, false);
    if (!root.is_object() || !root.contains("streams") || !root["streams"].is_array()) {
        return f;
    }
    const auto whole = [](const nlohmann::json& s, const char* key) {
        // ffprobe writes sample_rate as text and channels as a number; take either.
        const auto it = s.find(key);
        if (it == s.end()) {
            return 0;
        }
        if (it->is_number_integer()) {
            return std::max(0, it->get<int>());
        }
        if (it->is_string()) {
            int v = 0;
            const std::string t = it->get<std::string>();
            // The whole text must be a number: "48000" gives 48000, but "48000 Hz" gives 0, which
            // intro_norm_args treats as unknown.
            const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
            return r.ec == std::errc{} && r.ptr == t.data() + t.size() ? std::max(0, v) : 0;
        }
        return 0;
    };
    bool video_seen = false;
    bool audio_seen = false;
    for (const auto& s : root["streams"]) {
        const std::string type = s.value("codec_type", "");
        if (type == "video" && !video_seen) {
            video_seen = true;
            const std::string tb = s.value("time_base", "");
            // "1/15360" gives 15360. A time base with another numerator can't be written as a
            // track timescale and is ignored.
            if (tb.starts_with("1/")) {
                int den = 0;
                const auto r = std::from_chars(tb.data() + 2, tb.data() + tb.size(), den);
                if (r.ec == std::errc{} && r.ptr == tb.data() + tb.size() && den > 0) {
                    f.video_timescale = den;
                }
            }
        } else if (type == "audio" && !audio_seen) {
            audio_seen = true;
            f.sample_rate = whole(s, "sample_rate");
            f.channels = whole(s, "channels");
        }
    }
    return f;
}

// A failed probe doesn't stop the join: the default format is returned and the caller goes on with
// it.
detail::StreamFormat detail::probe_stream_format(const fs::path& ffprobe, const fs::path& video) {
    const auto r = tools::run_capture(
        {to_utf8(ffprobe), "-v", "error", "-print_format", "json", "-show_entries",
         "stream=codec_type,time_base,sample_rate,channels", tools::path_arg(video)});
    if (!r || r->exit_code != 0) {
        return {};
    }
    return parse_stream_format(r->output);
}

// Scales the picture to fit inside the frame and centres it on bars. A 1440x1080 intro for a
// 1920x1080 video keeps its size and gets 240 pixels on each side. An unknown size gives an empty
// text, and the caller then adds no filter.
std::string detail::fit_filter(int w, int h) {
    if (w <= 0 || h <= 0) {
        return {};
    }
    const std::string size = std::to_string(w) + ":" + std::to_string(h);
    return "scale=" + size + ":force_original_aspect_ratio=decrease,pad=" + size +
           ":(ow-iw)/2:(oh-ih)/2";
}

std::vector<std::string>
detail::intro_norm_args(const fs::path& ffmpeg, const fs::path& intro_video,
                        const tools::VideoProps& main_props, bool intro_has_audio,
                        const StreamFormat& main_format, const fs::path& out_path) {
    std::vector<std::string> a{to_utf8(ffmpeg), "-y", "-i", tools::path_arg(intro_video)};
    // An intro without sound gets a silent track as second input, so that the joined parts both
    // offer an audio stream. The option -shortest keeps the silence from running on past the
    // picture.
    if (!intro_has_audio) {
        append(a, silent_audio_input_args());
        a.push_back("-shortest");
    }
    const std::string filter = fit_filter(main_props.w, main_props.h);
    if (!filter.empty()) {
        a.insert(a.end(), {"-vf", filter});
    }
    // The rate is written with three decimals, so anything smaller would come close to reading 0;
    // such a rate counts as unknown and the intro keeps its own.
    if (main_props.fps > 0.001) {
        a.insert(a.end(), {"-r", model::dec(main_props.fps, 3)});
    }
    // The clips' own encoding, without B-frames like the highlights it is joined to, so that
    // the joined file has one set of stream parameters.
    append(a, cuttable_video_encode_args({}));
    append(a, audio_encode_args());
    // These three follow the main video where its values are known, because a join by stream copy
    // can't convert sample rate, channels or time units later.
    if (main_format.sample_rate > 0) {
        a.insert(a.end(), {"-ar", std::to_string(main_format.sample_rate)});
    }
    if (main_format.channels > 0) {
        a.insert(a.end(), {"-ac", std::to_string(main_format.channels)});
    }
    if (main_format.video_timescale > 0) {
        a.insert(a.end(), {"-video_track_timescale", std::to_string(main_format.video_timescale)});
    }
    append(a, faststart_args());
    a.push_back(tools::path_arg(out_path));
    return a;
}

// Rewrites the container without encoding. With no -map, ffmpeg picks at most one video and one
// audio stream, which leaves extra tracks out of the join.
std::vector<std::string> detail::main_copy_args(const fs::path& ffmpeg, const fs::path& main_video,
                                                const fs::path& out_path) {
    std::vector<std::string> a{to_utf8(ffmpeg), "-y", "-i", tools::path_arg(main_video), "-c",
                               "copy"};
    append(a, faststart_args());
    a.push_back(tools::path_arg(out_path));
    return a;
}

// The filter rounds each side down to an even number, 1281x721 to 1280x720, since the usual 4:2:0
// encoding refuses odd sizes.
std::vector<std::string> detail::intro_reencode_args(const fs::path& ffmpeg,
                                                     const fs::path& intro_video,
                                                     const fs::path& out_path) {
    std::vector<std::string> a{to_utf8(ffmpeg),
                               "-y",
                               "-i",
                               tools::path_arg(intro_video),
                               "-vf",
                               "scale=trunc(iw/2)*2:trunc(ih/2)*2"};
    append(a, video_encode_args(INTRO_ONLY_CRF));
    append(a, audio_encode_args());
    a.push_back(tools::path_arg(out_path));
    return a;
}

// All probing comes first, because the intro's arguments depend on the main video. Each ffmpeg run
// must succeed before the next one starts, and an exception from any of them ends the join.
void prepend_intro_to_video(const fs::path& ffmpeg, const fs::path& ffprobe,
                            const fs::path& intro_video, const fs::path& main_video,
                            const fs::path& out_path, const ProgressFn& on_progress) {
    const fs::path main_abs = fs::absolute(main_video);
    const fs::path intro_abs = fs::absolute(intro_video);
    const tools::VideoProps props = tools::ffprobe_video_props(ffprobe, main_abs);
    const fs::path folder = detail::resolved(out_path).parent_path();
    fs::create_directories(folder);
    // Both temporaries live in the output's folder, which therefore has to exist first, and they
    // must outlast concat_clips below.
    const tools::TempFile intro_norm(folder / INTRO_NORM_NAME);
    const tools::TempFile main_norm(folder / MAIN_NORM_NAME);
    const bool intro_has_audio = tools::ffprobe_has_audio(ffprobe, intro_abs);
    const auto main_format = detail::probe_stream_format(ffprobe, main_abs);
    // Unknown lengths only cost the fractions within a step.
    const double intro_s = tools::ffprobe_duration_seconds(ffprobe, intro_abs).value_or(0.0);
    const double main_s = tools::ffprobe_duration_seconds(ffprobe, main_abs).value_or(0.0);
    // The steps weigh as many seconds as they write: an intro of 10 s and a main video of 110 s
    // give 10, 110 and 120.
    model::ProgressSplit split(on_progress, {intro_s, main_s, intro_s + main_s});
    tools::run_ffmpeg_checked(detail::intro_norm_args(ffmpeg, intro_abs, props, intro_has_audio,
                                                      main_format, intro_norm.path()),
                              intro_s, split.step(0));
    tools::run_ffmpeg_checked(detail::main_copy_args(ffmpeg, main_abs, main_norm.path()), main_s,
                              split.step(1));
    // The list order is the playing order, intro first.
    concat_clips(ffmpeg, {intro_norm.path(), main_norm.path()}, out_path, split.step(2),
                 intro_s + main_s);
}

void export_intro_only_video(const fs::path& ffmpeg, const fs::path& intro_video,
                             const fs::path& out_path, const ProgressFn& on_progress,
                             double intro_seconds) {
    // One step for both tries: a re-encode after a failed copy starts over, the bar does not.
    model::ProgressSplit split(on_progress, {1.0});
    try {
        tools::run_ffmpeg_to_end(detail::copy_args(ffmpeg, intro_video, out_path), intro_seconds,
                                 split.step(0));
        return;
    } catch (const tools::Cancelled&) {
        throw; // the job was stopped in a progress report
    } catch (const Error& e) {
        // A copy that fails, or cannot even start, falls back to the re-encode; a full disk
        // would only fail again.
        if (e.kind() == ErrorKind::disk_full) {
            throw;
        }
    }
    // Runs outside the try, so its failure reaches the caller. Its -y overwrites whatever the
    // failed copy left at the output path.
    tools::run_ffmpeg_to_end(detail::intro_reencode_args(ffmpeg, intro_video, out_path),
                             intro_seconds, split.step(0));
}

} // namespace velmora::exporter
