// Times of the recording as MM:SS for log lines and MM-SS for file names.
#pragma once

#include <string>

namespace velmora::model {

// Minutes are not wrapped into hours: 7500 s gives "125:00". Negative times give "00:00".
std::string fmt_time(double t);
std::string fmt_time_filename(double t);

} // namespace velmora::model
