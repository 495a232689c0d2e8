// Checks the user's audio choice against the recording's audio streams before any cut, so
// every clip of a job uses one valid selection.
#pragma once

#include <string>
#include <vector>

namespace velmora::pipeline {

// `token`: "n", "mix_a_b...", "mix_all" (anything else means the first stream).
// `positions`: the recording's audio stream positions, from 0.
std::string check_audio_mode(const std::string& token, const std::vector<int>& positions);

} // namespace velmora::pipeline
