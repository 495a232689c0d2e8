// Windows children: CreateProcessW without a console window (CREATE_NO_WINDOW |
// DETACHED_PROCESS, hidden startup window), arguments quoted by the MSVCRT rules. Each child
// runs in a job object of its own, so that a kill also ends what it started.
#include "core/tools/process.h"

#include "core/model/error.h"
#include "core/model/messages.h"
#include "core/tools/cancel.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <system_error>

namespace velmora::tools {

namespace {

// Runs in two passes: the first call only counts the UTF-16 units, the second fills a string of
// that size. The length is passed explicitly, so no terminator is counted. Empty input returns
// early because MultiByteToWideChar fails on a length of zero.
std::wstring widen(const std::string& s) {
    if (s.empty()) {
        return {};
    }
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// Owns one handle until its scope ends, so a throw halfway through Process's constructor leaves no
// pipe end open. INVALID_HANDLE_VALUE counts as empty as well as null, because CreateFileW reports
// failure that way.
struct Handle {
    HANDLE h = nullptr;
    ~Handle() { reset(); }
    void reset() {
        if (h && h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
        h = nullptr;
    }
    // Ownership passes to the caller, and the destructor then finds null and closes nothing.
    HANDLE release() {
        HANDLE r = h;
        h = nullptr;
        return r;
    }
};

HANDLE open_nul(bool write) {
    // TRUE makes the handle inheritable, which it must be to serve as a child's standard stream.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(L"NUL", write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
}

// The system's own words for the last failure, naming the program that could not start.
Error start_error(const std::string& program) {
    // Read before anything else, since later calls on this thread may overwrite the last error.
    const auto code = static_cast<int>(GetLastError());
    return Error(
        model::message(model::Msg::cannot_start, {program, std::system_category().message(code)}));
}

} // namespace

bool process_running(long long pid) {
    if (pid <= 0) {
        return false;
    }
    HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) {
        return ::GetLastError() == ERROR_ACCESS_DENIED; // another user's process
    }
    DWORD code = 0;
    // A process object outlives its process while a handle to it is open, so opening it proves
    // nothing by itself; the exit code is asked too.
    const bool running = ::GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    ::CloseHandle(h);
    return running;
}

long long current_process_id() {
    return static_cast<long long>(::GetCurrentProcessId());
}

LaunchOptions hide_console_options() {
    LaunchOptions o;
    o.creation_flags = CREATE_NO_WINDOW | DETACHED_PROCESS;
    // Without this the constructor ignores startup_flags and show_window.
    o.has_startup_info = true;
    o.startup_flags = STARTF_USESHOWWINDOW;
    o.show_window = SW_HIDE;
    return o;
}

// The cancel flag keeps a pointer to this struct. It lives on the heap, so moving the Process
// leaves its address unchanged.
struct Process::Impl {
    HANDLE process = nullptr;
    HANDLE job = nullptr; // the child and its descendants; none where jobs are refused
    HANDLE out_read = nullptr;
    HANDLE in_write = nullptr;
    HANDLE err_read = nullptr; // StderrMode::Tail, read and closed by the error reader
    DWORD pid = 0;
    // Once set, exit_code is final and kill() does nothing. The process handle stays open until
    // the destructor.
    bool reaped = false;
    int exit_code = 0;
    CancelFlag* cancel = nullptr; // the flag this child is registered with

    // Nulls the caller's handle, so a second close is harmless and the read and write methods can
    // take null as "ended".
    static void close(HANDLE& h) {
        if (h) {
            CloseHandle(h);
            h = nullptr;
        }
    }

    // Only requests the end: it neither waits nor sets reaped, which kill() does afterwards.
    // Without a usable job, the child alone is ended.
    void terminate() const noexcept {
        if (job == nullptr || !TerminateJobObject(job, 1)) {
            TerminateProcess(process, 1);
        }
    }
};

namespace {

// A job whose last handle closing ends every process in it.
HANDLE new_kill_job() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) {
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    // The job handle is not inheritable, so Windows also ends the children if this program dies
    // without running the destructor.
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

} // namespace

// Prepares the standard streams, starts the child, then registers it with the cancel flag before
// taking over the parent's pipe ends. Until release() those ends belong to local Handles, which
// close them on a throw. The child's ends close here too when the constructor returns; a write end
// kept open would stop read_some() from ever seeing the end of the output.
Process::Process(const std::vector<std::string>& argv, const ProcessConfig& config)
    : impl_(std::make_unique<Impl>()), command_(command_line_text(argv)), limits_(config.limits) {
    if (argv.empty()) {
        throw Error(model::message(model::Msg::no_program));
    }
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    Handle out_r, out_w, in_r, in_w, err_w;

    if (config.out == StdoutMode::Pipe) {
        if (!CreatePipe(&out_r.h, &out_w.h, &sa, 0)) {
            throw start_error(argv[0]);
        }
        SetHandleInformation(out_r.h, HANDLE_FLAG_INHERIT, 0);
    } else {
        out_w.h = open_nul(true);
    }
    if (config.in == StdinMode::Pipe) {
        if (!CreatePipe(&in_r.h, &in_w.h, &sa, 0)) {
            throw start_error(argv[0]);
        }
        // CreatePipe made both ends inheritable. If the child inherited this one, it would hold
        // its own stdin open and never see end of input.
        SetHandleInformation(in_w.h, HANDLE_FLAG_INHERIT, 0);
    } else {
        in_r.h = open_nul(false);
    }
    // By default stderr follows stdout, into the same pipe or to NUL; the Null and Tail modes
    // replace this below.
    HANDLE err_handle = out_w.h;
    Handle err_r;
    if (config.err == StderrMode::Null) {
        err_w.h = open_nul(true);
        err_handle = err_w.h;
    } else if (config.err == StderrMode::Tail) {
        if (!CreatePipe(&err_r.h, &err_w.h, &sa, 0)) {
            throw start_error(argv[0]);
        }
        SetHandleInformation(err_r.h, HANDLE_FLAG_INHERIT, 0);
        err_handle = err_w.h;
    }

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_r.h;
    si.hStdOutput = out_w.h;
    si.hStdError = err_handle;
    if (config.launch.has_startup_info) {
        // Added with |= because the three handles above are ignored without STARTF_USESTDHANDLES.
        si.dwFlags |= config.launch.startup_flags;
        si.wShowWindow = config.launch.show_window;
    }
    CancelFlag* flag = current_cancel_flag();
    if (flag != nullptr) {
        flag->throw_if_cancelled();
    }
    PROCESS_INFORMATION pi{};
    // Not const: CreateProcessW may write into the command line buffer.
    std::wstring cmd = widen(windows_command_line(argv));
    const std::wstring app = widen(argv[0]);
    // Suspended until it is in its job, so that nothing it starts escapes the job.
    const BOOL ok =
        CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, TRUE,
                       config.launch.creation_flags | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED,
                       nullptr, nullptr, &si, &pi);
    if (!ok) {
        throw start_error(argv[0]);
    }
    impl_->job = new_kill_job();
    // A job the child could not join must be dropped: terminating an empty job succeeds, so
    // terminate() would never fall back to the process itself.
    if (impl_->job != nullptr && !AssignProcessToJobObject(impl_->job, pi.hProcess)) {
        Impl::close(impl_->job);
    }
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    impl_->process = pi.hProcess;
    impl_->pid = pi.dwProcessId;
    started_ = last_output_ = Clock::now();
    if (flag != nullptr) {
        if (!flag->add_child(impl_.get())) {
            // Cancelled while it started: it must not run.
            impl_->terminate();
            WaitForSingleObject(pi.hProcess, INFINITE);
            // Closed by hand, because a constructor that throws does not get its destructor run.
            Impl::close(impl_->process);
            Impl::close(impl_->job);
            throw Cancelled();
        }
        impl_->cancel = flag;
    }
    if (config.out == StdoutMode::Pipe) {
        impl_->out_read = out_r.release();
    }
    if (config.in == StdinMode::Pipe) {
        impl_->in_write = in_w.release();
    }
    if (config.err == StderrMode::Tail) {
        err_w.reset(); // the child's copy is the only writer: its exit ends the reads
        impl_->err_read = err_r.release();
        start_error_reader();
    }
}

Process::Process(Process&&) noexcept = default;

Process::~Process() {
    if (impl_) {
        Impl::close(impl_->in_write);
        // The kill comes before the join: the child's end closes its stderr, which lets a blocked
        // reader return.
        if (!impl_->reaped) {
            kill();
        }
        join_error_reader();
        Impl::close(impl_->out_read);
        // Out of the flag's registry before the handle that cancel() would use is closed.
        if (impl_->cancel != nullptr) {
            impl_->cancel->remove_child(impl_.get());
            impl_->cancel = nullptr;
        }
        Impl::close(impl_->process);
        // Descendants still running after a child that exited by itself end here, with the job's
        // last handle.
        Impl::close(impl_->job);
    }
}

long long Process::read_some(char* buf, std::size_t size) {
    if (!impl_ || !impl_->out_read) {
        return 0;
    }
    DWORD want = static_cast<DWORD>(size);
    // A negative value means no time limit, so the plain blocking read below is enough.
    if (ms_left() >= 0) {
        // An anonymous pipe has no read timeout: look what is waiting, and pause meanwhile.
        for (DWORD pause_ms = 1;; pause_ms = pause_ms < 50 ? pause_ms * 2 : 50) {
            DWORD avail = 0;
            if (!PeekNamedPipe(impl_->out_read, nullptr, 0, nullptr, &avail, nullptr)) {
                Impl::close(impl_->out_read); // the child closed its end
                return 0;
            }
            if (avail > 0) {
                // Asking for no more than is waiting keeps ReadFile from blocking: with 100 bytes
                // there and room for 4096, it reads 100.
                want = avail < want ? avail : want;
                break;
            }
            const long long left = ms_left();
            if (left == 0) {
                timed_out();
            }
            // The pauses run 1, 2, 4, 8, 16, 32, 64 and then 50 ms, each cut to the time left:
            // with 10 ms left, a pause of 16 becomes 10.
            Sleep(static_cast<DWORD>(left < pause_ms ? left : pause_ms));
        }
    }
    DWORD n = 0;
    if (!ReadFile(impl_->out_read, buf, want, &n, nullptr) || n == 0) {
        Impl::close(impl_->out_read);
        return 0;
    }
    last_output_ = Clock::now();
    return n;
}

bool Process::write_stdin(const void* data, std::size_t size) {
    if (!impl_ || !impl_->in_write) {
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD n = 0;
        // WriteFile takes a 32-bit length, so large data goes in pieces of at most 1 GiB: 2.5 GiB
        // is offered as 1, 1 and 0.5 if each write is taken whole.
        const DWORD chunk = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
        if (!WriteFile(impl_->in_write, p, chunk, &n, nullptr)) {
            return false;
        }
        p += n;
        size -= n;
    }
    return true;
}

void Process::close_stdin() {
    if (impl_) {
        Impl::close(impl_->in_write);
    }
}

int Process::wait() {
    // A child that reads its input to the end would otherwise never exit, and the wait below would
    // last until the limit or forever.
    Impl::close(impl_->in_write);
    if (!impl_->reaped && impl_->process) {
        const long long left = ms_left();
        const DWORD timeout = left < 0 ? INFINITE : static_cast<DWORD>(left);
        if (WaitForSingleObject(impl_->process, timeout) == WAIT_TIMEOUT) {
            timed_out();
        }
        DWORD code = 0;
        GetExitCodeProcess(impl_->process, &code);
        impl_->exit_code = static_cast<int>(code);
        impl_->reaped = true;
    }
    join_error_reader();
    return impl_->exit_code;
}

void Process::kill() noexcept {
    // A child already reaped keeps the exit code it ended with.
    if (!impl_ || impl_->reaped || !impl_->process) {
        return;
    }
    impl_->terminate();
    Impl::close(impl_->in_write);
    // Termination is asynchronous; the exit code is final only once the process handle is
    // signalled.
    WaitForSingleObject(impl_->process, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(impl_->process, &code);
    impl_->exit_code = static_cast<int>(code);
    impl_->reaped = true;
}

bool Process::finished() const {
    if (!impl_ || impl_->reaped || !impl_->process) {
        return true;
    }
    // A zero timeout only polls. A child found ended is recorded as reaped even though the method
    // is const, so a later wait() takes the stored code.
    if (WaitForSingleObject(impl_->process, 0) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(impl_->process, &code);
        impl_->exit_code = static_cast<int>(code);
        impl_->reaped = true;
    }
    return impl_->reaped;
}

long long Process::pid() const {
    return impl_ ? impl_->pid : -1;
}

// Blocks until the child writes or the pipe ends. A return of 0 means the end, and the handle is
// closed by then.
long long detail::read_child_stderr(Process::Impl& child, char* buf, std::size_t size) noexcept {
    DWORD n = 0;
    if (!ReadFile(child.err_read, buf, static_cast<DWORD>(size), &n, nullptr) || n == 0) {
        Process::Impl::close(child.err_read);
        return 0;
    }
    return n;
}

// Leaves reaped and the exit code alone; the owner collects them through wait(), kill() or
// finished().
void detail::terminate_child(Process::Impl& child) noexcept {
    if (child.process) {
        child.terminate();
    }
}

} // namespace velmora::tools
