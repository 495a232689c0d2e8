// Cancelling a job from another thread: the flag kills the children started under it,
// refuses new ones, and leaves every other child alone.
#include "core/model/error.h"
#include "core/tools/cancel.h"
#include "core/tools/process.h"

#include "support/media.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace velmora::tools {
namespace {

using velmora::testing::child_pids;
using namespace std::chrono_literals;

bool wait_for_children(std::size_t n) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (child_pids().size() < n) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(CancelFlag, KillsTheRunningChildAndRefusesNewOnes) {
    CancelFlag flag;
    std::promise<std::string> first;
    std::promise<std::string> second;
    std::thread job([&] {
        const CancelScope scope(&flag);
        try {
            run_checked({"/bin/sleep", "30"});
            first.set_value("finished");
        } catch (const ProcessError& e) {
            first.set_value("exit " + std::to_string(e.exit_status()));
        } catch (const Cancelled&) {
            first.set_value("refused"); // cancelled between its start and its registration
        }
        try {
            Process p({"/bin/true"});
            second.set_value("started");
        } catch (const Cancelled& e) {
            second.set_value(e.what());
        }
    });
    ASSERT_TRUE(wait_for_children(1));
    const auto t0 = std::chrono::steady_clock::now();
    flag.cancel();
    job.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 15s); // against a sleep of 30 s
    const std::string how = first.get_future().get();
    EXPECT_TRUE(how == "exit -9" || how == "refused") << how;
    EXPECT_EQ(second.get_future().get(), "Cancelled.");
    EXPECT_TRUE(child_pids().empty());
    EXPECT_THROW(flag.throw_if_cancelled(), Cancelled);
}

TEST(CancelFlag, LeavesChildrenOutsideItsScopeAlone) {
    CancelFlag flag;
    CancelFlag other;
    std::promise<int> code;
    std::thread job([&] {
        const CancelScope outer(&flag);
        const CancelScope none(nullptr); // keeps the outer flag
        EXPECT_EQ(current_cancel_flag(), &flag);
        try {
            Process p({"/bin/sleep", "30"});
            code.set_value(p.wait());
        } catch (const Cancelled&) {
            code.set_value(-9); // cancelled between its start and its registration: killed too
        }
    });
    Process unrelated({"/bin/sleep", "30"}); // this thread has no flag
    std::optional<Process> under_other;
    {
        const CancelScope scope(&other);
        under_other.emplace(std::vector<std::string>{"/bin/sleep", "30"});
    }
    EXPECT_EQ(current_cancel_flag(), nullptr);
    ASSERT_TRUE(wait_for_children(3));
    flag.cancel();
    job.join();
    EXPECT_EQ(code.get_future().get(), -9);
    EXPECT_FALSE(unrelated.finished());
    EXPECT_FALSE(under_other->finished());
    unrelated.kill();
    under_other.reset(); // its destructor kills and reaps it, and leaves `other`'s registry
    other.cancel();      // would signal a stale id if it had not
    EXPECT_TRUE(child_pids().empty());
}

TEST(CancelFlag, ACancelledFlagStartsNothing) {
    CancelFlag flag;
    flag.cancel();
    const CancelScope scope(&flag);
    EXPECT_THROW(Process({"/bin/true"}), Cancelled);
    EXPECT_FALSE(run_capture({"/bin/echo", "hi"}).has_value());
    EXPECT_TRUE(child_pids().empty());
}

} // namespace
} // namespace velmora::tools
