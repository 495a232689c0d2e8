/*
 * Queues steps in a list and runs them one after another, with a ProgressSplit built from the same
 * list turning each step's own fraction into its part of the caller's range. A failure ends the
 * run unless the step carries a warning.
 */
#include "core/model/step_plan.h"

#include "core/model/error.h"
#include "core/model/progress_split.h"

namespace velmora::model {

void StepPlan::add(PlanStep step) {
    steps_.push_back(std::move(step));
}

void StepPlan::add(double weight, std::function<void(const ProgressFn&)> action) {
    steps_.push_back({std::nullopt, {}, weight, std::move(action), std::nullopt});
}

void StepPlan::add_log_line(std::string line) {
    // The action does nothing but must be there: run() calls it unchecked, and an empty
    // std::function would throw.
    steps_.push_back({std::nullopt, std::move(line), 0.0, [](const ProgressFn&) {}, std::nullopt});
}

// One entry for each step, zero weights included, so that index i means the same step in run() and
// in the split.
std::vector<double> StepPlan::weights() const {
    std::vector<double> w;
    w.reserve(steps_.size());
    for (const auto& s : steps_) {
        w.push_back(s.weight);
    }
    return w;
}

void StepPlan::run(const ProgressFn& progress, double from, double to, const StageFn& on_stage,
                   const LogFn& on_log) const {
    // The callbacks from step() refer to this local, so no action may keep its callback after
    // run() returns.
    ProgressSplit split(progress, weights(), from, to);
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const PlanStep& s = steps_[i];
        if (!s.log_line.empty() && on_log) {
            on_log(s.log_line);
        }
        if (s.stage && on_stage) {
            on_stage(*s.stage);
        }
        // An empty warning still counts as set: that step's failure is passed over without a log
        // line.
        if (!s.warning_on_failure) {
            s.action(split.step(i));
            split.report(i, 1.0);
            continue;
        }
        try {
            s.action(split.step(i));
        } catch (const Cancelled&) {
            throw; // the user asked to stop
        } catch (const Error& e) {
            if (e.kind() == ErrorKind::disk_full) {
                throw; // every later step would fail the same way
            }
            if (on_log && !s.warning_on_failure->empty()) {
                on_log(*s.warning_on_failure);
            }
        } catch (const std::exception&) {
            if (on_log && !s.warning_on_failure->empty()) {
                on_log(*s.warning_on_failure);
            }
        }
        split.report(i, 1.0); // what it did not write is not waited for
    }
}

} // namespace velmora::model
