// Error types of the core. Their messages reach the user unchanged, so they are short and
// written for the user, not for a developer.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace velmora {

// What kind of failure an error is, for a front end that explains the common ones in its own
// words; the message itself stays as it is.
enum class ErrorKind {
    other,
    tool_missing,  // ffmpeg or ffprobe not found
    bad_recording, // not a video, no video or audio track, another size
    output_folder, // the output folder cannot be made or written
    disk_full,     // a child said "No space left on device"
    cancelled,
};

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& what, ErrorKind kind = ErrorKind::other)
        : std::runtime_error(what), kind_(kind) {}
    explicit Error(const char* what, ErrorKind kind = ErrorKind::other)
        : std::runtime_error(what), kind_(kind) {}
    ErrorKind kind() const;

private:
    ErrorKind kind_;
};

// The error a cancelled job ends with. Caught by its type wherever a stop must pass through a
// catch of other failures (in the model and the analyser too, which know no process layer).
class Cancelled : public Error {
public:
    Cancelled();
};

// A full disk, named by the folder on it that the job was writing, ahead of the details
// (the failed write, or the child's command and last lines).
class DiskFull : public Error {
public:
    DiskFull(const std::filesystem::path& folder, const std::string& details);
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

// A job refused by its checks before any work: it made nothing worth keeping, and its caller
// removes the run folder it gave the job.
class StartRefused : public Error {
public:
    using Error::Error;
};

// A child process that exited non-zero. Names the command line and the exit status, the
// first thing anyone debugging a failed job needs, followed by the child's own last lines.
// A very long command is shortened in the message (its start and end stay), so that the
// child's reason after it is never pushed out of sight; command() keeps it whole.
class ProcessError : public Error {
public:
    ProcessError(std::string command, int exit_status, const std::string& output_tail = {});
    const std::string& command() const { return command_; }
    int exit_status() const { return exit_status_; }

protected:
    struct Preformatted {};
    ProcessError(std::string command, int exit_status, const std::string& message, Preformatted);

private:
    std::string command_;
    int exit_status_;
};

// A child stopped by its watchdog: it wrote nothing for too long (`stalled`), or did not end
// within its time limit.
class ProcessTimeout : public ProcessError {
public:
    ProcessTimeout(std::string command, int exit_status, double waited_s, bool stalled);
    double waited_seconds() const { return waited_s_; }
    bool stalled() const { return stalled_; }

private:
    double waited_s_;
    bool stalled_;
};

// A file or folder that could not be written, named with the system's reason. A full disk is
// ErrorKind::disk_full whatever the language of the reason; otherwise the kind is `kind`.
Error file_error(const std::filesystem::path& path, const std::error_code& ec,
                 ErrorKind kind = ErrorKind::other);
// The same for an error of std::filesystem, named by the first path it carries.
Error file_error(const std::filesystem::filesystem_error& e, ErrorKind kind = ErrorKind::other);

// The longest command text a message shows.
inline constexpr std::size_t MAX_MESSAGE_COMMAND_CHARS = 1000;

} // namespace velmora
