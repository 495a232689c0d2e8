#include "core/model/time_left.h"

#include <algorithm>
#include <cmath>

namespace velmora::model {

namespace {

// The share of a new rate measured over `dt` seconds in the smoothed rate.
double weight_of(double dt) {
    return 1.0 - std::exp(-dt / TimeLeft::SMOOTHING_S);
}

} // namespace

void TimeLeft::update(double elapsed_s, double fraction) {
    if (!std::isfinite(elapsed_s) || !std::isfinite(fraction)) {
        return;
    }
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (!started_) {
        if (elapsed_s >= MIN_ELAPSED_S && fraction >= MIN_FRACTION) {
            // The average so far is the best first guess.
            started_ = true;
            t_ = elapsed_s;
            f_ = fraction;
            rate_ = fraction / elapsed_s;
        }
        return;
    }
    const double dt = elapsed_s - t_;
    if (dt <= 0.0) {
        // Reports in the same instant add up to one step of progress over the next interval.
        return;
    }
    // Weighted by the time it took, a sudden jump moves the rate by about jump / SMOOTHING_S:
    // quick steps speed the estimate up without making it collapse.
    const double rate = std::max(0.0, fraction - f_) / dt;
    rate_ += weight_of(dt) * (rate - rate_);
    t_ = elapsed_s;
    f_ = std::max(f_, fraction);
}

std::optional<double> TimeLeft::seconds_left(double elapsed_s) const {
    if (!started_) {
        return std::nullopt;
    }
    if (f_ >= 1.0) {
        return 0.0;
    }
    const double silent = std::isfinite(elapsed_s) ? std::max(0.0, elapsed_s - t_) : 0.0;
    const double rate = rate_ * (1.0 - weight_of(silent));
    if (!(rate > 0.0)) {
        return std::nullopt;
    }
    const double left = (1.0 - f_) / rate;
    if (left > MAX_SECONDS) {
        return std::nullopt;
    }
    return left;
}

} // namespace velmora::model
