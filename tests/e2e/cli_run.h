// velmora-cli as the end-to-end tests run it, and what they read back from its output.
#pragma once

#include "core/tools/process.h"

#include <chrono>
#include <string>
#include <vector>

namespace velmora::testing {

struct CliRun {
    int exit_code = -1;
    std::string output; // stdout and stderr together
};

inline CliRun run_cli(std::vector<std::string> args) {
    args.insert(args.begin(), VELMORA_CLI_PATH);
    // A whole job, not a probe: a loaded 2-core machine may take minutes. The limit only
    // stops a hang.
    constexpr tools::ChildLimits JOB_LIMITS{std::chrono::seconds(0), std::chrono::seconds(600)};
    auto r = tools::run_capture(args, tools::StderrMode::MergeIntoStdout, JOB_LIMITS);
    if (!r) {
        return {};
    }
    return {r->exit_code, r->output};
}

// The run folder that a job with --keep-work names last ("" when none).
inline std::string run_folder_of(const std::string& cli_output) {
    const std::string key = "Run folder: ";
    const auto pos = cli_output.rfind(key);
    if (pos == std::string::npos) {
        return {};
    }
    const auto end = cli_output.find('\n', pos);
    return cli_output.substr(pos + key.size(), end - pos - key.size());
}

} // namespace velmora::testing
