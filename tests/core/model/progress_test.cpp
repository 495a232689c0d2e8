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
        {"a cancel", fail_with(Cancelled()), true, false},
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

// Work of one kind at a steady pace: `planned` seconds in all, `pace` seconds done per second
// of the job, reported once a second from `from` to `to`.
struct Pace {
    WorkKind kind;
    double from, to, pace;
};

// A job's work reports, one per second, and the estimate asked at `at`.
std::optional<double> left_after(const Work& plan, const std::vector<Pace>& paces, double at) {
    TimeLeft t;
    Work w = plan;
    w.current = paces.empty() ? WorkKind::decode : paces.front().kind;
    t.update(0.0, w); // the job's start, nothing done
    for (const auto& p : paces) {
        for (double s = p.from; s <= p.to + 1e-9; s += 1.0) {
            w.current = p.kind;
            w.done[static_cast<std::size_t>(p.kind)] += p.pace;
            t.update(s, w);
        }
    }
    return t.seconds_left(at);
}

Work planned(double decode, double clip, double join = 0.0) {
    Work w;
    w.planned = {decode, clip, 0.0, join, 0.0};
    return w;
}

// The figures are worked out by hand, not with the estimator's constants: a changed constant
// or formula shows here.
TEST(TimeLeft, EstimatesFromTheWorkLeftAtEachKindsOwnRate) {
    const struct {
        const char* name;
        Work plan;
        std::vector<Pace> paces;
        double at;
        std::optional<double> left; // none: no estimate
    } cases[] = {
        {"nothing measured yet", planned(100, 0), {}, 10.0, {}},
        {"too early", planned(100, 0), {{WorkKind::decode, 1, 1, 10}}, 1.5, {}},
        {"decoding at 10 s a second", planned(600, 0), {{WorkKind::decode, 1, 30, 10}}, 30.0, 30.0},
        // Cutting has no rate yet: decoding's, at their usual ratio (1.8 s a second beside a
        // 20 s decode, with its square root: 1.273 beside 10 s), 40 s of clips in 31.43 s.
        {"cutting to come", planned(600, 40), {{WorkKind::decode, 1, 30, 10}}, 30.0, 61.42697},
        // Cutting's own rate (2 s a second over 10 s), weighed against the usual 1.273 over
        // 20 s: 1.515, 20 s of clips left.
        {"cutting measured",
         planned(600, 40),
         {{WorkKind::decode, 1, 60, 10}, {WorkKind::clip, 61, 70, 2}},
         70.0,
         13.19962},
        // A reused analysis: joining takes cutting's rate (2) at their usual ratio (7 to 1.8),
        // 20 s of joins in 2.57 s after 10 s of clips.
        {"no decoding", planned(0, 40, 20), {{WorkKind::clip, 1, 10, 2}}, 10.0, 12.57143},
        {"all done", planned(300, 0), {{WorkKind::decode, 1, 30, 10}}, 30.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto left = left_after(c.plan, c.paces, c.at);
        if (!c.left) {
            EXPECT_FALSE(left) << *left;
            continue;
        }
        ASSERT_TRUE(left);
        EXPECT_NEAR(*left, *c.left, 1e-5);
    }
}

TEST(TimeLeft, GrowsWhileAStepIsSilent) {
    const Work plan = planned(600, 0);
    const std::vector<Pace> steady{{WorkKind::decode, 1, 30, 10}};
    const double at_30 = *left_after(plan, steady, 30.0);
    // Ten silent seconds: the rate of the kind at work falls, the estimate grows.
    const double at_40 = *left_after(plan, steady, 40.0);
    EXPECT_NEAR(at_30, 30.0, 1e-9);
    // The first 2 s of a silence are the usual wait for a report: counted down.
    EXPECT_NEAR(*left_after(plan, steady, 32.0), 28.0, 1e-9);
    // Beyond them, 300 s decoded in 38 s: the 300 s left take 38 s, 2 of them already waited.
    EXPECT_NEAR(at_40, 36.0, 1e-9);
    // Reports that go back in time change nothing.
    TimeLeft t;
    Work w = plan;
    t.update(0.0, w);
    w.done[0] = 300;
    t.update(30.0, w);
    w.done[0] = 500;
    t.update(10.0, w);
    EXPECT_NEAR(*t.seconds_left(30.0), 30.0, 1e-9);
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
