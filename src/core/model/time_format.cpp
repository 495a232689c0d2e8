#include "core/model/time_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora::model {

std::string fmt_time(double t) {
    if (!(t > 0.0)) {
        t = 0.0; // negative and NaN both show as the start
    }
    const double minutes = std::floor(t / 60.0);
    const double seconds = std::floor(std::fmod(t, 60.0));
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02.0f:%02.0f", minutes, seconds);
    return buf;
}

std::string fmt_time_filename(double t) {
    std::string s = fmt_time(t);
    for (char& c : s) {
        if (c == ':') {
            c = '-';
        }
    }
    return s;
}

std::string fmt_duration(double seconds) {
    // Beyond any real job: a value this large only comes from a guess gone wrong.
    constexpr double MAX_SECONDS = 1e9;
    const long long total =
        seconds > 0.0 ? std::llround(std::min(seconds, MAX_SECONDS)) : 0; // NaN gives 0 too
    const long long h = total / 3600;
    const long long m = total / 60 % 60;
    const long long s = total % 60;
    char buf[48];
    if (h > 0) {
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", h, m, s);
    } else {
        std::snprintf(buf, sizeof buf, "%lld:%02lld", m, s);
    }
    return buf;
}

} // namespace velmora::model
