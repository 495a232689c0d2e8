// How long a job still needs, for a "3:12 left" beside a progress bar, and the bar itself:
// both come from the work, the seconds of recording still to decode and the seconds of clips
// still to encode, join and copy, each at the rate this job has shown for that kind of work.
// The bar is the share of the job's time that has passed, so that it moves as the clock
// does, through a long decode and a long cut alike.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

namespace velmora::model {

enum class WorkKind {
    decode, // reading the recording for the analysis
    clip,   // cutting short clips: each starts a child and seeks, so a second costs more
    encode, // cutting whole matches
    join,   // joining clips into highlights: mostly copies, the sound and the fades encoded
    copy,   // joining whole matches end to end: copies only
};
inline constexpr std::size_t WORK_KINDS = 5;

// A job's work in seconds of media: all it will do (as far as known, or forecast) and what
// it has done, by kind.
struct Work {
    std::array<double, WORK_KINDS> planned{};
    std::array<double, WORK_KINDS> done{};
    WorkKind current = WorkKind::decode; // what it is doing now
};

class TimeLeft {
public:
    // Below these there is too little to go on: the first seconds of a job are mostly start-up.
    static constexpr double MIN_ELAPSED_S = 2.0;
    static constexpr double MIN_MEASURED_S = 1.0; // of one kind of work, for its own rate
    // How much the usual pace of a kind weighs against its own, in seconds of its work.
    static constexpr double PRIOR_S = 20.0;
    // Until a kind has a rate of its own: its rate, in seconds of media a second, on a machine
    // that decodes REFERENCE_DECODE seconds of the recording a second. It grows with the
    // square root of the decode rate, not in step with it: cutting is bound by encoding, which
    // a loaded machine slows less than the analysis (measured on the recorded jobs of the
    // tests, quiet and beside another encode).
    static constexpr double REFERENCE_DECODE = 20.0;
    static constexpr double CLIP_AT_REFERENCE = 1.8;
    static constexpr double ENCODE_AT_REFERENCE = 2.8;
    static constexpr double JOIN_AT_REFERENCE = 7.0;
    static constexpr double COPY_AT_REFERENCE = 900.0;
    // A kind's rate is taken over its last seconds of work: a shared machine's load changes
    // within a job.
    static constexpr double WINDOW_S = 20.0;
    // A silence this short is the usual gap between two reports: the estimate counts down
    // through it, and only a longer one lowers the rate.
    static constexpr double GRACE_S = 2.0;
    // Longer estimates are no estimates.
    static constexpr double MAX_SECONDS = 100.0 * 3600.0;

    // One report: seconds since the job began and its work. The time since the last report
    // counts for the kind of work this one shows progress in, or else the kind the last one
    // was doing. Reports that go back in time are ignored.
    void update(double elapsed_s, const Work& work);

    // Seconds left at `elapsed_s` (not before the last report), or none while there is too
    // little to go on. Time since the last report beyond GRACE_S counts as time without
    // progress, so the estimate grows while a step is silent.
    std::optional<double> seconds_left(double elapsed_s) const;

    // The share of the job done as time: what it has taken over what it takes in all.
    std::optional<double> fraction_done(double elapsed_s) const;

    // Without a clock: the work done over all there is, each kind at its usual pace.
    static double work_fraction(const Work& work);

private:
    bool started_ = false;
    double t_ = 0.0; // elapsed seconds at the last report
    Work work_;
    std::array<double, WORK_KINDS> time_{}; // seconds spent on each kind
    // Per kind, (seconds spent, seconds done) at its reports over about the last WINDOW_S.
    std::array<std::deque<std::pair<double, double>>, WORK_KINDS> history_;
};

// The progress bar of a job: the share of its time that has passed, by the estimate of the
// time left, never going back. Before there is an estimate it follows the work at each kind's
// usual pace; the job's own fraction counts only where no work was told, and at its end.
class JobProgress {
public:
    void update(double elapsed_s, const Work& work);
    void job_fraction(double fraction);
    double fraction(double elapsed_s);
    std::optional<double> seconds_left(double elapsed_s) const {
        return time_left_.seconds_left(elapsed_s);
    }

private:
    TimeLeft time_left_;
    std::optional<Work> work_; // the latest
    double job_ = 0.0;
    double shown_ = 0.0;
};

} // namespace velmora::model
