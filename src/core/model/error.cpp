/*
 * Builds the texts and kinds of the core's errors. The process and timeout constructors hand their
 * raw facts to the helpers here, which shorten the command and fill a message template, and the
 * finished string goes to the Error base. The kind is either fixed at construction or, for
 * ErrorKind::other, worked out from the text when asked.
 */
#include "core/model/error.h"

#include "core/model/messages.h"
#include "core/model/text.h"
#include "core/model/utf8_path.h"

#include <charconv>
#include <string_view>

namespace velmora {

namespace {

// The program's name from a command line as command_line_text writes it: its first word,
// quoted or not, without folders or ".exe".
std::string program_name(const std::string& command) {
    std::string first;
    if (!command.empty() && command.front() == '\'') {
        // Without a closing quote, find gives npos and the count stays huge, so substr takes the
        // rest of the string.
        first = command.substr(1, command.find('\'', 1) - 1);
    } else {
        first = command.substr(0, command.find(' '));
    }
    const auto slash = first.find_last_of("/\\");
    if (slash != std::string::npos) {
        first.erase(0, slash + 1);
    }
    // The size test keeps a file named just ".exe" from ending up as an empty name.
    if (first.size() > 4 && first.ends_with(".exe")) {
        first.erase(first.size() - 4);
    }
    return first;
}

// The process layer gives minus the signal number for a child that a POSIX signal ended;
// Windows' crash codes are far below these.
constexpr int LOWEST_SIGNAL_STATUS = -64;

std::string process_message(const std::string& command, int status, const std::string& tail) {
    const std::string shown = model::cut_middle(command, MAX_MESSAGE_COMMAND_CHARS);
    // Status -11 reports a crash with signal number 11; 1 or -1073741819 takes the process_failed
    // text with the status as it is.
    std::string msg =
        status < 0 && status >= LOWEST_SIGNAL_STATUS
            ? model::message(model::Msg::process_crashed,
                             {program_name(command), std::to_string(-status), shown})
            : model::message(model::Msg::process_failed, {shown, std::to_string(status)});
    if (!tail.empty()) {
        msg += "\n" + tail;
    }
    return msg;
}

std::string seconds_text(double s) {
    char buf[64];
    // Six significant digits without trailing zeros, whatever the locale: 90.0 gives "90", 0.35
    // gives "0.35". The buffer is ample for that, so the result's error code is not read.
    const auto r = std::to_chars(buf, buf + sizeof buf, s, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

std::string timeout_message(const std::string& command, double waited_s, bool stalled) {
    return model::message(
        stalled ? model::Msg::process_stalled : model::Msg::process_too_long,
        {model::cut_middle(command, MAX_MESSAGE_COMMAND_CHARS), seconds_text(waited_s)});
}

} // namespace

ErrorKind Error::kind() const {
    // A ProcessError is built with ErrorKind::other, so this search finds the reason in the
    // child's output tail. A kind set explicitly is never overridden.
    if (kind_ == ErrorKind::other &&
        std::string_view(what()).find("No space left on device") != std::string_view::npos) {
        return ErrorKind::disk_full;
    }
    return kind_;
}

Error file_error(const std::filesystem::path& path, const std::error_code& ec, ErrorKind kind) {
    // Compares the condition, not the message, which may be translated; it overrides the caller's
    // kind.
    if (ec == std::errc::no_space_on_device) {
        kind = ErrorKind::disk_full;
    }
    return Error(model::message(model::Msg::cannot_write, {to_utf8(path), ec.message()}), kind);
}

Error file_error(const std::filesystem::filesystem_error& e, ErrorKind kind) {
    return file_error(e.path1(), e.code(), kind);
}

Cancelled::Cancelled() : Error(model::message(model::Msg::cancelled), ErrorKind::cancelled) {}

DiskFull::DiskFull(const std::filesystem::path& folder, const std::string& details)
    : Error(model::message(model::Msg::disk_full, {to_utf8(folder)}) +
                (details.empty() ? "" : "\n" + details),
            ErrorKind::disk_full),
      folder_(folder) {}

// The base is initialised before the members, so process_message reads the command before it is
// moved from.
ProcessError::ProcessError(std::string command, int exit_status, const std::string& output_tail)
    : Error(process_message(command, exit_status, output_tail)), command_(std::move(command)),
      exit_status_(exit_status) {}

ProcessError::ProcessError(std::string command, int exit_status, const std::string& message,
                           Preformatted)
    : Error(message), command_(std::move(command)), exit_status_(exit_status) {}

// The command is copied into the base call because timeout_message reads it in the same argument
// list, where evaluation order is not fixed.
ProcessTimeout::ProcessTimeout(std::string command, int exit_status, double waited_s, bool stalled)
    : ProcessError(command, exit_status, timeout_message(command, waited_s, stalled),
                   Preformatted{}),
      waited_s_(waited_s), stalled_(stalled) {}

} // namespace velmora
