// Child processes started from argument lists, never through a shell, and never with a
// console window of their own. A Process owns its child: one still running when the owner
// unwinds is killed and reaped, and one that hangs past its limits is killed by its owner's
// next read or wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::tools {

// Launch options that keep a child's console hidden. On Windows: CREATE_NO_WINDOW |
// DETACHED_PROCESS and a startup record with STARTF_USESHOWWINDOW and SW_HIDE. Elsewhere
// nothing at all.
struct LaunchOptions {
    std::uint32_t creation_flags = 0;
    bool has_startup_info = false;
    std::uint32_t startup_flags = 0;
    std::uint16_t show_window = 0;

    bool empty() const { return creation_flags == 0 && !has_startup_info; }
};

LaunchOptions hide_console_options();

// Whether a process of this id runs (on this machine, by any user): a file named after a
// process that is gone is a leftover.
bool process_running(long long pid);
long long current_process_id();

enum class StdinMode { Null, Pipe };
enum class StdoutMode { Null, Pipe };
// Tail keeps the last lines of the child's standard error (an OutputTail), read on a thread of
// its own, for error_tail(): the reason of a child whose standard output carries data.
enum class StderrMode { Null, MergeIntoStdout, Tail };

// Watchdog limits of a child; zero means no such limit. A child that writes nothing for
// `stall`, or runs longer than `total`, is killed and its owner gets ProcessTimeout. Time
// after the child closed its output counts as silence.
struct ChildLimits {
    std::chrono::milliseconds stall{0};
    std::chrono::milliseconds total{0};
};

// An encode reports progress many times a second; minutes of silence mean it hangs.
inline constexpr ChildLimits ENCODE_LIMITS{std::chrono::seconds(300), std::chrono::seconds(0)};
// A probe answers within seconds; two minutes mean a hung tool or a dead network share.
inline constexpr ChildLimits PROBE_LIMITS{std::chrono::seconds(0), std::chrono::seconds(120)};

struct ProcessConfig {
    StdinMode in = StdinMode::Null;
    StdoutMode out = StdoutMode::Pipe;
    StderrMode err = StderrMode::Null;
    LaunchOptions launch = hide_console_options();
    ChildLimits limits{}; // none: the owner decides
};

// A line that long without a terminator is handed out in pieces, so that a child printing
// one endless line cannot fill the memory.
inline constexpr std::size_t MAX_LINE_BYTES = 64 * 1024;

class Process {
public:
    // Starts argv[0] (a path, or a bare name looked up on PATH). Throws velmora::Error when
    // the program cannot be started.
    Process(const std::vector<std::string>& argv, const ProcessConfig& config = {});
    ~Process();
    Process(Process&&) noexcept;
    Process& operator=(Process&&) = delete; // would drop a running child
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Next line of the child's output without its terminator; "\n", "\r\n" and a lone "\r"
    // end a line. False once the output has ended and nothing is left. Reads and waits throw
    // ProcessTimeout (the child killed) once a limit of the config is passed.
    bool read_line(std::string& line);
    // The rest of the output.
    std::string read_all();
    // The next bytes of the output, whatever they hold; false at its end.
    bool read_chunk(std::string& chunk);
    // Fills `buf` with the next `size` bytes of the output; fewer only at its end.
    std::size_t read_bytes(char* buf, std::size_t size);

    // Writes all bytes to the child's input; false when the child no longer reads.
    bool write_stdin(const void* data, std::size_t size);
    void close_stdin();

    // Waits for the child and returns its exit code (minus the signal number when a signal
    // ended it). Repeated calls return the same code.
    int wait();
    // Kills the child and reaps it; errors are ignored.
    void kill() noexcept;
    // Kills the child without reaping it: the one call that another thread may make while
    // this one reads (a child without limits), as a cancel does. wait() reaps it.
    void terminate() noexcept;
    bool finished() const;
    long long pid() const;
    // Limits from now on, for the caller's next read or wait (say a wait after the output
    // ended, when no other thread reads any more).
    void set_limits(const ChildLimits& limits) { limits_ = limits; }

    // With StderrMode::Tail: the last lines of the child's standard error, complete once
    // wait() has returned; empty otherwise.
    std::string error_tail() const;

    struct Impl;

private:
    struct ErrorReader;

    using Clock = std::chrono::steady_clock;

    // Reads what the child has written so far; 0 at the end of its output. Per platform.
    long long read_some(char* buf, std::size_t size);
    // Milliseconds until the first limit is passed, -1 without limits. Shared.
    long long ms_left() const;
    // Kills the child and throws ProcessTimeout. Shared.
    [[noreturn]] void timed_out();
    // StderrMode::Tail: starts and ends the thread that reads the child's standard error.
    // Shared.
    void start_error_reader();
    void join_error_reader() noexcept;

    std::unique_ptr<Impl> impl_;
    std::string buffer_;
    bool eof_ = false;
    std::string command_;
    ChildLimits limits_;
    Clock::time_point started_;
    Clock::time_point last_output_;
    std::shared_ptr<ErrorReader> err_; // joined by wait() and the destructor
};

namespace detail {
// The next bytes of a child's standard error (StderrMode::Tail); 0 at its end, when the
// reading end is closed as well. Per platform; called on the error reader's thread only.
long long read_child_stderr(Process::Impl& child, char* buf, std::size_t size) noexcept;
} // namespace detail

// `s` in single quotes, each quote inside written as '\'' (shell and concat-list style).
std::string single_quoted(const std::string& s);

// The argument list as one line of text, for messages and logs.
std::string command_line_text(const std::vector<std::string>& argv);

// The Windows command line for argv, quoted by the MSVCRT rules.
std::string windows_command_line(const std::vector<std::string>& argv);

// The last lines of a child's output, for error messages: at most `max_lines`, each one cut
// in its middle (model::cut_middle) to `max_line_chars` bytes, so that a path at its start
// and the reason at its end both stay. Blank lines and the version banner of ffmpeg and ffprobe are
// skipped.
class OutputTail {
public:
    explicit OutputTail(std::size_t max_lines = 12, std::size_t max_line_chars = 300);
    void add(const std::string& line);
    // The kept lines joined by "\n", led by a note when earlier lines were dropped.
    std::string text() const;

private:
    std::size_t max_lines_;
    std::size_t max_line_chars_;
    std::size_t dropped_ = 0;
    std::deque<std::string> lines_;
};

// Probe output beyond this is not kept; real JSON answers are a few kilobytes.
inline constexpr std::size_t CAPTURE_MAX_BYTES = 8u << 20;
// The most of a child's output an error message quotes.
inline constexpr std::size_t MESSAGE_TAIL_BYTES = 4096;

// The end of `text`, at most `max_bytes` of it, led by a note of how many bytes were cut
// (with `cut_before` bytes that were dropped even before `text`).
std::string text_tail(const std::string& text, std::size_t max_bytes = MESSAGE_TAIL_BYTES,
                      std::size_t cut_before = 0);

struct CaptureResult {
    int exit_code = 0;
    std::string output;        // the first CAPTURE_MAX_BYTES of it
    std::size_t cut_bytes = 0; // what came after those
    std::string tail;          // its last MESSAGE_TAIL_BYTES, for error messages

    std::size_t total_bytes() const { return output.size() + cut_bytes; }
};

// Runs argv to its end and collects its standard output (with standard error merged when
// asked). No value when the program cannot be started; ProcessTimeout when it passes
// `limits`.
std::optional<CaptureResult> run_capture(const std::vector<std::string>& argv,
                                         StderrMode err = StderrMode::Null,
                                         const ChildLimits& limits = PROBE_LIMITS);
// The same, but a program that cannot start throws Error.
CaptureResult run_capture_checked(const std::vector<std::string>& argv,
                                  StderrMode err = StderrMode::Null,
                                  const ChildLimits& limits = PROBE_LIMITS);

// Runs argv to its end; a non-zero exit throws ProcessError naming the command, its exit
// status and the last lines of its output; passing `limits` throws ProcessTimeout. A program
// that cannot start throws Error.
void run_checked(const std::vector<std::string>& argv, const ChildLimits& limits = ENCODE_LIMITS);

} // namespace velmora::tools
