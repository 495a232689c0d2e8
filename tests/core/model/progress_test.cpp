// The pieces behind a progress bar: a plan of steps, sharing one range among them, the time-left
// estimate and the way a length of time is written.
#include "core/model/error.h"
#include "core/model/progress_split.h"
#include "core/model/step_plan.h"
#include "core/model/time_format.h"
#include "core/model/time_left.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmora::model {
namespace {

TEST(ProgressSplit, StepsShareTheRangeByWeightAndNeverGoBack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<double> weights;
        double from, to;
        std::vector<std::pair<std::size_t, double>> reports;
        std::vector<double> reached;
    } cases[] = {
        {"by weight",
         {1.0, 3.0},
         0.94,
         1.0,
         {{0, 0.5}, {0, 1.0}, {1, 0.0}, {1, 0.5}, {1, 1.0}},
         {0.9475, 0.955, 0.9775, 1.0}},
        {"a step starting over or a finished one reporting again",
         {1.0, 1.0},
         0.0,
         1.0,
         {{0, 0.8}, {0, 0.2}, {1, 0.5}, {0, 1.0}, {1, 0.4}},
         {0.4, 0.75}},
        {"a step that ends early jumps to its end",
         {2.0, 2.0},
         0.5,
         1.0,
         {{0, 0.1}, {1, 1.0}},
         {0.525, 1.0}},
        {"no weights known: equal shares", {0.0, 0.0, 0.0, 0.0}, 0.0, 1.0, {{1, 1.0}}, {0.5}},
        {"negative and unknown weights count as none",
         {-5.0, nan, 1.0},
         0.0,
         1.0,
         {{2, 0.5}, {1, 1.0}},
         {0.5}},
        {"fractions outside 0..1 are clamped", {1.0}, 0.2, 0.4, {{0, 7.0}, {0, -1.0}}, {0.4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> seen;
        ProgressSplit split([&](double f) { seen.push_back(f); }, c.weights, c.from, c.to);
        for (const auto& [step, fraction] : c.reports) {
            split.step(step)(fraction);
        }
        ASSERT_EQ(seen.size(), c.reached.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_NEAR(seen[i], c.reached[i], 1e-12) << i;
        }
    }
    ProgressSplit quiet({}, {1.0});
    quiet.report(0, 0.5); // without a sink nothing happens
}

// Feeds `reports` (elapsed seconds, fraction) and asks at `at` seconds.
std::optional<double> left_after(const std::vector<std::pair<double, double>>& reports, double at) {
    TimeLeft t;
    for (const auto& [elapsed, fraction] : reports) {
        t.update(elapsed, fraction);
    }
    return t.seconds_left(at);
}

// One report per second from `from` to `to`, `rate` of the job per second from `f0`.
std::vector<std::pair<double, double>> steady(double from, double to, double f0, double rate) {
    std::vector<std::pair<double, double>> r;
    for (double t = from; t <= to + 1e-9; t += 1.0) {
        r.emplace_back(t, f0 + rate * (t - from));
    }
    return r;
}

std::vector<std::pair<double, double>> joined(std::vector<std::pair<double, double>> a,
                                              const std::vector<std::pair<double, double>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The plan's weights split the bar; stages and log lines come in the steps' order, each
// before its action; a step that returns has done its part.
TEST(StepPlan, RunsStepsInOrderAndSplitsTheBarByTheirWeights) {
    std::vector<std::string> seen;
    std::vector<double> bar;
    StepPlan plan;
    plan.add({Stage{StageKind::joining_highlights}, "Step 6", 3.0,
              [&](const ProgressFn& on) {
                  seen.push_back("join");
                  on(0.5);
              },
              std::nullopt});
    plan.add(0.0, [&](const ProgressFn&) { seen.push_back("index"); });
    plan.add({Stage{StageKind::cutting_match, 2},
              {},
              1.0,
              [&](const ProgressFn& on) {
                  seen.push_back("cut");
                  on(1.0);
              },
              std::nullopt});
    EXPECT_EQ(plan.weights(), (std::vector<double>{3.0, 0.0, 1.0}));
    plan.run([&](double f) { bar.push_back(f); }, 0.9, 1.0,
             [&](const Stage& st) { seen.push_back(stage_text(st)); },
             [&](const std::string& line) { seen.push_back(line); });
    EXPECT_EQ(seen, (std::vector<std::string>{"Step 6", stage_text({StageKind::joining_highlights}),
                                              "join", "index",
                                              stage_text({StageKind::cutting_match, 2}), "cut"}));
    ASSERT_EQ(bar.size(), 3U); // half the join, the join done, the cut done
    EXPECT_NEAR(bar[0], 0.9375, 1e-12);
    EXPECT_NEAR(bar[1], 0.975, 1e-12);
    EXPECT_NEAR(bar[2], 1.0, 1e-12);
}

// A step the work outlives logs its warning and passes its part; a cancel, a full disk and
// the failure of any other step end the run.
TEST(StepPlan, AFailingStepWarnsOnlyWhereTheWorkOutlivesIt) {
    const auto fail_with = [](auto error) {
        return [error](const ProgressFn& on) {
            on(0.2);
            throw error;
        };
    };
    const struct {
        const char* name;
        std::function<void(const ProgressFn&)> failing;
        bool outlived;
        bool ran_on;
    } cases[] = {
        {"a failed child", fail_with(std::runtime_error("ffmpeg failed")), true, true},
        {"an error of ours", fail_with(Error("no cut points")), true, true},
        {"a cancel", fail_with(Error("stopped", ErrorKind::cancelled)), true, false},
        {"a full disk", fail_with(Error("no space", ErrorKind::disk_full)), true, false},
        {"a step that must succeed", fail_with(std::runtime_error("ffmpeg failed")), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        double reached = 0.0;
        bool next_ran = false;
        StepPlan plan;
        plan.add(
            {std::nullopt,
             {},
             1.0,
             c.failing,
             c.outlived ? std::optional<std::string>("WARN: match_cut failed") : std::nullopt});
        plan.add(1.0, [&](const ProgressFn&) { next_ran = true; });
        const auto run = [&] {
            plan.run([&](double f) { reached = f; }, 0.0, 1.0, {},
                     [&](const std::string& line) { log.push_back(line); });
        };
        if (c.ran_on) {
            run();
            EXPECT_EQ(log, std::vector<std::string>{"WARN: match_cut failed"});
            EXPECT_DOUBLE_EQ(reached, 1.0);
        } else {
            EXPECT_ANY_THROW(run());
            EXPECT_TRUE(log.empty());
            EXPECT_DOUBLE_EQ(reached, 0.1);
        }
        EXPECT_EQ(next_ran, c.ran_on);
    }
}

TEST(TimeLeft, Estimates) {
    const auto at_one_percent = steady(1, 60, 0.01, 0.01); // 1 % a second: 40 s left at 60 s
    const struct {
        const char* name;
        std::vector<std::pair<double, double>> reports;
        double at;
        std::optional<double> min, max; // none: no estimate
    } cases[] = {
        {"no report yet", {}, 10.0, {}, {}},
        {"too early", {{1.0, 0.2}, {2.5, 0.4}}, 2.5, {}, {}},
        {"too little done", {{30.0, 0.005}}, 30.0, {}, {}},
        {"steady progress", at_one_percent, 60.0, 39.0, 41.0},
        {"done", joined(at_one_percent, {{61.0, 1.0}}), 61.0, 0.0, 0.0},
        // 30 % in one second, then the old pace: the estimate shortens, but it does not take
        // the burst for the pace of the rest (that would be a second or two).
        {"a burst", joined(steady(1, 40, 0.005, 0.005), steady(41, 50, 0.5, 0.005)), 50.0, 30.0,
         100.0},
        {"reports that go back in time or fraction",
         joined(at_one_percent, {{30.0, 0.9}, {61.0, 0.2}}), 61.0, 39.0, 42.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto left = left_after(c.reports, c.at);
        if (!c.min) {
            EXPECT_FALSE(left) << *left;
            continue;
        }
        ASSERT_TRUE(left);
        EXPECT_GE(*left, *c.min);
        EXPECT_LE(*left, *c.max);
    }
}

TEST(TimeLeft, GrowsSmoothlyWhileAStepIsSlow) {
    // Half the job in 50 s, then a step that reports no progress at all.
    const auto fast = steady(1, 50, 0.01, 0.01);
    const auto stalled = joined(fast, steady(51, 80, 0.5, 0.0));
    const double before = *left_after(fast, 50.0);
    const double after = *left_after(stalled, 80.0);
    EXPECT_GT(after, 2.0 * before);
    // Silence counts like reports without progress, so a display asking between reports
    // shows what the next report would.
    EXPECT_NEAR(*left_after(fast, 80.0), after, 1e-6 * after);

    // Progress in uneven bursts (2 % every other second) gives an even estimate.
    std::vector<std::pair<double, double>> uneven;
    for (int t = 1; t <= 60; ++t) {
        uneven.emplace_back(t, 0.02 * (t / 2));
    }
    TimeLeft est;
    std::optional<double> previous;
    for (const auto& [t, f] : uneven) {
        est.update(t, f);
        const auto left = est.seconds_left(t);
        if (previous && left) {
            EXPECT_LT(std::abs(*left - *previous), 0.1 * *previous) << t;
        }
        previous = left;
    }
    ASSERT_TRUE(previous);
    EXPECT_NEAR(*previous, 40.0, 4.0);
}

TEST(FmtDuration, Table) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, "0:00"},         {0.4, "0:00"},     {42.0, "0:42"},         {59.6, "1:00"},
        {725.0, "12:05"},      {3599.4, "59:59"}, {3600.0, "1:00:00"},    {3727.0, "1:02:07"},
        {36000.0, "10:00:00"}, {-5.0, "0:00"},    {std::nan(""), "0:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fmt_duration(c.seconds), c.text) << c.seconds;
    }
}

} // namespace
} // namespace velmora::model
