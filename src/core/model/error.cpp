#include "core/model/error.h"

#include <charconv>

namespace velmora {

namespace {

bool continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string process_message(const std::string& command, int status, const std::string& tail) {
    std::string msg = "Command '" + shortened_command(command) +
                      "' returned non-zero exit status " + std::to_string(status) + ".";
    if (!tail.empty()) {
        msg += "\n" + tail;
    }
    return msg;
}

std::string seconds_text(double s) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, s, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

std::string timeout_message(const std::string& command, double waited_s, bool stalled) {
    const std::string what = stalled ? "' wrote nothing for " : "' did not finish within ";
    return "Command '" + shortened_command(command) + what + seconds_text(waited_s) +
           " s and was stopped.";
}

} // namespace

std::string shortened_command(const std::string& command, std::size_t max_chars) {
    if (command.size() <= max_chars) {
        return command;
    }
    // The end usually holds the output path, so it gets the larger share.
    std::size_t head = max_chars * 2 / 5;
    std::size_t tail_start = command.size() - (max_chars - head);
    while (head > 0 && continuation_byte(command[head])) {
        --head;
    }
    while (tail_start < command.size() && continuation_byte(command[tail_start])) {
        ++tail_start;
    }
    return command.substr(0, head) + " \u2026[" + std::to_string(tail_start - head) +
           " characters cut]\u2026 " + command.substr(tail_start);
}

ProcessError::ProcessError(std::string command, int exit_status, const std::string& output_tail)
    : Error(process_message(command, exit_status, output_tail)), command_(std::move(command)),
      exit_status_(exit_status) {}

ProcessError::ProcessError(std::string command, int exit_status, const std::string& message,
                           Preformatted)
    : Error(message), command_(std::move(command)), exit_status_(exit_status) {}

ProcessTimeout::ProcessTimeout(std::string command, int exit_status, double waited_s, bool stalled)
    : ProcessError(command, exit_status, timeout_message(command, waited_s, stalled),
                   Preformatted{}),
      waited_s_(waited_s), stalled_(stalled) {}

} // namespace velmora
