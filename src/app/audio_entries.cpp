/*
 * Turns the probed streams into labels in their given order, preferring a stream's title, then its
 * codec and channel count, then its bare number.
 */
#include "app/audio_entries.h"

namespace velmora::app {

QStringList audio_entry_labels(const std::vector<tools::AudioStreamInfo>& streams) {
    QStringList labels;
    for (const auto& s : streams) {
        // Index 0 is shown as 1, the same numbering the mixes below use.
        const QString n = QString::number(s.index + 1);
        const QString title = QString::fromStdString(s.title);
        const QString codec = QString::fromStdString(s.codec);
        if (!title.trimmed().isEmpty()) {
            labels << n + " - " + title;
        } else if (!codec.trimmed().isEmpty()) {
            labels << n + " - " + codec + " (" + QString::number(s.channels) + "ch)";
        } else {
            labels << n;
        }
    }
    if (streams.size() >= 2) {
        labels << "1+2";
    }
    if (streams.size() >= 3) {
        labels << "1+2+3";
    }
    return labels;
}

} // namespace velmora::app
