// Small text helpers shared by every module.
#pragma once

#include <cstddef>
#include <string>

namespace velmora::model {

// White space removed at both ends.
std::string trim(const std::string& s);

// `s` unchanged when it has at most `max_bytes`, else its start and its larger end, together
// `max_bytes` long, around a note of how many bytes were left out. Never cuts a UTF-8
// character.
std::string cut_middle(const std::string& s, std::size_t max_bytes);

} // namespace velmora::model
