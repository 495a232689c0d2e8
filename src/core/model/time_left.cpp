#include "core/model/time_left.h"

#include <algorithm>
#include <cmath>

namespace velmora::model {

namespace {

std::size_t at(WorkKind kind) {
    return static_cast<std::size_t>(kind);
}

// Each kind's rate on a machine that decodes REFERENCE_DECODE seconds a second.
constexpr std::array<double, WORK_KINDS> AT_REFERENCE{
    TimeLeft::REFERENCE_DECODE, TimeLeft::CLIP_AT_REFERENCE, TimeLeft::ENCODE_AT_REFERENCE,
    TimeLeft::JOIN_AT_REFERENCE, TimeLeft::COPY_AT_REFERENCE};

} // namespace

void TimeLeft::update(double elapsed_s, const Work& work) {
    if (!std::isfinite(elapsed_s) || (started_ && elapsed_s < t_)) {
        return;
    }
    if (started_) {
        // The time since the last report went into the work that it shows done, or else into
        // what the last report was doing.
        const std::size_t k = at(work.current);
        const bool progressed = std::isfinite(work.done[k]) && work.done[k] > work_.done[k];
        time_[progressed ? k : at(work_.current)] += elapsed_s - t_;
    }
    started_ = true;
    t_ = elapsed_s;
    for (std::size_t k = 0; k < WORK_KINDS; ++k) {
        const double planned = work.planned[k];
        const double done = work.done[k];
        work_.planned[k] = std::isfinite(planned) ? std::max(0.0, planned) : 0.0;
        // Done never goes back: a kind's rate is what it did in the time it took.
        work_.done[k] = std::max(work_.done[k], std::isfinite(done) ? done : 0.0);
    }
    work_.current = work.current;
    for (std::size_t k = 0; k < WORK_KINDS; ++k) {
        auto& h = history_[k];
        if (h.empty() || h.back() != std::pair(time_[k], work_.done[k])) {
            h.emplace_back(time_[k], work_.done[k]);
        }
        // One sample at or before the window's start stays.
        while (h.size() > 2 && h[1].first <= time_[k] - WINDOW_S) {
            h.pop_front();
        }
    }
}

std::optional<double> TimeLeft::seconds_left(double elapsed_s) const {
    if (!started_ || !(elapsed_s >= MIN_ELAPSED_S)) {
        return std::nullopt;
    }
    const double silent = std::max(0.0, elapsed_s - t_);
    std::array<double, WORK_KINDS> time = time_;
    time[at(work_.current)] += std::max(0.0, silent - GRACE_S);
    const auto measured = [&](WorkKind kind) -> std::optional<double> {
        const std::size_t k = at(kind);
        if (time[k] >= MIN_MEASURED_S && work_.done[k] > 0.0) {
            return work_.done[k] / time[k];
        }
        return std::nullopt;
    };
    // Decoding's pace is what the others are judged by until they show their own; without
    // an analysis, cutting's stands in for it.
    const auto& at_reference = AT_REFERENCE;
    const auto usual_rate = [&](std::size_t k, double decode_rate) {
        return at_reference[k] * std::sqrt(decode_rate / REFERENCE_DECODE);
    };
    std::optional<double> base = measured(WorkKind::decode);
    for (const auto kind : {WorkKind::clip, WorkKind::encode}) {
        if (!base) {
            if (const auto rate = measured(kind)) {
                const double r = *rate / at_reference[at(kind)];
                base = REFERENCE_DECODE * r * r;
            }
        }
    }
    double left = 0.0;
    for (std::size_t k = 0; k < WORK_KINDS; ++k) {
        const double remaining = std::max(0.0, work_.planned[k] - work_.done[k]);
        if (remaining <= 0.0) {
            continue;
        }
        std::optional<double> rate;
        if (k == at(WorkKind::decode) || !base) {
            rate = measured(static_cast<WorkKind>(k));
        } else {
            // Over the kind's last seconds, with its usual pace counted as PRIOR_S seconds of
            // work already seen: a kind whose progress comes in lumps (a join writes most of
            // its seconds at its end) does not swing the estimate before it shows its pace.
            std::pair<double, double> from{0.0, 0.0};
            for (const auto& sample : history_[k]) {
                from = sample;
                if (sample.first >= time[k] - WINDOW_S) {
                    break;
                }
            }
            const double seen_s = time[k] - from.first;
            const double seen_done = work_.done[k] - from.second;
            rate = (seen_done + usual_rate(k, *base) * PRIOR_S) / (seen_s + PRIOR_S);
        }
        if (!rate || !(*rate > 0.0)) {
            return std::nullopt;
        }
        left += remaining / *rate;
    }
    if (left > MAX_SECONDS) {
        return std::nullopt;
    }
    return std::max(0.0, left - std::min(silent, GRACE_S));
}

std::optional<double> TimeLeft::fraction_done(double elapsed_s) const {
    const auto left = seconds_left(elapsed_s);
    if (!left) {
        return std::nullopt;
    }
    const double total = elapsed_s + *left;
    return total > 0.0 ? elapsed_s / total : 1.0;
}

double TimeLeft::work_fraction(const Work& work) {
    double done = 0.0;
    double all = 0.0;
    for (std::size_t k = 0; k < WORK_KINDS; ++k) {
        const double planned =
            std::isfinite(work.planned[k]) ? std::max(0.0, work.planned[k]) : 0.0;
        const double d = std::isfinite(work.done[k]) ? std::clamp(work.done[k], 0.0, planned) : 0.0;
        done += d / AT_REFERENCE[k];
        all += planned / AT_REFERENCE[k];
    }
    return all > 0.0 ? done / all : 0.0;
}

void JobProgress::update(double elapsed_s, const Work& work) {
    time_left_.update(elapsed_s, work);
    work_ = work;
}

void JobProgress::job_fraction(double fraction) {
    if (std::isfinite(fraction)) {
        job_ = std::max(job_, std::clamp(fraction, 0.0, 1.0));
    }
}

double JobProgress::fraction(double elapsed_s) {
    // Work that remains is never shown as none: full only once the job says it is done.
    constexpr double SHORT_OF_THE_END = 0.99;
    double f = job_;
    if (job_ < 1.0 && work_) {
        const auto by_time = time_left_.fraction_done(elapsed_s);
        f = std::min(by_time ? *by_time : TimeLeft::work_fraction(*work_), SHORT_OF_THE_END);
    }
    shown_ = std::max(shown_, f);
    return shown_;
}

} // namespace velmora::model
