// Times in the recording as the review panel shows them and as the user types them for
// "Add goal at…". Qt Core only, so that the parse can be tested and fuzzed without a window.
#pragma once

#include <QString>

#include <optional>

namespace velmora::app {

// "1:02:03" or "12:34" for a time in the recording, and back (also plain seconds); no value
// for text that is no time.
QString recording_time_text(double seconds);
std::optional<double> parse_recording_time(const QString& text);

} // namespace velmora::app
