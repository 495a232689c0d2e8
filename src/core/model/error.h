// Error types of the core. Their messages reach the user unchanged, so they are short and
// written for the user, not for a developer.
#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A child process that exited non-zero. Names the full command line and the exit status,
// the first thing anyone debugging a failed job needs.
class ProcessError : public Error {
public:
    ProcessError(std::string command, int exit_status, const std::string& output_tail = {});
    const std::string& command() const { return command_; }
    int exit_status() const { return exit_status_; }

private:
    std::string command_;
    int exit_status_;
};

} // namespace velmora
