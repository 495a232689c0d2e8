// Records a real job's work reports with their times, for the time-left tests:
//   job_timeline RECORDING OUT_DIR [--match-cut] [--intro FILE] > timeline.txt
// Each line: seconds since the start, the kind of work going on, then the planned and the
// done seconds of decode, encode, join and copy. The last line: "end" and the job's time.
#include "core/model/time_left.h"
#include "core/pipeline/job.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    using namespace velmora;
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: job_timeline RECORDING OUT_DIR [--match-cut] [--intro FILE]\n");
        return 2;
    }
    pipeline::JobParams p;
    p.input_video = argv[1];
    p.output_dir = argv[2];
    p.include_opponent_goals = true; // "All goals", as the window starts
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--match-cut") == 0) {
            p.make_match_cut = true;
        } else if (std::strcmp(argv[i], "--intro") == 0 && i + 1 < argc) {
            p.intro_video = argv[++i];
        }
    }
    const auto start = std::chrono::steady_clock::now();
    const auto now = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double last = -1.0;
    model::Work latest;
    const auto print = [](double t, const model::Work& w) {
        std::printf("%.2f %d", t, static_cast<int>(w.current));
        for (double v : w.planned) {
            std::printf(" %.1f", v);
        }
        for (double v : w.done) {
            std::printf(" %.1f", v);
        }
        std::printf("\n");
    };
    p.on_work = [&](const model::Work& w) {
        const double t = now();
        // Four a second are plenty for a replay; a change of kind is always kept.
        if (t - last >= 0.25 || w.current != latest.current) {
            print(t, w);
            last = t;
        }
        latest = w;
    };
    try {
        pipeline::export_all(p, {}, {});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "job failed: %s\n", e.what());
        return 1;
    }
    print(now(), latest);
    std::printf("end %.2f\n", now());
    return 0;
}
