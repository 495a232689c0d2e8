// The entries of the audio drop-down for a recording: one per audio stream ("2 - Mic",
// "1 - aac (2ch)" or just "3"), then the mixes "1+2" and "1+2+3" where there are enough
// streams.
#pragma once

#include "core/tools/probe.h"

#include <QStringList>

#include <vector>

namespace velmora::app {

QStringList audio_entry_labels(const std::vector<tools::AudioStreamInfo>& streams);

} // namespace velmora::app
