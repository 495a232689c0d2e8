// How a long piece of work talks back: one line of log text at a time, and its completion as
// a fraction from 0 to 1. The core never prints.
#pragma once

#include <functional>
#include <string>

namespace velmora {

using LogFn = std::function<void(const std::string&)>;
using ProgressFn = std::function<void(double)>;

} // namespace velmora
