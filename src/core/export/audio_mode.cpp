/*
 * Turns the audio token and the recording's stream positions into either a mix or a single stream,
 * and that choice into ffmpeg arguments. A token that matches no stream present falls back to the
 * first one, so a recording with audio keeps some sound.
 */
#include "core/export/audio_mode.h"

#include "core/export/arg_text.h"
#include "core/model/audio_token.h"

namespace velmora::exporter {

AudioSelection select_audio(std::string_view audio_mode, const std::vector<int>& positions) {
    AudioSelection sel;
    if (positions.empty()) {
        return sel;
    }
    using Kind = model::AudioChoice::Kind;
    const model::AudioChoice choice = model::parse_audio_token(audio_mode);
    std::vector<int> mix;
    if (choice.kind == Kind::mix) {
        mix = choice.mix_present(positions);
    } else if (choice.kind == Kind::mix_all) {
        mix = positions;
    }
    // A mix of everything over positions {0} ends as stream 0 without a filter graph; an empty mix
    // falls through to the single-stream choices.
    if (mix.size() >= 2) {
        sel.mix = std::move(mix);
    } else if (mix.size() == 1) {
        sel.stream = mix.front(); // a mix of one: that stream alone
    } else if (choice.stream_present(positions)) {
        sel.stream = choice.stream;
    } else {
        sel.stream = positions.front();
    }
    return sel;
}

std::string amix_graph(const std::vector<int>& mix) {
    std::string g;
    for (int pos : mix) {
        g += "[0:a:" + std::to_string(pos) + "]";
    }
    // The inputs count must equal the number of labels written before it; duration=first ends the
    // mix with the first listed stream, even if another runs longer.
    g += "amix=inputs=" + std::to_string(mix.size()) + ":duration=first:dropout_transition=0[aout]";
    return g;
}

std::vector<std::string> audio_args(std::string_view audio_mode,
                                    const std::vector<int>& positions) {
    const AudioSelection sel = select_audio(audio_mode, positions);
    std::vector<std::string> a;
    if (!sel.mix.empty()) {
        // The mapped label must be the one that amix_graph() gives its output.
        a = {"-filter_complex", amix_graph(sel.mix), "-map", "[aout]"};
    } else if (sel.stream) {
        a = {"-map", "0:a:" + std::to_string(*sel.stream)};
    } else {
        return a;
    }
    detail::append(a, detail::audio_encode_args());
    return a;
}

} // namespace velmora::exporter
