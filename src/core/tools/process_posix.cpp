// POSIX children: posix_spawn with pipes; the standard input is /dev/null unless piped. Each
// child leads a process group of its own, so that a kill also ends what it started.
#include "core/tools/process.h"

#include "core/model/error.h"
#include "core/model/messages.h"
#include "core/tools/cancel.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

struct SpawnActions {
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    SpawnActions() {
        posix_spawn_file_actions_init(&fa);
        posix_spawnattr_init(&attr);
        // Group 0 means a new group whose id is the child's own process id; kill_group() relies on
        // that equality.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
    }
    ~SpawnActions() {
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&fa);
    }
};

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
    SpawnActions actions;
    auto* fa = &actions.fa;

    if (config.in == StdinMode::Pipe) {
        ignore_sigpipe_once();
        in_pipe.open(argv[0]);
        posix_spawn_file_actions_adddup2(fa, in_pipe.fd[0], STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (config.out == StdoutMode::Pipe) {
        out_pipe.open(argv[0]);
        posix_spawn_file_actions_adddup2(fa, out_pipe.fd[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // File actions run in the order they were added, so standard output must be redirected before
    // it is copied here; the other way round, errors would go to the parent's own output.
    if (config.err == StderrMode::MergeIntoStdout) {
        posix_spawn_file_actions_adddup2(fa, STDOUT_FILENO, STDERR_FILENO);
    } else if (config.err == StderrMode::Tail) {
        err_pipe.open(argv[0]);
        posix_spawn_file_actions_adddup2(fa, err_pipe.fd[1], STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }

    // The array points into the strings of `argv`, which outlive the spawn, and must end with a
    // null pointer.
    std::vector<char*> cargv;
    cargv.reserve(argv.size() + 1);
    for (const auto& a : argv) {
        cargv.push_back(const_cast<char*>(a.c_str()));
    }
    cargv.push_back(nullptr);

    CancelFlag* flag = current_cancel_flag();
    if (flag != nullptr) {
        flag->throw_if_cancelled();
    }
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, cargv[0], fa, &actions.attr, cargv.data(), environ);
    if (rc != 0) {
        throw Error(model::message(model::Msg::cannot_start, {argv[0], std::strerror(rc)}));
    }
    impl_->pid = pid;
    // Both clocks start together, so silence is counted from the start even if the child never
    // writes.
    started_ = last_output_ = Clock::now();
    if (flag != nullptr) {
        // A constructor that throws does not run ~Process, so this branch must kill and reap the
        // child itself. `cancel` is still null here, so reap() does not try to leave a registry
        // the child never joined.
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
        // The descriptor must be in place before the reader thread starts, as that thread reads
        // from it straight away.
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
