#include "core/pipeline/job_checks.h"

#include "core/model/error.h"
#include "core/model/events.h"
#include "core/model/hud_rect.h"
#include "core/model/limits.h"
#include "core/model/messages.h"

#include <algorithm>

namespace velmora::pipeline {

using model::Msg;
using model::number_text;

namespace {

void check_range(const model::Limit& limit, double value) {
    if (!limit.holds(value)) {
        throw Error(model::message(Msg::value_out_of_range,
                                   {model::message(limit.field), number_text(limit.low),
                                    number_text(limit.high), number_text(value)}));
    }
}

} // namespace

void check_job_values(const JobParams& p) {
    const auto& l = model::LIMITS;
    check_range(l.pre_s, p.pre_s);
    check_range(l.post_s, p.post_s);
    check_range(l.fade_s, p.fade_s);
    check_range(l.analysis_fps, p.analysis_fps);
    check_range(l.scale, p.scale);
    check_range(l.confirm_frames, p.confirm_frames);
    if (p.pre_s + p.post_s <= 0.0) {
        throw Error(model::message(Msg::clip_empty));
    }
    if (p.fade_s >= p.pre_s + p.post_s) {
        throw Error(model::message(Msg::fade_too_long, {number_text(p.fade_s), number_text(p.pre_s),
                                                        number_text(p.post_s)}));
    }
    // The delivered files are listed one per line for scripts.
    if (p.output_dir.find_first_of("\r\n") != std::string::npos) {
        throw Error(model::message(Msg::output_line_break, {p.output_dir}));
    }
}

RecordingFacts probe_recording(const std::filesystem::path& ffprobe,
                               const std::filesystem::path& recording) {
    RecordingFacts f;
    // The first probe throws when it hangs (a recording on a dead network share): the user
    // must hear that, not "not a video". The others then answer in time.
    f.duration = tools::ffprobe_duration_checked(ffprobe, recording);
    f.video = tools::ffprobe_video_props_checked(ffprobe, recording);
    f.audio = tools::ffprobe_list_audio_streams_checked(ffprobe, recording);
    return f;
}

std::vector<std::string> check_recording(const RecordingFacts& f, const std::string& name) {
    const bool has_video = f.video.known && f.video.w > 0 && f.video.h > 0;
    if (!has_video) {
        // ffprobe that reads neither a duration nor a track does not know the file at all.
        throw Error(model::message(
            f.duration || !f.audio.empty() ? Msg::no_video_stream : Msg::not_a_video, {name}));
    }
    const std::string w = std::to_string(f.video.w);
    const std::string h = std::to_string(f.video.h);
    if (f.video.w < model::MIN_RECORDING_WIDTH || f.video.h < model::MIN_RECORDING_HEIGHT) {
        throw Error(model::message(Msg::recording_too_small, {name, w, h}),
                    ErrorKind::bad_recording);
    }
    std::vector<std::string> warnings;
    if (!model::is_16_by_9(f.video.w, f.video.h)) {
        warnings.push_back(model::message(Msg::not_16_by_9, {w, h}));
    }
    if (f.audio.empty()) {
        // The picture is all the analysis needs; the clips get silence instead.
        warnings.push_back(model::message(Msg::silent_recording, {name}));
    }
    return warnings;
}

namespace {

// Frame-rate rounding and a lead-in without video differ by a second or two, never more.
double slack_of(double seconds) {
    return std::max(5.0, 0.05 * seconds);
}

} // namespace

std::optional<std::string> truncation_warning(std::optional<double> stated, double decoded) {
    if (!stated || !(decoded > 0.0)) {
        return std::nullopt;
    }
    if (*stated <= decoded + slack_of(*stated)) {
        return std::nullopt;
    }
    return model::message(Msg::recording_truncated,
                          {model::dec(*stated, 1), model::dec(decoded, 1)});
}

DecodedVerdict check_decoded(std::optional<double> stated, double decoded,
                             const std::function<std::optional<double>()>& readable,
                             const std::string& name) {
    if (!(decoded > 0.0)) {
        throw Error(model::message(Msg::analysis_no_frames, {name}));
    }
    auto warning = truncation_warning(stated, decoded);
    if (!warning) {
        return {};
    }
    // The index of a recording whose recorder crashed promises more than its data holds, and
    // a demux to the end of the data finds as little as ffmpeg delivered. An ffmpeg that
    // stopped early, yet said nothing, delivered less than that demux finds.
    const auto holds = readable();
    if (!holds) {
        return {std::move(warning), false};
    }
    if (decoded + slack_of(*holds) < *holds) {
        throw Error(model::message(Msg::analysis_frames_missing,
                                   {name, model::dec(decoded, 1), model::dec(*holds, 1)}));
    }
    return {std::move(warning), true};
}

} // namespace velmora::pipeline
