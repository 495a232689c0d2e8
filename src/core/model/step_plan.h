// Work as a plan of steps, each with the stage the user sees, its share of the progress bar
// and its action. The bar's split comes from the same list that runs the work, so the two
// cannot drift apart.
#pragma once

#include "core/model/callbacks.h"
#include "core/model/stage.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::model {

struct PlanStep {
    std::optional<Stage> stage; // told as the step begins
    std::string log_line;       // logged as the step begins, before its stage
    double weight = 0.0;        // its share of the bar: seconds of media it writes, say
    // Gets the fraction of its own work done (0..1).
    std::function<void(const ProgressFn&)> action;
    // A step the work outlives: when it fails (for any reason but a cancel or a full disk),
    // this line is logged (none when empty) and its part of the bar is passed.
    std::optional<std::string> warning_on_failure;
};

class StepPlan {
public:
    void add(PlanStep step);
    // The same, for a step that the user sees as no stage of its own.
    void add(double weight, std::function<void(const ProgressFn&)> action);
    // A line for the log at this point of the run, and nothing else.
    void add_log_line(std::string line);

    std::size_t size() const { return steps_.size(); }
    bool empty() const { return steps_.empty(); }
    std::vector<double> weights() const;
    const std::vector<PlanStep>& steps() const { return steps_; }

    // Runs the steps in order, sharing `from`..`to` of `progress` by their weights. A step that
    // returns has done its part.
    void run(const ProgressFn& progress, double from, double to, const StageFn& on_stage = {},
             const LogFn& on_log = {}) const;

private:
    std::vector<PlanStep> steps_;
};

} // namespace velmora::model
