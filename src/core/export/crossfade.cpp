/*
 * Joins clips into one video with crossfades while encoding as little picture as possible. Each
 * clip is probed for its key frames, a plan is made from those times as plain data, and the plan
 * then drives a series of ffmpeg runs. Clip bodies are copied between key frames, each overlap
 * becomes a short encoded piece, and a concat list strings bodies and pieces together. The sound
 * is mixed separately to the same durations and muxed in last. Clips whose key frames don't allow
 * such cuts are encoded once and planned again before a piece is made. The steps share the inputs,
 * the probe results and the plan, so their order matters.
 */
#include "core/export/crossfade.h"

#include "core/export/arg_text.h"
#include "core/export/join.h"
#include "core/model/error.h"
#include "core/model/events.h"
#include "core/model/messages.h"
#include "core/model/step_plan.h"
#include "core/model/utf8_path.h"
#include "core/tools/atomic_file.h"
#include "core/tools/ffmpeg_runner.h"
#include "core/tools/media_input.h"
#include "core/tools/path_arg.h"
#include "core/tools/probe.h"
#include "core/tools/process.h"
#include "core/tools/temp_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <numeric>

namespace velmora::exporter {

namespace fs = std::filesystem;

namespace detail {

// Room between a clip's last key frame and its fade out, for a clip that comes out a frame
// shorter than asked.
constexpr double TAIL_MARGIN_S = 0.25;

namespace {

// Half a microsecond: key frame times are compared as read back from the file.
constexpr double TIME_EPS = 5e-7;
// Takes a JSON number or a text that starts with digits; anything else, such as "N/A" or null,
// gives 0, because from_chars leaves n untouched when it fails.
long long whole(const nlohmann::json& v) {
    if (v.is_number()) {
        return v.get<long long>();
    }
    long long n = 0;
    if (v.is_string()) {
        const std::string t = v.get<std::string>();
        std::from_chars(t.data(), t.data() + t.size(), n);
    }
    return n;
}

} // namespace

// Reads packets only, so the times are container ticks turned into seconds. Failure to run ffprobe
// throws, but output without a usable stream or time base returns early with duration 0 and
// has_b_frames still true, which keeps plan_cuts from being tried on it.
ClipVideo probe_clip_video(const fs::path& ffprobe, const fs::path& clip) {
    const std::vector<std::string> args{to_utf8(ffprobe),
                                        "-v",
                                        "error",
                                        "-select_streams",
                                        "v:0",
                                        "-show_entries",
                                        "stream=time_base,r_frame_rate,has_b_frames:"
                                        "packet=pts,duration,flags",
                                        "-of",
                                        "json",
                                        tools::path_arg(clip)};
    const auto r = tools::run_capture(args, tools::StderrMode::Null);
    // Cut output counts as a failure too: with packets lost from the list, key frames or the
    // clip's end could be missing and the cuts would be planned from wrong times. An exit code of
    // -1 stands for a process that gave no result.
    if (!r || r->exit_code != 0 || r->cut_bytes > 0) {
        throw ProcessError(tools::command_line_text(args), r ? r->exit_code : -1,
                           r ? r->tail : std::string());
    }
    const auto root = nlohmann::json::parse(r->output, nullptr, false);
    ClipVideo v;
    if (!root.is_object() || !root.contains("streams") || root["streams"].empty()) {
        return v;
    }
    const auto& s = root["streams"][0];
    const std::string tb = s.value("time_base", "");
    const auto slash = tb.find('/');
    long long num = 0;
    long long den = 0;
    if (slash != std::string::npos) {
        std::from_chars(tb.data(), tb.data() + slash, num);
        std::from_chars(tb.data() + slash + 1, tb.data() + tb.size(), den);
    }
    if (num <= 0 || den <= 0) {
        return v;
    }
    // The muxer option takes a single number, so only a time base of the form 1/n is kept: 1/15360
    // gives 15360, while 1001/30000 gives 0, and piece_args then leaves the option out.
    v.timescale = num == 1 ? static_cast<int>(den) : 0;
    v.fps = tools::parse_frame_rate(s.value("r_frame_rate", ""));
    // An absent value counts as having B-frames, so a clip that can't be judged is encoded rather
    // than cut inexactly.
    v.has_b_frames = whole(s.value("has_b_frames", nlohmann::json(1))) != 0;
    long long end = 0;
    for (const auto& p : root.value("packets", nlohmann::json::array())) {
        const long long pts = whole(p.value("pts", nlohmann::json(0)));
        // Packets come in decoding order, so the last one listed need not end last; the maximum
        // finds the real end. At 1/15360, a final frame at 153088 lasting 512 ticks ends at
        // 153600, which is 10 s.
        end = std::max(end, pts + whole(p.value("duration", nlohmann::json(0))));
        if (p.value("flags", "").find('K') != std::string::npos) {
            v.key_frames.push_back(static_cast<double>(pts) * num / den);
        }
    }
    // plan_cuts searches from both ends and relies on ascending order.
    std::sort(v.key_frames.begin(), v.key_frames.end());
    v.duration = static_cast<double>(end) * num / den;
    return v;
}

// Needs a positive fps, which plan_join ensures. At 30 fps a fade of 0.25 s is 7.5 frames and
// becomes 7, while 0.26 s is 7.8 frames and becomes 8.
std::vector<double> frame_fades(const std::vector<double>& fades, double fps) {
    std::vector<double> out;
    for (double f : fades) {
        // Half a frame rounds down: the fades of a short clip must still fit into it.
        const double frames = std::max(1.0, std::ceil(f * fps - 0.5));
        out.push_back(frames / fps);
    }
    return out;
}

// Expects one fade per pair of neighbours, fades[i] lying between clips i and i + 1. For a middle
// clip of 10 s with key frames at 0, 1 and 8.75 and 1 s fades on both sides, in is 1 and out is
// 8.75, the last key frame not after 9.
std::optional<std::vector<Cut>> plan_cuts(const std::vector<ClipVideo>& clips,
                                          const std::vector<double>& fades) {
    std::vector<Cut> cuts;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const auto& kf = clips[i].key_frames;
        Cut c{0.0, clips[i].duration};
        if (i > 0) {
            const auto it = std::find_if(kf.begin(), kf.end(),
                                         [&](double t) { return t >= fades[i - 1] - TIME_EPS; });
            if (it == kf.end()) {
                return std::nullopt;
            }
            c.in = *it;
        }
        if (i + 1 < clips.size()) {
            const auto it = std::find_if(kf.rbegin(), kf.rend(), [&](double t) {
                return t <= clips[i].duration - fades[i] + TIME_EPS;
            });
            if (it == kf.rend()) {
                return std::nullopt;
            }
            c.out = *it;
        }
        // With out before in, the two overlaps would show the same frames twice. Equal values are
        // allowed: the body is then empty and the two pieces meet at that key frame.
        if (c.out < c.in - TIME_EPS) {
            return std::nullopt;
        }
        cuts.push_back(c);
    }
    return cuts;
}

// Six decimals match the microsecond grid that ffmpeg parses times to: 7/30 s is written as
// 0.233333.
std::string seek_time(double seconds) {
    return model::dec(std::round(seconds * 1e6) / 1e6, 6);
}

// The 0.01 matters when the time is a whole number of microseconds: 1.0 s becomes 0.999999, so the
// frame at 1.0 is left to the piece that follows. Without it that frame would sit right on the out
// point.
std::string out_time(double seconds) {
    // Strictly before the frame at `seconds`, and after the one before it.
    return model::dec(std::floor(seconds * 1e6 - 0.01) / 1e6, 6);
}

std::string crossfade_list_text(const std::vector<fs::path>& clips,
                                const std::vector<double>& durations,
                                const std::vector<fs::path>& pieces, const std::vector<Cut>& cuts) {
    std::string text;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        // A body within the tolerance of zero length is skipped, but its piece below is still
        // written. When joining end to end there are no pieces, and the list is just the clips in
        // order.
        if (cuts[i].out > cuts[i].in + TIME_EPS) {
            text += tools::concat_list_entry(clips[i]);
            if (cuts[i].in > TIME_EPS) {
                text += tools::concat_list_line("inpoint " + seek_time(cuts[i].in));
            }
            if (cuts[i].out < durations[i] - TIME_EPS) {
                text += tools::concat_list_line("outpoint " + out_time(cuts[i].out));
            }
        }
        if (i < pieces.size()) {
            text += tools::concat_list_entry(pieces[i]);
        }
    }
    return text;
}

// apad adds endless silence and atrim then stops at the picture's length, so short sound is filled
// up and long sound is cut. Input i of the ffmpeg command must be clip i, as the labels are built
// from the index.
std::string audio_graph(const std::vector<double>& durations, const std::vector<double>& fades) {
    std::string g;
    for (std::size_t i = 0; i < durations.size(); ++i) {
        g += "[" + std::to_string(i) +
             ":a]asetpts=PTS-STARTPTS,apad,atrim=duration=" + seek_time(durations[i]) + "[a" +
             std::to_string(i) + "];";
    }
    // This also holds for an empty list of fades, so a single clip goes through concat and still
    // ends in the label aout.
    if (std::all_of(fades.begin(), fades.end(), [](double f) { return f <= 0.0; })) {
        for (std::size_t i = 0; i < durations.size(); ++i) {
            g += "[a" + std::to_string(i) + "]";
        }
        return g + "concat=n=" + std::to_string(durations.size()) + ":v=0:a=1[aout]";
    }
    // Each crossfade feeds the next: three clips give a0 and a1 into x1, then x1 and a2 into aout.
    // Each one shortens the sound by its fade, so clips of 10, 8 and 6 s with two fades of 1 s
    // last 22 s, the same as the plan's length.
    std::string prev = "a0";
    for (std::size_t i = 1; i < durations.size(); ++i) {
        const std::string next = i + 1 == durations.size() ? "aout" : "x" + std::to_string(i);
        g += "[" + prev + "][a" + std::to_string(i) + "]acrossfade=d=" + seek_time(fades[i - 1]) +
             "[" + next + "]";
        g += i + 1 == durations.size() ? "" : ";";
        prev = next;
    }
    return g;
}

namespace {

std::vector<double> durations_of(const std::vector<ClipVideo>& clips) {
    std::vector<double> d;
    d.reserve(clips.size());
    for (const auto& c : clips) {
        d.push_back(c.duration);
    }
    return d;
}

double sum_of(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0);
}

bool allow_exact_cuts(const std::vector<ClipVideo>& clips) {
    return std::none_of(clips.begin(), clips.end(),
                        [](const ClipVideo& v) { return v.has_b_frames; });
}

// The cuts and overlaps of `clips` at the plan's fades; false when there are no such cuts.
bool plan_pieces(JoinPlan& plan, const std::vector<ClipVideo>& clips) {
    plan.durations = durations_of(clips);
    // Set even when no cuts are found, because the weights of the later steps are taken from it
    // before the clips are encoded.
    plan.length = std::max(0.0, sum_of(plan.durations) - sum_of(plan.fades));
    plan.cuts.clear();
    plan.overlaps.clear();
    // Whole clips need no key frames to cut at, so B-frames don't matter here and this case can't
    // fail.
    if (plan.end_to_end) {
        for (const auto& v : clips) {
            plan.cuts.push_back({0.0, v.duration});
        }
        return true;
    }
    auto cuts = allow_exact_cuts(clips) ? plan_cuts(clips, plan.fades) : std::nullopt;
    if (!cuts) {
        return false;
    }
    plan.cuts = std::move(*cuts);
    // Example: the first clip lasts 10 s and is cut at 8.75, the second is entered at 1.0, and the
    // fade is 1 s. The tail is 1.25 s, the head is 30 frames at 30 fps, and the piece lasts 1.25 -
    // 1 + 1 = 1.25 s. The head is counted at the first clip's rate, so both are taken to share it.
    for (std::size_t i = 0; i + 1 < clips.size(); ++i) {
        const ClipVideo& a = clips[i];
        const Cut& ca = plan.cuts[i];
        const Cut& cb = plan.cuts[i + 1];
        plan.overlaps.push_back({ca.out, a.duration - ca.out, std::llround(cb.in * a.fps), cb.in,
                                 plan.fades[i], a.duration - ca.out - plan.fades[i] + cb.in,
                                 a.timescale});
    }
    return true;
}

} // namespace

// Clamps the fades first, then decides between fading and joining end to end, and only then rounds
// to frames. One fade that is too short turns all of them off. The negated comparison also sends a
// NaN fade to the end-to-end case.
JoinPlan plan_join(const std::vector<ClipVideo>& clips, double fade_s) {
    JoinPlan plan;
    // A fade longer than a clip makes acrossfade drop the sound and still succeed.
    const std::vector<double> clamped = clamped_fades(durations_of(clips), fade_s);
    for (std::size_t i = 0; i < clamped.size(); ++i) {
        if (clamped[i] < fade_s && fade_s >= MIN_FADE_S) {
            plan.warnings.push_back(model::message(
                model::Msg::fade_shortened, {std::to_string(i + 1), std::to_string(i + 2),
                                             model::dec(clamped[i], 3), model::dec(fade_s, 3)}));
        }
    }
    // Written with three decimals, a shorter fade reads 0, and acrossfade takes d=0 for its
    // default of 44100 samples: sound would run ahead of the picture. Such clips are joined
    // end to end.
    plan.end_to_end =
        !(fade_s >= MIN_FADE_S) ||
        std::any_of(clamped.begin(), clamped.end(), [](double f) { return f < MIN_FADE_S; });
    // The first clip's rate sets the frame grid for all fades; 30 steps in when there are no clips
    // or the rate is unknown, so that frame_fades never divides by zero.
    const double fps = !clips.empty() && clips.front().fps > 0.0 ? clips.front().fps : 30.0;
    plan.fades =
        plan.end_to_end ? std::vector<double>(clamped.size(), 0.0) : frame_fades(clamped, fps);
    plan.widest_fade =
        plan.fades.empty() ? 0.0 : *std::max_element(plan.fades.begin(), plan.fades.end());
    // False when joining end to end, since plan_pieces then succeeds whatever the clips hold.
    plan.encode_clips = !plan_pieces(plan, clips);
    return plan;
}

// Replaces durations, length, cuts and overlaps but leaves the fades alone, as the new key frames
// were placed for them.
bool plan_cuts_again(JoinPlan& plan, const std::vector<ClipVideo>& clips) {
    return plan_pieces(plan, clips);
}

} // namespace detail

// A 10 s clip with a 1 s fade gets key frames at 1 and 8.75. At 2.2 s the margin shrinks to 0.1,
// giving 1 and 1.1. When two fades don't fit at all, both times fall on the fade, so the second
// never precedes the first.
std::vector<double> crossfade_key_frames(double duration, double fade_s) {
    const double margin = std::clamp((duration - 2.0 * fade_s) / 2.0, 0.0, detail::TAIL_MARGIN_S);
    return {fade_s, std::max(fade_s, duration - fade_s - margin)};
}

namespace {

using detail::ClipVideo;
using detail::Cut;

std::vector<std::string> piece_args(const fs::path& ffmpeg, const fs::path& a, const fs::path& b,
                                    const detail::Overlap& o, const fs::path& out) {
    // Both inputs are reset to start at 0, as xfade needs matching time lines. With a tail of 1.25
    // s and a fade of 1 s the offset is 0.25: the first clip plays alone that long, then fades.
    // Head frames past the fade follow unmixed up to the second clip's cut in.
    const std::string graph =
        "[0:v]setpts=PTS-STARTPTS[a];[1:v]trim=end_frame=" + std::to_string(o.head_frames) +
        ",setpts=PTS-STARTPTS[b];[a][b]xfade=transition=fade:duration=" +
        detail::seek_time(o.fade) + ":offset=" + detail::seek_time(o.tail - o.fade) +
        ",format=yuv420p[v]";
    std::vector<std::string> args{to_utf8(ffmpeg), "-y", "-ss", detail::seek_time(o.from), "-i",
                                  tools::path_arg(a),
                                  // No more of B than its head: the trim cuts it exactly.
                                  "-t", detail::seek_time(o.head + 1.0), "-i", tools::path_arg(b),
                                  "-filter_complex", graph, "-map", "[v]", "-an"};
    detail::append(args, detail::cuttable_video_encode_args({}));
    // Keeps the piece in the same time units as the copied bodies it is joined to by stream copy.
    if (o.timescale > 0) {
        args.insert(args.end(), {"-video_track_timescale", std::to_string(o.timescale)});
    }
    detail::append(args, detail::faststart_args());
    args.push_back(tools::path_arg(out));
    return args;
}

// A clip whose key frames do not allow exact cuts (B-frames, or none where the fades are),
// encoded once with them.
void make_cuttable(const fs::path& ffmpeg, const fs::path& clip, double duration, double fade,
                   const fs::path& out, const ProgressFn& on_progress) {
    // Only the picture is encoded; the sound is copied, and the question mark lets a clip without
    // sound pass.
    std::vector<std::string> args{to_utf8(ffmpeg), "-y",    "-i",   tools::path_arg(clip),
                                  "-map",          "0:v:0", "-map", "0:a?",
                                  "-c:a",          "copy"};
    detail::append(args, detail::cuttable_video_encode_args(crossfade_key_frames(duration, fade)));
    detail::append(args, detail::faststart_args());
    args.push_back(tools::path_arg(out));
    tools::run_ffmpeg_checked(args, duration, on_progress);
}

} // namespace

void build_highlights_crossfade(const fs::path& ffmpeg, const fs::path& ffprobe,
                                const std::vector<fs::path>& clips, const fs::path& out_path,
                                double fade_s, const LogFn& on_log, const ProgressFn& on_progress) {
    if (detail::joined_without_join(ffmpeg, clips, out_path, on_progress)) {
        return;
    }
    std::vector<fs::path> inputs;
    std::vector<ClipVideo> videos;
    for (const auto& c : clips) {
        inputs.push_back(detail::resolved(c));
        videos.push_back(detail::probe_clip_video(ffprobe, inputs.back()));
    }
    detail::JoinPlan plan = detail::plan_join(videos, fade_s);
    for (const auto& warning : plan.warnings) {
        if (on_log) {
            on_log(warning);
        }
    }

    const fs::path folder = detail::resolved(out_path).parent_path();
    fs::create_directories(folder);
    const std::string stem = "_" + to_utf8(out_path.stem());
    // Owns every temporary until the function returns or throws, since later steps read what
    // earlier ones wrote. The lambda returns the path by value, so it stays valid as the vector
    // grows.
    std::vector<std::unique_ptr<tools::TempFile>> temps;
    const auto temp = [&](const std::string& suffix) {
        temps.push_back(std::make_unique<tools::TempFile>(folder / from_utf8(stem + suffix)));
        return temps.back()->path();
    };

    // Each ffmpeg run counts by the seconds it writes: the encodes of clips from elsewhere, the
    // overlaps (a fade and a little of each side), then picture, sound and their muxing, each
    // as long as the highlights. An overlap's second is decoded twice and encoded, where the
    // picture's are copied: it counts as many, so that the join's progress moves with its time.
    constexpr double ENCODED_AGAINST_COPIED = 40.0;
    // The steps are gathered here and carried out by runs.run at the end. They capture the local
    // variables by reference and so see what earlier steps changed; only the index is captured by
    // value, because the loop is over by then.
    model::StepPlan runs;
    if (plan.encode_clips) {
        // Clips from elsewhere: one encode each gives them the key frames the cuts need.
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            // The widest fade serves every clip, so a narrower one just gets a slightly longer
            // overlap. The copy replaces the input for all later steps and is probed again, as its
            // times may differ from the source's.
            runs.add(videos[i].duration, [&, i](const ProgressFn& on) {
                const fs::path copy = temp("_clip_" + std::to_string(i + 1) + ".mp4");
                make_cuttable(ffmpeg, inputs[i], videos[i].duration, plan.widest_fade, copy, on);
                inputs[i] = copy;
                videos[i] = detail::probe_clip_video(ffprobe, copy);
            });
        }
        // Must come after all the encodes and before the first piece, since the overlaps stay
        // empty until the new key frames are known.
        runs.add(0.0, [&](const ProgressFn&) {
            if (!detail::plan_cuts_again(plan, videos)) {
                throw Error(model::message(model::Msg::no_cut_points, {to_utf8(out_path)}));
            }
        });
    }
    // Picture: bodies by stream copy, the overlaps encoded two clips at a time.
    std::vector<fs::path> pieces;
    // Counts the inputs and not plan.overlaps, which may still be empty here. For the same reason
    // the weight comes from the fades: a 1 s fade weighs 80, against 60 for copying a 60 s
    // picture.
    for (std::size_t i = 0; i + 1 < inputs.size() && !plan.end_to_end; ++i) {
        runs.add(ENCODED_AGAINST_COPIED * 2.0 * plan.fades[i], [&, i](const ProgressFn& on) {
            pieces.push_back(temp("_piece_" + std::to_string(i + 1) + ".mp4"));
            const detail::Overlap& o = plan.overlaps[i];
            tools::run_ffmpeg_checked(
                piece_args(ffmpeg, inputs[i], inputs[i + 1], o, pieces.back()), o.length, on);
        });
    }
    const fs::path picture = temp("_picture.mp4");
    runs.add(plan.length, [&](const ProgressFn& on) {
        // Written inside the step because inputs, pieces and cuts are final only now. The option
        // "-safe 0" lets the concat demuxer accept absolute paths.
        const fs::path list = temp("_list.txt");
        tools::write_file_atomically(
            list, detail::crossfade_list_text(inputs, plan.durations, pieces, plan.cuts));
        detail::run_concat({to_utf8(ffmpeg), "-y", "-f", "concat", "-safe", "0", "-i",
                            tools::path_arg(list), "-map", "0:v:0", "-c", "copy",
                            tools::path_arg(picture)},
                           plan.length, on);
    });
    // Sound: one graph over every clip's audio, small in memory since no picture is decoded.
    const fs::path sound = temp("_sound.m4a");
    runs.add(plan.length, [&](const ProgressFn& on) {
        std::vector<std::string> audio{to_utf8(ffmpeg), "-y"};
        // The order of the inputs must match the indexes in audio_graph, and by now they may be
        // the encoded copies.
        for (const auto& c : inputs) {
            audio.insert(audio.end(), {"-i", tools::path_arg(c)});
        }
        audio.insert(audio.end(),
                     {"-filter_complex", detail::audio_graph(plan.durations, plan.fades), "-map",
                      "[aout]", "-vn"});
        detail::append(audio, detail::audio_encode_args());
        audio.push_back(tools::path_arg(sound));
        tools::run_ffmpeg_checked(audio, plan.length, on);
    });
    // Picture and sound were both made to plan.length, so they can be copied together without
    // trimming.
    runs.add(plan.length, [&](const ProgressFn& on) {
        std::vector<std::string> mux{to_utf8(ffmpeg),          "-y", "-i",
                                     tools::path_arg(picture), "-i", tools::path_arg(sound)};
        mux.insert(mux.end(), {"-map", "0:v:0", "-map", "1:a:0", "-c", "copy"});
        detail::append(mux, detail::faststart_args());
        mux.push_back(tools::path_arg(out_path));
        tools::run_ffmpeg_checked(mux, plan.length, on);
    });
    runs.run(on_progress, 0.0, 1.0);
}

} // namespace velmora::exporter
