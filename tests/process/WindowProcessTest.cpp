// The window program as a process: it starts on the demo machine, holds the single-instance
// mutex against twcmd, and ends cleanly when the session ends (the termination signal), also
// with the schedule dialog open over it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "DemoFixture.h"

namespace {

// Waits until `predicate` holds, up to `seconds`.
template <typename Predicate>
bool WaitFor(Predicate predicate, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return predicate();
}

}  // namespace

TEST_F(DemoFixture, TheWindowKeepsTwcmdOutAndEndsWithTheSession) {
    twtest::RunOptions options;
    options.env["TARNWELL_MACHINE"] = machine;
    options.env["QT_QPA_PLATFORM"] = "offscreen";
    const std::string log = product + "/Tarnwell.log.xml";
    twtest::ChildProcess window(product + "/Tarnwell", {"/settings"}, options);
    ASSERT_TRUE(WaitFor(
        [&] {
            return twtest::ReadFile(log).find(
                       "Tarnwell.exe started with command line '/settings'.") != std::string::npos;
        },
        30));
    // The window holds the mutex once its main window runs: twcmd is refused.
    twtest::ProcessResult twcmd;
    ASSERT_TRUE(WaitFor(
        [&] {
            twcmd = Twcmd({"/LIST"});
            return twcmd.exitCode == 6;
        },
        30))
        << twcmd.out;

    window.Kill(SIGTERM);
    EXPECT_EQ(window.Wait(), 0);
    EXPECT_NE(twtest::ReadFile(log).find("Tarnwell.exe returned."), std::string::npos)
        << twtest::ReadFile(log);
    EXPECT_EQ(Twcmd({"/LIST"}).exitCode, 0) << "the mutex is free again";
}
