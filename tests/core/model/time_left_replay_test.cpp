// The time left on real jobs: each recorded job's work reports (bench/job_timeline, on
// generated sessions, on a quiet machine and beside another encode) are replayed into the
// estimate, which must stay near the time the job really still took, from early in the job on.
#include "core/model/time_left.h"

#include "support/media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::model {
namespace {

struct Report {
    double t;
    Work work;
};

struct Timeline {
    std::vector<Report> reports;
    double end = 0.0;
};

Timeline read_timeline(const std::string& name) {
    std::ifstream in(velmora::testing::source_dir() / "tests/core/model/recorded_jobs" / name);
    EXPECT_TRUE(in) << name;
    Timeline tl;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if (line.rfind("end ", 0) == 0) {
            std::string word;
            fields >> word >> tl.end;
            continue;
        }
        Report r;
        int kind = 0;
        fields >> r.t >> kind;
        r.work.current = static_cast<WorkKind>(kind);
        for (double& v : r.work.planned) {
            fields >> v;
        }
        for (double& v : r.work.done) {
            fields >> v;
        }
        tl.reports.push_back(r);
    }
    return tl;
}

TEST(TimeLeft, RecordedJobsAreEstimatedWithin30PercentFromEarlyOn) {
    // A display shows whole seconds and moves each second: near the end a second or two
    // off is as good as exact.
    constexpr double SLACK_S = 3.0;
    // How far off the estimate may be. Before a kind of work shows its own pace, its usual
    // rate is all there is to go on, and the jobs differ from it by a quarter either way.
    constexpr double BOUND = 0.30;
    const char* jobs[] = {"short.txt",
                          "demo.txt",
                          "session_10min.txt",
                          "demo_match_cut.txt",
                          "session_10min_match_cut.txt",
                          "demo_loaded.txt"};
    for (const char* name : jobs) {
        SCOPED_TRACE(name);
        const Timeline tl = read_timeline(name);
        ASSERT_GT(tl.end, 0.0);
        ASSERT_FALSE(tl.reports.empty());
        TimeLeft est;
        double worst = 0.0;
        double worst_at = 0.0;
        std::size_t next = 0;
        // Asked once a second, as the window does, between the reports.
        for (double now = 0.0; now < tl.end; now += 1.0) {
            while (next < tl.reports.size() && tl.reports[next].t <= now) {
                est.update(tl.reports[next].t, tl.reports[next].work);
                ++next;
            }
            // A job of a few seconds shows no estimate in its first ones: nothing is wrong.
            if (now < 0.15 * tl.end || now < TimeLeft::MIN_ELAPSED_S) {
                continue;
            }
            const double truth = tl.end - now;
            const auto left = est.seconds_left(now);
            ASSERT_TRUE(left) << "no estimate at " << now << " s of " << tl.end;
            const double off = std::abs(*left - truth);
            if (off > SLACK_S && off / truth > worst) {
                worst = off / truth;
                worst_at = now;
            }
        }
        EXPECT_LE(worst, BOUND) << "at " << worst_at << " s of " << tl.end;
    }
}

TEST(JobProgress, RecordedJobsMoveTheBarWithTheirTime) {
    // The bar is the share of the job's time by the estimate: as near the clock as the
    // estimate is near the truth. A bar at 90 % with a third of the job ahead is the fault
    // of fixed shares per stage.
    constexpr double OFF_THE_CLOCK = 0.15;
    for (const char* name : {"demo.txt", "session_10min_match_cut.txt", "demo_loaded.txt"}) {
        SCOPED_TRACE(name);
        const Timeline tl = read_timeline(name);
        ASSERT_GT(tl.end, 0.0);
        JobProgress bar;
        double shown = 0.0;
        std::size_t next = 0;
        for (double now = 0.0; now < tl.end; now += 1.0) {
            while (next < tl.reports.size() && tl.reports[next].t <= now) {
                bar.update(tl.reports[next].t, tl.reports[next].work);
                ++next;
            }
            const double f = bar.fraction(now);
            EXPECT_GE(f, shown) << "back at " << now;
            shown = f;
            EXPECT_LT(f, 1.0) << "full at " << now << " s of " << tl.end;
            if (now >= 0.15 * tl.end) {
                EXPECT_NEAR(f, now / tl.end, OFF_THE_CLOCK) << "at " << now << " s of " << tl.end;
            }
        }
        bar.job_fraction(1.0);
        EXPECT_EQ(bar.fraction(tl.end), 1.0);
    }
}

TEST(JobProgress, BeforeAnEstimateTheWorkAtItsUsualPaceAndNeverBack) {
    JobProgress bar;
    EXPECT_EQ(bar.fraction(0.0), 0.0);
    bar.job_fraction(0.1); // a job that tells no work: its own fraction
    EXPECT_DOUBLE_EQ(bar.fraction(0.5), 0.1);
    Work w;
    w.planned = {100.0, 20.0, 0.0, 0.0, 0.0};
    w.done[0] = 50.0;
    bar.update(1.0, w); // too early for an estimate: decoding at its usual pace weighs more
    const double usual = TimeLeft::work_fraction(w);
    EXPECT_NEAR(usual,
                (50.0 / TimeLeft::REFERENCE_DECODE) /
                    (100.0 / TimeLeft::REFERENCE_DECODE + 20.0 / TimeLeft::CLIP_AT_REFERENCE),
                1e-12);
    EXPECT_DOUBLE_EQ(bar.fraction(1.0), std::max(0.1, usual));
    // More work found: the share falls, the bar stays.
    w.planned[1] = 200.0;
    bar.update(1.5, w);
    EXPECT_DOUBLE_EQ(bar.fraction(1.5), std::max(0.1, usual));
    // All work done: short of full until the job says it has delivered.
    w.done = w.planned;
    bar.update(30.0, w);
    EXPECT_LT(bar.fraction(30.0), 1.0);
    EXPECT_GE(bar.fraction(30.0), 0.99);
    bar.job_fraction(1.0);
    EXPECT_EQ(bar.fraction(30.0), 1.0);
}

} // namespace
} // namespace velmora::model
