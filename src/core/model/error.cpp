#include "core/model/error.h"

namespace velmora {

namespace {
std::string process_message(const std::string& command, int status, const std::string& tail) {
    std::string msg =
        "Command '" + command + "' returned non-zero exit status " + std::to_string(status) + ".";
    if (!tail.empty()) {
        msg += "\n" + tail;
    }
    return msg;
}
} // namespace

ProcessError::ProcessError(std::string command, int exit_status, const std::string& output_tail)
    : Error(process_message(command, exit_status, output_tail)), command_(std::move(command)),
      exit_status_(exit_status) {}

} // namespace velmora
