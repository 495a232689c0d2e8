// Replays recorded jobs (bench/job_timeline's output) into the time-left estimate, asked once
// a second as the window asks, and prints how far it is from the time each job really still
// took, from 15 % of the job on: for choosing the estimate's constants on recorded jobs
// without running them again.
//   time_left_replay [--slack S] TIMELINE...
// Per file and for all: the estimates, the share within 30 % of the truth (or within S
// seconds, default 3), the median and the worst error, each as (estimate - truth) / truth.
#include "core/model/time_left.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using velmora::model::TimeLeft;
using velmora::model::Work;
using velmora::model::WorkKind;

struct Report {
    double t = 0.0;
    Work work;
};

bool read_timeline(const char* path, std::vector<Report>& reports, double& end) {
    std::ifstream in(path);
    std::string line;
    end = 0.0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if (line.rfind("end ", 0) == 0) {
            std::string word;
            fields >> word >> end;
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
        if (fields) {
            reports.push_back(r);
        }
    }
    return end > 0.0 && !reports.empty();
}

void summary(const char* name, std::vector<double> errors) {
    if (errors.empty()) {
        std::printf("%-44s %7d\n", name, 0);
        return;
    }
    std::sort(errors.begin(), errors.end());
    const auto within =
        std::count_if(errors.begin(), errors.end(), [](double e) { return std::abs(e) <= 0.30; });
    const double worst =
        std::abs(errors.front()) > std::abs(errors.back()) ? errors.front() : errors.back();
    std::printf("%-44s %7zu %7.0f%% %+8.0f%% %+8.0f%%\n", name, errors.size(),
                100.0 * static_cast<double>(within) / static_cast<double>(errors.size()),
                100.0 * errors[(errors.size() - 1) / 2], 100.0 * worst);
}

} // namespace

int main(int argc, char** argv) {
    double slack = 3.0;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--slack") == 0 && i + 1 < argc) {
            slack = std::atof(argv[++i]);
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: time_left_replay [--slack S] TIMELINE...\n");
        return 2;
    }
    std::printf("%-44s %7s %8s %9s %9s\n", "job", "reports", "within", "median", "worst");
    std::vector<double> all;
    for (const char* file : files) {
        std::vector<Report> reports;
        double end = 0.0;
        if (!read_timeline(file, reports, end)) {
            std::fprintf(stderr, "%s: no timeline\n", file);
            return 1;
        }
        TimeLeft est;
        std::vector<double> errors;
        std::size_t next = 0;
        for (double now = 0.0; now < end; now += 1.0) {
            while (next < reports.size() && reports[next].t <= now) {
                est.update(reports[next].t, reports[next].work);
                ++next;
            }
            if (now < 0.15 * end) {
                continue;
            }
            const double truth = end - now;
            const auto left = est.seconds_left(now);
            // No estimate where one is due counts as the worst: the line shows none.
            const double e = left ? *left : 10.0 * truth;
            errors.push_back(std::abs(e - truth) <= slack ? 0.0 : (e - truth) / truth);
        }
        const char* base = std::strrchr(file, '/');
        summary(base ? base + 1 : file, errors);
        all.insert(all.end(), errors.begin(), errors.end());
    }
    summary("all", all);
    return 0;
}
