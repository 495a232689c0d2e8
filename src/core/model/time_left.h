// How long a job still needs, estimated from its progress reports for a "3:12 left" beside a
// progress bar. The rate of progress is smoothed over about half a minute, so that a quick or
// a slow step moves the estimate gradually instead of making it jump.
#pragma once

#include <optional>

namespace velmora::model {

class TimeLeft {
public:
    // Below these there is too little to go on: the first seconds of a job are mostly start-up.
    static constexpr double MIN_ELAPSED_S = 3.0;
    static constexpr double MIN_FRACTION = 0.01;
    // Time constant of the smoothing of the rate.
    static constexpr double SMOOTHING_S = 30.0;
    // Longer estimates are no estimates.
    static constexpr double MAX_SECONDS = 100.0 * 3600.0;

    // One progress report: seconds since the job began and the fraction done (0..1). Reports
    // that go back in time are ignored; a fraction that goes back counts as no progress.
    void update(double elapsed_s, double fraction);

    // Seconds left at `elapsed_s` (not before the last report), or none while there is too
    // little to go on. Time since the last report counts as time without progress, so the
    // estimate grows while a step is silent.
    std::optional<double> seconds_left(double elapsed_s) const;

private:
    bool started_ = false;
    double t_ = 0.0;    // elapsed seconds at the last report
    double f_ = 0.0;    // the highest fraction reported
    double rate_ = 0.0; // smoothed fraction per second
};

} // namespace velmora::model
