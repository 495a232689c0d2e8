// Children that hang or flood: fake tools (small shell scripts) stand in for a hung ffmpeg or
// ffprobe and for one that prints without end. Every call must end soon, kill its child and
// say why, in a message of bounded size.
#include "core/model/error.h"
#include "core/model/text.h"
#include "core/tools/cancel.h"
#include "core/tools/ffmpeg_runner.h"
#include "core/tools/frame_pipe.h"
#include "core/tools/probe.h"
#include "core/tools/process.h"
#include "support/media.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace velmora::tools {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using velmora::testing::child_pids;
using velmora::testing::TempDir;

fs::path fake_tool(const TempDir& dir, const std::string& name, const std::string& body) {
    const fs::path p = dir / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

TEST(Watchdog, HungChildIsKilledAndNamed) {
    TempDir dir;
    // exec: the sleeping process is the child itself, as a hung ffmpeg would be.
    const fs::path silent = fake_tool(dir, "hung tool", "exec sleep 30");
    // Says something, closes its output, then never ends: the wait must time out too.
    const fs::path mute = fake_tool(dir, "mute-tool", "echo started; exec >&- 2>&-; exec sleep 30");
    const std::string s = silent.string();
    const ChildLimits stall{500ms, 0s};
    const ChildLimits total{0s, 500ms};
    struct Case {
        const char* name;
        fs::path tool;
        bool stalled;
        std::function<void()> call;
    } cases[] = {
        {"run_capture", silent, false,
         [&] {
             run_capture({s, "-x"}, StderrMode::Null, total);
         }},
        {"run_checked", silent, true,
         [&] {
             run_checked({s, "-x"}, stall);
         }},
        {"run_checked, output closed", mute, true, [&] { run_checked({mute.string()}, stall); }},
        {"frames, output closed after one", mute, true,
         [&] {
             FramePipe frames({mute.string()}, 8, stall.stall); // "started\n" is one frame
             FramePipe::Frame f;
             while (frames.next(f)) {
             }
         }},
        {"stream duration probe", silent, false,
         [&] { ffprobe_stream_duration(silent, dir / "a.mp4", total); }},
        {"a job's duration probe", silent, false,
         [&] { ffprobe_duration_checked(silent, dir / "a.mp4", total); }},
        {"encode under progress", silent, true,
         [&] {
             run_ffmpeg_with_progress(silent, {"-i", "a.mp4"}, 10.0, {}, nullptr, stall);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const ProcessTimeout& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(c.tool.string()), std::string::npos) << msg;
            EXPECT_NE(msg.find(" 0.5 s "), std::string::npos) << msg;
            EXPECT_EQ(e.stalled(), c.stalled) << msg;
            EXPECT_DOUBLE_EQ(e.waited_seconds(), 0.5);
        }
        EXPECT_LT(seconds_since(start), 15.0); // against a child that sleeps 30 s
        EXPECT_TRUE(child_pids().empty());
    }
    // The best-effort probes answer empty instead, as for any other failure.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ffprobe_duration_seconds(silent, dir / "a.mp4", total));
    EXPECT_FALSE(ffprobe_video_props(silent, dir / "a.mp4", total).known);
    EXPECT_LT(seconds_since(start), 15.0); // against a child that sleeps 30 s
    EXPECT_TRUE(child_pids().empty());
}

// Alive and not a zombie waiting for a parent that no longer looks.
bool running(long long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    const auto close = line.rfind(')');
    return close != std::string::npos && line.substr(close + 2, 1) != "Z";
}

TEST(Watchdog, StallAndCancelEndWhatTheChildStarted) {
    // A tool that hands its work to a process of its own, as a wrapper script would.
    TempDir dir;
    const fs::path pid_file = dir / "worker.pid";
    const fs::path wrapper =
        fake_tool(dir, "wrapper", "sleep 60 & echo $! > '" + pid_file.string() + "'; wait");
    const auto worker = [&] {
        long long pid = 0;
        for (int i = 0; i < 2000 && pid == 0; ++i) {
            std::ifstream(pid_file) >> pid;
            std::this_thread::sleep_for(5ms);
        }
        return pid;
    };
    const struct {
        const char* how;
        bool cancel;
    } cases[] = {{"stall", false}, {"cancel", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        fs::remove(pid_file);
        CancelFlag flag;
        std::thread job([&] {
            const CancelScope scope(&flag);
            try {
                run_checked({wrapper.string()}, ChildLimits{c.cancel ? 0s : 500ms, 0s});
            } catch (const std::exception&) {
            }
        });
        const long long pid = worker();
        ASSERT_GT(pid, 0);
        if (c.cancel) {
            flag.cancel();
        }
        job.join();
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (running(pid) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_FALSE(running(pid)) << "the worker " << pid << " outlived its tool";
    }
    EXPECT_TRUE(child_pids().empty());
}

TEST(Watchdog, SteadyOutputIsNoStall) {
    // Longer than the stall limit in all, but never silent for long: pauses of 0.2 s against
    // a limit of 3 s hold on a loaded machine.
    TempDir dir;
    const fs::path busy = fake_tool(
        dir, "busy",
        "i=0; while [ $i -lt 20 ]; do echo frame=$i; sleep 0.2; i=$((i+1)); done; echo done");
    EXPECT_NO_THROW(run_checked({busy.string()}, ChildLimits{3s, 0s}));
    std::string reason;
    EXPECT_EQ(run_ffmpeg_with_progress(busy, {}, std::nullopt, {}, &reason, ChildLimits{3s, 0s}),
              0);
    EXPECT_EQ(reason, "done"); // progress keys are not part of the reason
}

TEST(BoundedOutput, FloodsAreCutAndSaySo) {
    TempDir dir;
    constexpr std::size_t FLOOD = 50'000'000;
    // One endless line, and many short ones; both end with a reason and a failure.
    const fs::path one_line = fake_tool(dir, "one-line",
                                        "head -c 50000000 /dev/zero | tr '\\0' x; echo; "
                                        "echo 'the real reason'; exit 3");
    const fs::path many_lines = fake_tool(dir, "many-lines",
                                          "yes 'Stream #0:0: noise' | head -c 50000000; "
                                          "echo 'the real reason'; exit 3");
    for (const fs::path& tool : {one_line, many_lines}) {
        SCOPED_TRACE(tool.filename().string());
        const auto captured = run_capture({tool.string()});
        ASSERT_TRUE(captured);
        EXPECT_EQ(captured->output.size(), CAPTURE_MAX_BYTES);
        EXPECT_GT(captured->cut_bytes, FLOOD - CAPTURE_MAX_BYTES);

        std::vector<std::string> messages;
        try {
            run_checked({tool.string()});
            ADD_FAILURE() << "no error";
        } catch (const ProcessError& e) {
            EXPECT_EQ(e.exit_status(), 3);
            messages.push_back(e.what());
        }
        try {
            ffprobe_stream_duration(tool, dir / "a.mp4");
            ADD_FAILURE() << "no error";
        } catch (const ProcessError& e) {
            messages.push_back(e.what());
            EXPECT_NE(messages.back().find(" bytes cut]"), std::string::npos);
        }
        std::string reason;
        EXPECT_EQ(run_ffmpeg_with_progress(tool, {}, std::nullopt, {}, &reason), 3);
        messages.push_back(reason);
        for (const auto& m : messages) {
            EXPECT_LT(m.size(), 2 * MESSAGE_TAIL_BYTES);
            EXPECT_NE(m.find("the real reason"), std::string::npos);
            EXPECT_NE(m.find("cut]"), std::string::npos);
        }
    }
}

TEST(BoundedOutput, LongCommandKeepsItsEndsAndTheReason) {
    const std::string program = "/opt/ff/ffmpeg";
    const std::string output = "/home/u/Videos/highlights.mp4";
    std::vector<std::string> argv{program, "-y"};
    for (int i = 0; i < 2000; ++i) {
        argv.insert(argv.end(), {"-i", "/home/u/Videos/clips/clip_" + std::to_string(i) + ".mp4"});
    }
    argv.push_back(output);
    const std::string command = command_line_text(argv);
    const ProcessError e(command, 1, "No space left on device");
    const std::string msg = e.what();
    EXPECT_EQ(e.command(), command);
    EXPECT_LT(msg.size(), MAX_MESSAGE_COMMAND_CHARS + 200);
    EXPECT_EQ(msg.rfind("Command '" + program + " -y -i ", 0), 0u);
    EXPECT_NE(msg.find(output + "' returned non-zero exit status 1.\nNo space left on device"),
              std::string::npos);
    EXPECT_NE(msg.find(" bytes cut]"), std::string::npos);
    // Short commands stay whole; a cut never splits a character.
    EXPECT_EQ(model::cut_middle("ffmpeg -i a.mp4", 1000), "ffmpeg -i a.mp4");
    const std::string cut = model::cut_middle(std::string(3000, 'a') + "\u00e4\u00e4\u00e4", 8);
    EXPECT_TRUE(cut.ends_with("cut]\u2026 \u00e4\u00e4")) << cut;
}

} // namespace
} // namespace velmora::tools
