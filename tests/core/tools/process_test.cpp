#include "core/tools/process.h"

#include "core/model/error.h"
#include "support/media.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velmora::tools {
namespace {

TEST(Process, NoLaunchOptionsOnPosix) {
    EXPECT_TRUE(hide_console_options().empty());
}

TEST(Process, ArgumentsReachTheChildVerbatim) {
    // Characters a shell would act on must arrive as plain text.
    const std::string tricky = "a b'c\"$HOME;`x` | ü";
    auto r = run_capture({"/bin/echo", tricky});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->exit_code, 0);
    EXPECT_EQ(r->output, tricky + "\n");
}

#ifdef __linux__
// A file the parent holds open for writing (as a stream opens it, without close-on-exec) is
// not the child's: it would keep the file written while it runs.
TEST(Process, AChildHoldsNoneOfTheParentsFiles) {
    const velmora::testing::TempDir dir;
    const auto held = dir.path() / "held-by-the-parent.mkv";
    std::ofstream out(held, std::ios::binary);
    auto r = run_capture({"/bin/ls", "-l", "/proc/self/fd/"});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->output.find("held-by-the-parent"), std::string::npos) << r->output;
}
#endif

TEST(Process, ReadsLinesWithAnyTerminator) {
    // The \r\n must count as one terminator, or an empty line would appear between "two" and
    // "three"; "four" has none and is still returned at end of output.
    Process p({"/usr/bin/printf", "one\ntwo\r\nthree\rfour"});
    std::vector<std::string> lines;
    std::string line;
    while (p.read_line(line)) {
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.wait(), 0);
}

TEST(Process, AnEndlessLineComesInPiecesOfWholeCharacters) {
    // A four-byte character across the bound, at each of its places: no piece ends inside it,
    // also when the bytes up to the bound arrive before the rest.
    const std::string emoji = "\xF0\x9F\x98\x80";
    const testing::TempDir dir("velmora-long-line");
    // With 3, 2, 1 and finally 0 bytes left below the bound, the emoji never fits, so the first
    // piece must hold the x's alone.
    for (std::size_t before = MAX_LINE_BYTES - 3; before <= MAX_LINE_BYTES; ++before) {
        SCOPED_TRACE(before);
        const std::string rest = emoji + std::string(8192, 'y'); // the line is surely cut
        const std::string text = std::string(before, 'x') + rest;
        const auto file = dir.path() / "out.txt";
        std::ofstream(file, std::ios::binary) << text << "\nend\n";
        Process p({"/bin/cat", file.string()});
        std::vector<std::string> lines;
        for (std::string line; p.read_line(line);) {
            lines.push_back(line);
        }
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], std::string(before, 'x'));
        EXPECT_EQ(lines[1], rest);
        EXPECT_EQ(lines[2], "end");
        EXPECT_EQ(p.wait(), 0);
    }
}

TEST(Process, StdinPipeAndMergedStderr) {
    ProcessConfig cfg;
    cfg.in = StdinMode::Pipe;
    cfg.err = StderrMode::MergeIntoStdout;
    Process p({"/bin/sh", "-c", "cat; echo err >&2; exit 3"}, cfg);
    ASSERT_TRUE(p.write_stdin("hello\n", 6));
    // cat ends only at end of input, so without this close the read below would wait forever. The
    // shell runs echo after cat, which fixes the order of the merged output.
    p.close_stdin();
    EXPECT_EQ(p.read_all(), "hello\nerr\n");
    EXPECT_EQ(p.wait(), 3);
}

TEST(Process, FailuresAreReported) {
    EXPECT_FALSE(run_capture({"/nonexistent/program"}));
    EXPECT_THROW(Process({"/nonexistent/program"}), Error);
    try {
        run_checked({"/bin/sh", "-c", "echo broken pipe somewhere; exit 7"});
        FAIL() << "no error";
    } catch (const ProcessError& e) {
        EXPECT_EQ(e.exit_status(), 7);
        EXPECT_EQ(e.command(), "/bin/sh -c 'echo broken pipe somewhere; exit 7'");
        EXPECT_NE(std::string(e.what()).find("broken pipe somewhere"), std::string::npos);
    }
}

TEST(Process, DestructorKillsAndReapsARunningChild) {
    long long pid = 0;
    {
        Process p({"/bin/sleep", "30"});
        pid = p.pid();
        EXPECT_FALSE(p.finished());
    }
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1); // gone, not a zombie
}

#ifdef __linux__
// A Velmora killed outright (SIGKILL, the OOM killer) takes its children with it: nothing else
// would stop an ffmpeg encoding for an hour. The orphan comes back to this test as its
// subreaper, so that its end can be waited for.
TEST(Process, AChildDiesWithAKilledParent) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        Process child({"/bin/sleep", "120"});
        const long long pid = child.pid();
        (void)!::write(fds[1], &pid, sizeof pid);
        ::pause();
        ::_exit(0);
    }
    ::close(fds[1]);
    long long pid = 0;
    ASSERT_EQ(::read(fds[0], &pid, sizeof pid), static_cast<ssize_t>(sizeof pid));
    ::close(fds[0]);
    ::kill(parent, SIGKILL);
    ::waitpid(parent, nullptr, 0);
    int status = 0;
    pid_t reaped = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((reaped = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (reaped == 0) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_EQ(reaped, static_cast<pid_t>(pid)) << "the child outlived its parent";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// A program that is not there fails in the parent, with the system's reason, as before.
TEST(Process, AProgramOnNoPathIsNamed) {
    try {
        Process p({"velmora-no-such-program"});
        FAIL() << "started";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("velmora-no-such-program"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
}
#endif

// Backslashes are doubled only before a quote: two and a literal quote become five and the quote,
// a trailing one is doubled before the closing quote, and the one in no\quote stays single.
TEST(Process, WindowsQuotingFollowsMsvcrtRules) {
    struct Case {
        std::vector<std::string> argv;
        const char* line;
    } cases[] = {
        {{"C:\\ff\\ffmpeg.exe", "-i", "a b.mp4"}, R"(C:\ff\ffmpeg.exe -i "a b.mp4")"},
        {{"x", ""}, R"(x "")"},
        {{"x", "say \"hi\""}, R"(x "say \"hi\"")"},
        {{"x", "C:\\dir with space\\"}, R"(x "C:\dir with space\\")"},
        {{"x", "a\\\\\"b c"}, R"(x "a\\\\\"b c")"},
        {{"x", "no\\quote"}, R"(x no\quote)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windows_command_line(c.argv), c.line);
    }
}

} // namespace
} // namespace velmora::tools
