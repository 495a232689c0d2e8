// The audio-mode token that selects a clip's sound: "n" for one audio stream (counted from 1),
// "mix_a_b..." for a mix of the listed streams, "mix_all" for all of them; anything else means
// the first stream. Read here once for the job's check, the cuts, the window and the CLI.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::model {

inline constexpr std::string_view AUDIO_MIX_PREFIX = "mix_";
inline constexpr std::string_view AUDIO_MIX_ALL = "mix_all";

// A token as read, before it meets a recording. Streams are positions among the recording's
// audio streams, from 0: token number n is position n - 1, and "0" counts as "1".
struct AudioChoice {
    enum class Kind {
        first,   // not a token of the other kinds
        stream,  // digits only
        mix,     // "mix_" and numbers joined by "_"
        mix_all, // exactly "mix_all"
    };
    Kind kind = Kind::first;
    // Kind::stream: the stream; none when the number is too large to be any stream.
    std::optional<int> stream;
    // Kind::mix: the listed streams in the order written, repeats kept. Pieces that are not
    // digits only, or too large to be any stream, are left out.
    std::vector<int> mix;

    // Kind::stream: the stream is one of `positions`.
    bool stream_present(const std::vector<int>& positions) const;
    // Kind::mix: the listed streams that are among `positions`, each once, in the order listed.
    std::vector<int> mix_present(const std::vector<int>& positions) const;

    friend bool operator==(const AudioChoice&, const AudioChoice&) = default;
};

// Case-sensitive and without trimming: " 2" and "MIX_1_2" are Kind::first.
AudioChoice parse_audio_token(std::string_view token);

// "mix_" followed by `numbers` joined by "_", each as written.
std::string audio_mix_token(const std::vector<std::string>& numbers);

} // namespace velmora::model
