// Times of the recording as MM:SS for log lines and MM-SS for file names, and lengths of time
// as a clock shows them.
#pragma once

#include <string>

namespace velmora::model {

// Minutes are not wrapped into hours: 7500 s gives "125:00". Negative times give "00:00".
std::string fmt_time(double t);
std::string fmt_time_filename(double t);

// A length of time to the nearest second: "0:42", "12:05", "1:02:07". Negative gives "0:00".
std::string fmt_duration(double seconds);

} // namespace velmora::model
