#include "core/export/audio_mode.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace velmora::exporter {

namespace {

bool contains(const std::vector<int>& v, int x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const auto at = s.find(sep, from);
        parts.push_back(s.substr(from, at == std::string_view::npos ? s.npos : at - from));
        if (at == std::string_view::npos) {
            return parts;
        }
        from = at + 1;
    }
}

} // namespace

bool detail::all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int detail::position_of(std::string_view digits) {
    long long n = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (r.ec == std::errc::result_out_of_range || n > INT_MAX) {
        return INT_MAX - 1; // no recording has that many streams: falls back like any missing one
    }
    return static_cast<int>(std::max(0LL, n - 1));
}

AudioSelection select_audio(std::string_view audio_mode, const std::vector<int>& positions) {
    AudioSelection sel;
    if (positions.empty()) {
        return sel;
    }
    std::optional<int> selected;
    std::vector<int> mix;
    if (detail::all_digits(audio_mode)) {
        selected = detail::position_of(audio_mode);
        if (!contains(positions, *selected)) {
            selected = positions.front();
        }
    } else if (audio_mode.starts_with("mix_")) {
        auto pieces = split(audio_mode, '_');
        pieces.erase(pieces.begin());
        std::erase_if(pieces, [](std::string_view p) { return !detail::all_digits(p); });
        for (auto piece : pieces) {
            const int pos = detail::position_of(piece);
            if (contains(positions, pos) && !contains(mix, pos)) {
                mix.push_back(pos);
            }
        }
        if (mix.size() == 1) {
            selected = mix.front();
        }
        if (mix.size() < 2) {
            mix.clear();
        }
    }
    if (mix.size() >= 2) {
        sel.mix = std::move(mix);
    } else if (audio_mode == "mix_all" && positions.size() >= 2) {
        sel.mix = positions;
    } else {
        sel.stream = selected.value_or(positions.front());
    }
    return sel;
}

std::string amix_graph(const std::vector<int>& mix) {
    std::string g;
    for (int pos : mix) {
        g += "[0:a:" + std::to_string(pos) + "]";
    }
    g += "amix=inputs=" + std::to_string(mix.size()) + ":duration=first:dropout_transition=0[aout]";
    return g;
}

std::vector<std::string> audio_args(std::string_view audio_mode,
                                    const std::vector<int>& positions) {
    const AudioSelection sel = select_audio(audio_mode, positions);
    std::vector<std::string> a;
    if (!sel.mix.empty()) {
        a = {"-filter_complex", amix_graph(sel.mix), "-map", "[aout]"};
    } else if (sel.stream) {
        a = {"-map", "0:a:" + std::to_string(*sel.stream)};
    } else {
        return a;
    }
    a.insert(a.end(), {"-c:a", "aac", "-b:a", "192k"});
    return a;
}

} // namespace velmora::exporter
