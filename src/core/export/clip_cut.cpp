/*
 * Cuts one clip out of a recording and re-encodes it, with generated silence where the recording
 * has no sound. cut_clip_args() lays out the command line in the order inputs, output seek, stream
 * maps, encoders, output path; cut_clip() runs it with the seek lead that suits the recording.
 * Both take their times through clip_window(), so the length given for progress is that of the
 * clip written.
 */
#include "core/export/clip_cut.h"
#include "core/model/events.h"

#include "core/export/arg_text.h"
#include "core/export/audio_mode.h"
#include "core/model/utf8_path.h"
#include "core/tools/ffmpeg_runner.h"
#include "core/tools/media_input.h"
#include "core/tools/path_arg.h"
#include "core/tools/process.h"

#include <algorithm>
#include <utility>

namespace velmora::exporter {

namespace {

// Start raised to 0, end to at least start + 0.01 s.
std::pair<double, double> clip_window(double start_s, double end_s) {
    const double start = std::max(0.0, start_s);
    // Keeps the length positive: -2 to 5 becomes 0 to 5, and 8 to 3 becomes 8 to 8.01.
    return {start, std::max(start + 0.01, end_s)};
}

} // namespace

std::vector<std::string> cut_clip_args(const std::filesystem::path& ffmpeg,
                                       const std::filesystem::path& input_video, double start_s,
                                       double end_s, const std::filesystem::path& out_path,
                                       std::string_view audio_mode,
                                       const std::optional<std::vector<int>>& audio_stream_indices,
                                       const std::vector<double>& key_frames_at,
                                       double seek_lead_s) {
    const auto [start, end] = clip_window(start_s, end_s);
    // With start 10, end 15 and a lead of 3, reading begins at 7 and the first 3 s are dropped
    // later; with start 2 it begins at 0 and 2 s are dropped. A negative lead counts as 0.
    const double seek = std::max(0.0, start - std::max(0.0, seek_lead_s));
    // Both times stand before the input and are positions in the recording, so -to takes the end,
    // not the length.
    std::vector<std::string> a{to_utf8(ffmpeg),     "-y",  "-ss",
                               model::dec(seek, 3), "-to", model::dec(end, 3)};
    detail::append(a, tools::input_args(input_video));
    // An absent list counts as no audio, just like an empty one: the clip then gets silence.
    const std::vector<int> positions = audio_stream_indices.value_or(std::vector<int>{});
    if (positions.empty()) {
        // A clip without sound would break every audio crossfade of the joins. As long as what
        // is read of the recording: the lead below is dropped from both.
        detail::append(a, detail::silent_audio_input_args(end - seek));
    }
    // This -ss has to follow all inputs to act on the output; ahead of one it would seek in that
    // input instead.
    if (seek < start) {
        // The lead is decoded but not written; the clip's times begin at its start.
        a.insert(a.end(), {"-ss", model::dec(start - seek, 3)});
    }
    a.insert(a.end(), {"-map", "0:v:0"});
    if (positions.empty()) {
        // The silence is input 1 because the recording was added first, as input 0.
        a.insert(a.end(), {"-map", "1:a:0"});
        detail::append(a, detail::audio_encode_args());
    } else {
        detail::append(a, audio_args(audio_mode, positions));
    }
    // B-frames are given up only when key frames are asked for, that is, when a join will cut the
    // clip by stream copy.
    detail::append(a, key_frames_at.empty() ? detail::video_encode_args()
                                            : detail::cuttable_video_encode_args(key_frames_at));
    detail::append(a, detail::faststart_args());
    a.push_back(tools::path_arg(out_path));
    return a;
}

void cut_clip(const std::filesystem::path& ffmpeg, const std::filesystem::path& input_video,
              double start_s, double end_s, const std::filesystem::path& out_path,
              std::string_view audio_mode,
              const std::optional<std::vector<int>>& audio_stream_indices,
              const std::vector<double>& key_frames_at, const ProgressFn& on_progress) {
    // The length leaves out the seek lead, whose frames are not written. The raw times are passed
    // on below, since cut_clip_args() clamps them itself.
    const auto [start, end] = clip_window(start_s, end_s);
    tools::run_ffmpeg_to_end(cut_clip_args(ffmpeg, input_video, start_s, end_s, out_path,
                                           audio_mode, audio_stream_indices, key_frames_at,
                                           tools::seek_lead_s(input_video)),
                             end - start, on_progress);
}

} // namespace velmora::exporter
