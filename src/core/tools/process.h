// Child processes started from argument lists, never through a shell, and never with a
// console window of their own. A Process owns its child: one still running when the owner
// unwinds is killed and reaped.
#pragma once

#include <cstdint>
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

enum class StdinMode { Null, Pipe };
enum class StdoutMode { Null, Pipe };
enum class StderrMode { Null, MergeIntoStdout };

struct ProcessConfig {
    StdinMode in = StdinMode::Null;
    StdoutMode out = StdoutMode::Pipe;
    StderrMode err = StderrMode::Null;
    LaunchOptions launch = hide_console_options();
};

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
    // end a line. False once the output has ended and nothing is left.
    bool read_line(std::string& line);
    // The rest of the output.
    std::string read_all();

    // Writes all bytes to the child's input; false when the child no longer reads.
    bool write_stdin(const void* data, std::size_t size);
    void close_stdin();

    // Waits for the child and returns its exit code (minus the signal number when a signal
    // ended it). Repeated calls return the same code.
    int wait();
    // Kills the child and reaps it; errors are ignored.
    void kill() noexcept;
    bool finished() const;
    long long pid() const;

    struct Impl;

private:
    // Reads what the child has written so far; 0 at the end of its output. Per platform.
    long long read_some(char* buf, std::size_t size);

    std::unique_ptr<Impl> impl_;
    std::string buffer_;
    bool eof_ = false;
};

// `s` in single quotes, each quote inside written as '\'' (shell and concat-list style).
std::string single_quoted(const std::string& s);

// The argument list as one line of text, for messages and logs.
std::string command_line_text(const std::vector<std::string>& argv);

// The Windows command line for argv, quoted by the MSVCRT rules.
std::string windows_command_line(const std::vector<std::string>& argv);

struct CaptureResult {
    int exit_code = 0;
    std::string output;
};

// Runs argv to its end and collects its standard output (with standard error merged when
// asked). No value when the program cannot be started.
std::optional<CaptureResult> run_capture(const std::vector<std::string>& argv,
                                         StderrMode err = StderrMode::Null);

// Runs argv to its end; a non-zero exit throws ProcessError naming the command, its exit
// status and the last lines of its output. A program that cannot start throws Error.
void run_checked(const std::vector<std::string>& argv);

} // namespace velmora::tools
