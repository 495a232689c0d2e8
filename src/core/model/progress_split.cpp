/*
 * Turns each step's own fraction into one rising value. The constructor sums the weights into
 * cumulative bounds, start_of and end_of map those onto the range, and report interpolates between
 * the two.
 */
#include "core/model/progress_split.h"

#include <algorithm>
#include <cmath>

namespace velmora::model {

ProgressSplit::ProgressSplit(ProgressFn sink, const std::vector<double>& weights, double from,
                             double to)
    : sink_(std::move(sink)), from_(from), to_(to) {
    double total = 0.0;
    for (double w : weights) {
        total += std::isfinite(w) && w > 0.0 ? w : 0.0;
    }
    // Weights {1, 3} give the bounds 0, 0.25, 1, so step 1 half done on 0..1 reports 0.25 + 0.75 *
    // 0.5 = 0.625.
    bounds_.push_back(0.0);
    double done = 0.0;
    for (double w : weights) {
        if (total > 0.0) {
            done += std::isfinite(w) && w > 0.0 ? w / total : 0.0;
        } else {
            done += 1.0 / static_cast<double>(weights.size());
        }
        bounds_.push_back(std::min(done, 1.0));
    }
    // With no weights the single bound 0 becomes 1, so start_of and end_of both return to_.
    bounds_.back() = 1.0; // no rounding short of the end
}

double ProgressSplit::start_of(std::size_t i) const {
    const double share = bounds_[std::min(i, bounds_.size() - 1)];
    return from_ + (to_ - from_) * share;
}

double ProgressSplit::end_of(std::size_t i) const {
    const double share = bounds_[std::min(i + 1, bounds_.size() - 1)];
    return from_ + (to_ - from_) * share;
}

void ProgressSplit::report(std::size_t i, double fraction) {
    // NaN must be caught first, as clamp would not bring it into range.
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    const double value = start_of(i) + (end_of(i) - start_of(i)) * f;
    if (value <= last_) {
        return;
    }
    last_ = value;
    if (sink_) {
        sink_(value);
    }
}

ProgressFn ProgressSplit::step(std::size_t i) {
    return [this, i](double fraction) { report(i, fraction); };
}

} // namespace velmora::model
