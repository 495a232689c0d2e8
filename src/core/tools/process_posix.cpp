// POSIX children: fork and exec with pipes; the standard input is /dev/null unless piped. Each
// child leads a process group of its own, so that a kill also ends what it started, and on
// Linux dies with us: a Velmora killed outright leaves no ffmpeg encoding on.
#include "core/tools/process.h"

#include "core/model/error.h"
#include "core/model/messages.h"
#include "core/tools/cancel.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifdef __linux__
#include <sys/prctl.h>
#endif

// Starts a child with posix_spawnp and carries its reading, writing, waiting and killing. The
// constructor prepares pipes and file actions, spawns, registers the child with the current cancel
// flag if there is one, and keeps just the parent's pipe ends. Reads poll against ms_left() when
// limits are set. wait(), kill(), finished() and the destructor all go through Impl::reap(), which
// records the exit code once; `reaped` then stops them from using a process id that the system may
// have given away.
extern char** environ;

namespace velmora::tools {

LaunchOptions hide_console_options() {
    return {}; // no console windows to hide here
}

bool process_running(long long pid) {
    if (pid <= 0) {
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

long long current_process_id() {
    return ::getpid();
}

struct Process::Impl {
    pid_t pid = -1;
    int out_fd = -1;
    int in_fd = -1;
    int err_fd = -1; // StderrMode::Tail, read and closed by the error reader
    bool reaped = false;
    int exit_code = 0;
    CancelFlag* cancel = nullptr; // the flag this child is registered with

    // Setting the descriptor to -1 makes a second close harmless; the number may by then belong to
    // another open file.
    void close_fd(int& fd) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    // `options` is 0 to block until the child exits or WNOHANG just to look. Once `reaped` is set,
    // calls change nothing and `exit_code` stays.
    void reap(int options) {
        if (reaped || pid <= 0) {
            return;
        }
        if (cancel != nullptr) {
            // Wait for the exit without reaping, and leave the flag's registry first: a
            // cancel() must never signal a process id that was reaped and reused.
            siginfo_t info{};
            int w;
            do {
                w = ::waitid(P_PID, static_cast<id_t>(pid), &info,
                             WEXITED | WNOWAIT | (options & WNOHANG));
            } while (w < 0 && errno == EINTR);
            // With WNOHANG, waitid also returns 0 for a child that still runs; `si_pid`, zeroed
            // beforehand, tells the two apart.
            if (w == 0 && info.si_pid == 0) {
                return; // still running
            }
            cancel->remove_child(this);
            cancel = nullptr;
        }
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &status, options);
        } while (r < 0 && errno == EINTR);
        // A result of 0, possible with WNOHANG, means still running: neither branch applies and a
        // later call looks again.
        if (r == pid) {
            reaped = true;
            if (WIFEXITED(status)) {
                exit_code = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                // The sign separates the two endings: exit status 9 gives 9, death by SIGKILL
                // gives -9.
                exit_code = -WTERMSIG(status);
            }
        } else if (r < 0) {
            reaped = true; // nothing left to wait for
            exit_code = -1;
        }
    }
};

namespace {

void ignore_sigpipe_once() {
    // A child that stops reading must not kill us with SIGPIPE; the write reports EPIPE.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// Owns both ends until release() hands one over. The child's ends stay here and are closed when
// the constructor leaves, which matters for reading: while the parent held a write end, its own
// read would never see the end of the output.
struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe() {
        for (int f : fd) {
            if (f >= 0) {
                ::close(f);
            }
        }
    }
    void open(const std::string& program) {
        // O_CLOEXEC is set as the pipe is made, so a child started meanwhile on another thread
        // does not inherit it. The dup2 actions give the intended child copies without that flag.
        if (::pipe2(fd, O_CLOEXEC) != 0) {
            throw Error(model::message(model::Msg::cannot_start, {program, std::strerror(errno)}));
        }
    }
    int release(int i) {
        const int f = fd[i];
        fd[i] = -1;
        return f;
    }
};

// The program as the exec will find it, looked up before the fork: the child may only make
// calls that take no lock, and a PATH search allocates. Empty when nothing runnable is found.
std::string resolve_program(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return program;
    }
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        const std::string candidate = dir + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        at = end + 1;
    }
    return {};
}

// What the child does between fork and exec: file descriptors onto 0, 1 and 2, "/dev/null"
// where none is given (-1), or stdout again for stderr (-2).
struct ChildSetup {
    int in = -1;
    int out = -1;
    int err = -1;
    int status = -1; // told errno when the exec fails; closed by a successful one
    pid_t parent = 0;
};

[[noreturn]] void child_fail(int status_fd, int err) {
    while (::write(status_fd, &err, sizeof err) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// Async-signal-safe calls only: the parent has other threads, whose locks a fork copies.
void place_fd(const ChildSetup& s, int fd, int target, int null_flags) {
    if (fd == -2) {
        if (::dup2(STDOUT_FILENO, target) < 0) {
            child_fail(s.status, errno);
        }
        return;
    }
    const bool opened = fd < 0;
    if (opened) {
        fd = ::open("/dev/null", null_flags);
        if (fd < 0) {
            child_fail(s.status, errno);
        }
    }
    if (fd == target) {
        ::fcntl(fd, F_SETFD, 0); // a pipe end already in place keeps no close-on-exec
    } else if (::dup2(fd, target) < 0) {
        child_fail(s.status, errno);
    }
    if (opened && fd != target) {
        ::close(fd);
    }
}

[[noreturn]] void run_child(const ChildSetup& s, const char* program, char* const* argv) {
    ::setpgid(0, 0);
#ifdef __linux__
    // Sent when the thread that forked ends, which outlives every child it owns (the Process
    // reaps or kills it first). A parent that died before this line went unseen: ask.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != s.parent) {
        ::_exit(127);
    }
#endif
    place_fd(s, s.in, STDIN_FILENO, O_RDONLY);
    place_fd(s, s.out, STDOUT_FILENO, O_WRONLY);
    place_fd(s, s.err, STDERR_FILENO, O_WRONLY);
#ifdef CLOSE_RANGE_CLOEXEC
    // Files the parent has open without close-on-exec (a stream the job writes, a recording
    // it holds) stay out of the child: it would hold them open, and make a followed
    // recording look written for ever. A kernel without close_range leaves them as before.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
    ::execve(program, argv, environ);
    child_fail(s.status, errno);
}

// The child's whole group. Only while the child is unreaped: until then its id, which is
// the group's, cannot be taken by another process.
void kill_group(pid_t pid) noexcept {
    // A negative id addresses the whole group. If that fails, the child alone is signalled.
    if (::kill(-pid, SIGKILL) != 0) {
        ::kill(pid, SIGKILL);
    }
}

} // namespace

Process::Process(const std::vector<std::string>& argv, const ProcessConfig& config)
    : impl_(std::make_unique<Impl>()), command_(command_line_text(argv)), limits_(config.limits) {
    if (argv.empty()) {
        throw Error(model::message(model::Msg::no_program));
    }
    Pipe out_pipe;
    Pipe in_pipe;
    Pipe err_pipe;
    Pipe status_pipe;
    ChildSetup setup;

    if (config.in == StdinMode::Pipe) {
        ignore_sigpipe_once();
        in_pipe.open(argv[0]);
        setup.in = in_pipe.fd[0];
    }
    if (config.out == StdoutMode::Pipe) {
        out_pipe.open(argv[0]);
        setup.out = out_pipe.fd[1];
    }
    if (config.err == StderrMode::MergeIntoStdout) {
        setup.err = -2;
    } else if (config.err == StderrMode::Tail) {
        err_pipe.open(argv[0]);
        setup.err = err_pipe.fd[1];
    }
    status_pipe.open(argv[0]);
    setup.status = status_pipe.fd[1];

    std::vector<char*> cargv;
    cargv.reserve(argv.size() + 1);
    for (const auto& a : argv) {
        cargv.push_back(const_cast<char*>(a.c_str()));
    }
    cargv.push_back(nullptr);
    const std::string program = resolve_program(argv[0]);
    if (program.empty()) {
        throw Error(model::message(model::Msg::cannot_start, {argv[0], std::strerror(ENOENT)}));
    }

    CancelFlag* flag = current_cancel_flag();
    if (flag != nullptr) {
        flag->throw_if_cancelled();
    }
    setup.parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw Error(model::message(model::Msg::cannot_start, {argv[0], std::strerror(errno)}));
    }
    if (pid == 0) {
        run_child(setup, program.c_str(), cargv.data());
    }
    // Also here, so that a kill of the group right after the fork finds it.
    ::setpgid(pid, pid);
    ::close(status_pipe.release(1));
    int child_errno = 0;
    ssize_t got;
    do {
        got = ::read(status_pipe.fd[0], &child_errno, sizeof child_errno);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof child_errno)) {
        // The exec failed: the child is gone, its reason is ours to tell.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        throw Error(
            model::message(model::Msg::cannot_start, {argv[0], std::strerror(child_errno)}));
    }
    impl_->pid = pid;
    started_ = last_output_ = Clock::now();
    if (flag != nullptr) {
        if (!flag->add_child(impl_.get())) {
            // Cancelled while it started: it must not run.
            kill_group(pid);
            impl_->reap(0);
            throw Cancelled();
        }
        impl_->cancel = flag;
    }
    if (config.out == StdoutMode::Pipe) {
        impl_->out_fd = out_pipe.release(0);
    }
    if (config.in == StdinMode::Pipe) {
        impl_->in_fd = in_pipe.release(1);
    }
    if (config.err == StderrMode::Tail) {
        impl_->err_fd = err_pipe.release(0);
        start_error_reader();
    }
}

Process::Process(Process&&) noexcept = default;

// The order matters: killing an unfinished child comes before the join, which waits for the end of
// its standard error, and the join comes before `impl_` goes away, which the reader still uses. A
// moved-from Process has no `impl_` and does nothing.
Process::~Process() {
    if (impl_) {
        impl_->close_fd(impl_->in_fd);
        if (!impl_->reaped) {
            kill();
        }
        join_error_reader();
        impl_->close_fd(impl_->out_fd);
    }
}

long long Process::read_some(char* buf, std::size_t size) {
    if (!impl_ || impl_->out_fd < 0) {
        return 0;
    }
    for (;;) {
        // Without limits ms_left() is -1, the poll is skipped and the read below simply blocks.
        const long long left = ms_left();
        if (left >= 0) {
            pollfd pfd{impl_->out_fd, POLLIN, 0};
            // One poll lasts at most 60 s, which also keeps the value within an int. With 300000
            // ms left it waits 60000, finds time remaining and polls again.
            const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 60000)));
            if (ready < 0 && errno != EINTR) {
                impl_->close_fd(impl_->out_fd);
                return 0;
            }
            if (ready <= 0) {
                if (ms_left() == 0) {
                    timed_out();
                }
                continue;
            }
        }
        const ssize_t n = ::read(impl_->out_fd, buf, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A read error is treated like the end of output. With the descriptor closed, later
            // calls return 0 at once.
            impl_->close_fd(impl_->out_fd);
            return 0;
        }
        // Only received bytes move the stall deadline; the total one stays tied to `started_`.
        last_output_ = Clock::now();
        return n;
    }
}

bool Process::write_stdin(const void* data, std::size_t size) {
    if (!impl_ || impl_->in_fd < 0) {
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // A write may accept only part of the data, so pointer and size advance by what was taken.
        // A child that closed its input gives EPIPE here and thus false.
        const ssize_t n = ::write(impl_->in_fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void Process::close_stdin() {
    if (impl_) {
        impl_->close_fd(impl_->in_fd);
    }
}

int Process::wait() {
    // A child that reads its input to the end would otherwise never exit.
    impl_->close_fd(impl_->in_fd);
    if (ms_left() >= 0) {
        // No call waits for a child's exit with a timeout; look with growing pauses.
        for (long long pause_ms = 1; !impl_->reaped; pause_ms = std::min(pause_ms * 2, 50LL)) {
            impl_->reap(WNOHANG);
            const long long left = ms_left();
            // Checked before the deadline, so a child that exited just in time returns its code
            // rather than a timeout.
            if (impl_->reaped) {
                break;
            }
            if (left == 0) {
                timed_out();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(pause_ms, left)));
        }
    }
    // Blocks when there are no limits; after the loop above it has nothing left to do. The join
    // that follows completes the text of error_tail().
    impl_->reap(0);
    join_error_reader();
    return impl_->exit_code;
}

void Process::kill() noexcept {
    if (!impl_ || impl_->reaped || impl_->pid <= 0) {
        return;
    }
    // The signal goes out before the blocking reap, which would otherwise wait for the child to
    // end by itself.
    kill_group(impl_->pid);
    impl_->close_fd(impl_->in_fd);
    impl_->reap(0);
}

bool Process::finished() const {
    if (!impl_ || impl_->reaped) {
        return true;
    }
    // Asking has an effect: a child that has exited is reaped here and its code kept for wait().
    impl_->reap(WNOHANG);
    return impl_->reaped;
}

long long Process::pid() const {
    // The number stays after the child is reaped, so it does not show that the child still exists.
    return impl_ ? impl_->pid : -1;
}

long long detail::read_child_stderr(Process::Impl& child, char* buf, std::size_t size) noexcept {
    for (;;) {
        const ssize_t n = ::read(child.err_fd, buf, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Only the reader thread closes this descriptor, so it cannot be closed under a read
            // in progress.
            child.close_fd(child.err_fd);
            return 0;
        }
        return n;
    }
}

// Sends the signal without consulting `reaped`, so the child must still be unreaped. For a
// registered child, reap() sees to this by leaving the registry before waitpid.
void detail::terminate_child(Process::Impl& child) noexcept {
    if (child.pid > 0) {
        kill_group(child.pid);
    }
}

} // namespace velmora::tools
