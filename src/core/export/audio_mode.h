// The audio-mode token ("2", "mix_1_2", "mix_all", ...) turned into the audio a clip keeps:
// one stream of the recording, a mix of several into one track, or none at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::exporter {

// What a cut maps. With audio present exactly one of `mix` (two or more positions, in
// order) and `stream` is set; without audio neither is.
struct AudioSelection {
    std::vector<int> mix;
    std::optional<int> stream;

    friend bool operator==(const AudioSelection&, const AudioSelection&) = default;
};

// `positions`: the audio stream positions of the recording (0, 1, ...; empty without audio).
AudioSelection select_audio(std::string_view audio_mode, const std::vector<int>& positions);

// The mix graph, e.g. "[0:a:0][0:a:1]amix=inputs=2:duration=first:dropout_transition=0[aout]".
std::string amix_graph(const std::vector<int>& mix);

// The audio part of a cut's command line, from the mapping to the encoder options; empty
// when the recording has no audio.
std::vector<std::string> audio_args(std::string_view audio_mode, const std::vector<int>& positions);

} // namespace velmora::exporter
