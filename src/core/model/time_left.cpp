#include "core/model/time_left.h"

#include <algorithm>
#include <cmath>

namespace velmora::model {

namespace {

std::size_t at(WorkKind kind) {
    return static_cast<std::size_t>(kind);
}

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
    const std::array<double, WORK_KINDS> at_reference{REFERENCE_DECODE, CLIP_AT_REFERENCE,
                                                      ENCODE_AT_REFERENCE, JOIN_AT_REFERENCE,
                                                      COPY_AT_REFERENCE};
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

} // namespace velmora::model
