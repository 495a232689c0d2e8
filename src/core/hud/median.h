// The median used across the analyser: the middle value, or the mean of the two middle
// values for an even count.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velmora::hud::detail {

// `v` must not be empty. Computed in T, so float lists keep float rounding.
template <class T> T median_of(std::vector<T> v) {
    const std::size_t n = v.size();
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(v.begin(), mid, v.end());
    const T upper = *mid;
    if (n % 2 == 1) {
        return upper;
    }
    const T lower = *std::max_element(v.begin(), mid);
    return (lower + upper) / T(2);
}

} // namespace velmora::hud::detail
