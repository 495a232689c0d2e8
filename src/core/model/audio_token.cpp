/*
 * Turns a token into an AudioChoice without knowing the recording, and builds mix tokens from
 * numbers. Parsing converts numbers counted from 1 into positions from 0; the two _present methods
 * later hold these against the positions a recording has. An unusable number leaves the stream
 * unset or its mix piece out.
 */
#include "core/model/audio_token.h"

#include "core/model/text.h"

#include <algorithm>
#include <charconv>

namespace velmora::model {

namespace {

bool contains(const std::vector<int>& v, int x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// A number too large for an int names no stream of any recording.
std::optional<int> position_of(std::string_view digits) {
    int n = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) {
        return std::nullopt;
    }
    // "3" gives 2; "0" would give -1 and is lifted to 0.
    return std::max(0, n - 1);
}

} // namespace

bool AudioChoice::stream_present(const std::vector<int>& positions) const {
    return stream && contains(positions, *stream);
}

std::vector<int> AudioChoice::mix_present(const std::vector<int>& positions) const {
    std::vector<int> out;
    for (int pos : mix) {
        // With mix {2, 0, 2} and positions {0, 1, 2} the second 2 is already in out, so the result
        // is {2, 0}.
        if (contains(positions, pos) && !contains(out, pos)) {
            out.push_back(pos);
        }
    }
    return out;
}

AudioChoice parse_audio_token(std::string_view token) {
    AudioChoice c;
    if (all_digits(token)) {
        c.kind = AudioChoice::Kind::stream;
        c.stream = position_of(token);
    } else if (token == AUDIO_MIX_ALL) {
        // Tested before the prefix, which "mix_all" also starts with; the other order would read
        // it as a mix without streams.
        c.kind = AudioChoice::Kind::mix_all;
    } else if (token.starts_with(AUDIO_MIX_PREFIX)) {
        c.kind = AudioChoice::Kind::mix;
        std::string_view rest = token.substr(AUDIO_MIX_PREFIX.size());
        for (;;) {
            // "mix_2_x_3" yields the pieces 2, x and 3, so mix becomes {1, 2}. After the last
            // piece at is npos: substr takes the whole rest and the loop ends.
            const auto at = rest.find('_');
            const std::string_view piece = rest.substr(0, at);
            if (all_digits(piece)) {
                if (const auto pos = position_of(piece)) {
                    c.mix.push_back(*pos);
                }
            }
            if (at == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(at + 1);
        }
    }
    return c;
}

std::string audio_mix_token(const std::vector<std::string>& numbers) {
    std::string token(AUDIO_MIX_PREFIX);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        token += (i == 0 ? "" : "_") + numbers[i];
    }
    return token;
}

} // namespace velmora::model
