// One progress range shared by the consecutive steps of a piece of work, each step getting
// a part in proportion to its weight (the seconds of media it writes), so that the whole
// moves steadily through steps of very different lengths.
#pragma once

#include "core/model/callbacks.h"

#include <cstddef>
#include <vector>

namespace velmora::model {

class ProgressSplit {
public:
    // Steps share `from`..`to` in the order of `weights`. A negative or non-finite weight
    // counts as 0; when all are 0 the steps share equally.
    ProgressSplit(ProgressFn sink, const std::vector<double>& weights, double from = 0.0,
                  double to = 1.0);

    // Step `i` has done `fraction` (0..1) of its own work. Only values above the last one
    // reach the sink, so a step that starts over or ends early never moves it back.
    void report(std::size_t i, double fraction);
    // The same as a callback; it refers to this object.
    ProgressFn step(std::size_t i);

    // Where step `i` begins and ends in the range.
    double start_of(std::size_t i) const;
    double end_of(std::size_t i) const;

private:
    ProgressFn sink_;
    double from_;
    double to_;
    std::vector<double> bounds_; // share of the range done before each step, and 1 at the end
    double last_ = -1.0;
};

} // namespace velmora::model
