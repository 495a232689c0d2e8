#include "core/model/time_format.h"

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

} // namespace velmora::model
