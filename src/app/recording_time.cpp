#include "app/recording_time.h"

#include "core/model/time_format.h"

#include <QRegularExpression>

#include <cmath>

namespace velmora::app {

QString recording_time_text(double seconds) {
    return QString::fromStdString(model::fmt_duration(seconds));
}

std::optional<double> parse_recording_time(const QString& text) {
    const QString t = text.trimmed().replace(',', '.');
    static const QRegularExpression clock(R"(^(?:(\d+):)?(\d{1,2}):(\d{1,2}(?:\.\d+)?)$)");
    static const QRegularExpression plain(R"(^\d+(?:\.\d+)?$)");
    std::optional<double> seconds;
    if (const auto m = clock.match(t); m.hasMatch()) {
        const double h = m.captured(1).isEmpty() ? 0.0 : m.captured(1).toDouble();
        const double min = m.captured(2).toDouble();
        const double s = m.captured(3).toDouble();
        if (min >= 60 || s >= 60) {
            return std::nullopt;
        }
        seconds = h * 3600 + min * 60 + s;
    } else if (plain.match(t).hasMatch()) {
        seconds = t.toDouble();
    }
    // Hundreds of digits are no time: the goal would have no place in the recording, and the
    // events file could not hold it.
    return seconds && std::isfinite(*seconds) ? seconds : std::nullopt;
}

} // namespace velmora::app
