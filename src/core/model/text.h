// Small text helpers shared by every module.
#pragma once

#include <string>

namespace velmora::model {

// White space removed at both ends.
std::string trim(const std::string& s);

} // namespace velmora::model
