// How a long piece of work talks back: one line of log text at a time, its completion as a
// fraction from 0 to 1, and the stage it has begun. The core never prints.
#pragma once

#include "core/model/stage.h"

#include <functional>
#include <string>

namespace velmora {

using LogFn = std::function<void(const std::string&)>;
using ProgressFn = std::function<void(double)>;
using StageFn = std::function<void(const model::Stage&)>;

} // namespace velmora
