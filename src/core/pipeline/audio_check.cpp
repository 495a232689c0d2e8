#include "core/pipeline/audio_check.h"

#include "core/pipeline/workdir.h"

#include <algorithm>
#include <string_view>

namespace velmora::pipeline {

namespace {

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool contains(const std::vector<int>& v, long long x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// max(0, n - 1) without overflowing on absurdly long digit strings.
long long position_of(std::string_view digits) {
    long long n = 0;
    for (char c : digits) {
        n = std::min<long long>(n * 10 + (c - '0'), 1'000'000'000LL);
    }
    return std::max(0LL, n - 1);
}

} // namespace

std::string check_audio_mode(const std::string& raw, const std::vector<int>& positions) {
    std::string token = trim(raw);
    if (token.empty()) {
        token.assign(1, '1'); // assign(), not = "1": dodges a false -Wrestrict of GCC 12
    }
    const bool is_mix = token.rfind("mix_", 0) == 0;
    if (!all_digits(token) && token != "mix_all" && !is_mix) {
        return "1";
    }
    if (all_digits(token)) {
        if (!positions.empty() && !contains(positions, position_of(token))) {
            return std::to_string(positions.front() + 1);
        }
        return token;
    }
    if (token == "mix_all") {
        return token;
    }
    std::vector<long long> valid;
    std::size_t start = token.find('_') + 1;
    while (start <= token.size()) {
        const auto end = token.find('_', start);
        const std::string_view piece(token.data() + start,
                                     (end == std::string::npos ? token.size() : end) - start);
        if (all_digits(piece)) {
            const long long pos = position_of(piece);
            if (contains(positions, pos) &&
                std::find(valid.begin(), valid.end(), pos) == valid.end()) {
                valid.push_back(pos);
            }
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    // A mix needs two real streams; otherwise the first stream is taken, not the valid one.
    return valid.size() < 2 ? "1" : token;
}

} // namespace velmora::pipeline
