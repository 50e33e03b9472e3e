/*
 * Drives the program's schedule, retry, first-scan and uninstall switches, and checks the task XML
 * files and the registry file they leave on the demo machine. ScheduleFixture adds readers for one
 * named task and for the registry file. It also adds a Serve that starts the web service through
 * DemoFixture and then records that the user agreed to it. Each test runs several commands in
 * order, and each command depends on the tasks and registry values the run before it left.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>

#include "DemoFixture.h"
#include "ServiceProcess.h"
#include "TestSupport.h"

namespace {

// The demo machine and its tasks, as twcmd's maintenance switches leave them.
struct ScheduleFixture : DemoFixture {
    // Holds one XML file per scheduled task. The tests expect a task that does not exist to read
    // back as an empty string.
    std::string tasks = machine + "/tasks/Veyra";

    std::string Task(const std::string& name) {
        return twtest::ReadFile(tasks + "/" + name + ".xml");
    }
    // Declaring this reader hides DemoFixture's Registry overload, so tests in this file append
    // registry settings through WriteFile instead.
    std::string Registry() { return twtest::ReadFile(machine + "/registry.reg"); }
    // Web mode against twservice with `options`; the user agreed to the web service.
    void Serve(std::vector<std::string> options = {}) {
        DemoFixture::Serve(std::move(options));
        // Written after the base Serve, so every scan run against the service finds the agreement
        // already in place.
        twtest::WriteFile(machine + "/drives/C/ProgramData/Veyra/Tarnwell/webstatus.dat", "1");
    }
};

// Weekly, then monthly, rewrites the one periodic task. Adding the startup task disables the
// periodic task, and uninstall removes every task along with the notifier's start-up entry.
TEST_F(ScheduleFixture, ScheduleSwitchesWriteRewriteAndRemoveTheTasks) {
    ASSERT_EQ(Twcmd({"/schedulescanweekly"}).exitCode, 0);
    std::string task = Task("Tarnwell");
    EXPECT_NE(task.find("<CalendarTrigger id=\"TriggerWeekly\">"), std::string::npos) << task;
    EXPECT_NE(task.find("<Arguments>/scheduledscan</Arguments>"), std::string::npos);
    EXPECT_NE(task.find("<Command>" + product + "/twcmd</Command>"), std::string::npos);
    EXPECT_NE(task.find("<Settings>"), std::string::npos);
    EXPECT_NE(task.find("<Enabled>true</Enabled>\n    <RestartOnFailure>"), std::string::npos)
        << "written alone, the periodic task is on";
    EXPECT_NE(Registry().find("\"AutomaticUpdateCheckEnabled\"=dword:00000001"), std::string::npos);
    EXPECT_NE(
        Registry().find("\"TarnwellNotifier\"=\"\\\"" + product + "/TarnwellNotifier.exe\\\"\""),
        std::string::npos)
        << Registry();

    ASSERT_EQ(Twcmd({"/schedulescanmonthly"}).exitCode, 0);
    task = Task("Tarnwell");
    EXPECT_NE(task.find("<CalendarTrigger id=\"TriggerMonthly\">"), std::string::npos) << task;
    EXPECT_EQ(task.find("TriggerWeekly"), std::string::npos) << "rewritten, not added to";
    // The first and last month names must add up to 2, so the monthly trigger lists the months and
    // is not written twice.
    EXPECT_EQ(twtest::Count(task, "<January />") + twtest::Count(task, "<December />"), 2u);

    ASSERT_EQ(Twcmd({"/schedulescaninitial", "/schedulescanweekly"}).exitCode, 0);
    std::string startup = Task("TarnwellStartup");
    EXPECT_NE(startup.find("<Arguments>/initialscan</Arguments>"), std::string::npos) << startup;
    EXPECT_NE(startup.find("<LogonTrigger id=\"TriggerLogon\">"), std::string::npos);
    EXPECT_NE(startup.find("<CalendarTrigger id=\"TriggerDaily\">"), std::string::npos);
    EXPECT_NE(Task("Tarnwell").find("<Enabled>false</Enabled>\n    <RestartOnFailure>"),
              std::string::npos)
        << "after the startup task, the periodic one waits for the first scan";

    ASSERT_EQ(Twcmd({"/uninstall"}).exitCode, 0);
    EXPECT_FALSE(twtest::Exists(tasks)) << "all tasks and their folder are gone";
    EXPECT_NE(Registry().find("\"AutomaticUpdateCheckEnabled\"=dword:00000000"), std::string::npos);
    EXPECT_EQ(Registry().find("TarnwellNotifier"), std::string::npos);
}

// With the service stopped, every scheduled scan fails with 110. A failure at retry count n writes
// the retry task with n+1 and a time trigger, until the run at count 3 leaves no retry task at
// all.
TEST_F(ScheduleFixture, AFailedScheduledScanIsRetriedUpToThreeTimes) {
    Serve();
    service->Stop();  // nothing answers at the service's address: 110
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* retryArguments;  // of TarnwellRetry afterwards; empty: no retry task
    } cases[] = {
        {{"/scheduledscan"}, 110, "/scheduledscan /retrycount=1"},
        {{"/scheduledscan", "/retrycount=1"}, 110, "/scheduledscan /retrycount=2"},
        {{"/scheduledscan", "/retrycount=2"}, 110, "/scheduledscan /retrycount=3"},
        {{"/scheduledscan", "/retrycount=3"}, 110, ""},
    };
    for (const Case& c : cases) {
        twtest::ProcessResult r = Twcmd(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        std::string retry = Task("TarnwellRetry");
        // An empty retryArguments, tested by its first character, marks the case where no retry
        // task should exist.
        if (*c.retryArguments) {
            EXPECT_NE(retry.find(std::string("<Arguments>") + c.retryArguments + "</Arguments>"),
                      std::string::npos)
                << retry;
            EXPECT_NE(retry.find("<TimeTrigger id=\"TriggerTime\">"), std::string::npos);
        } else {
            EXPECT_EQ(retry, "") << "the third retry was the last";
        }
    }

    // A run stopped for a newer version leaves the retry task alone; a good scan removes it.
    ASSERT_EQ(Twcmd({"/scheduledscan"}).exitCode, 110);
    // After the loop no retry task exists, so the plain run above creates one at count 1. The
    // version-blocked run (150) must leave it in place, and a good scan must delete it.
    Serve({"--version-blocked"});
    EXPECT_EQ(Twcmd({"/scheduledscan", "/retrycount=1"}).exitCode, 150);
    EXPECT_NE(Task("TarnwellRetry").find("/retrycount=1<"), std::string::npos);
    Serve();
    twtest::ProcessResult ok = Twcmd({"/scheduledscan", "/retrycount=1"});
    EXPECT_EQ(ok.exitCode, 0) << ok.out;
    EXPECT_EQ(Task("TarnwellRetry"), "");
}

// The initial scan compares FirstStartup with the current time. At 47 hours it skips the scan and
// keeps the startup task. At 49 hours it scans, deletes the startup task and enables the periodic
// task.
TEST_F(ScheduleFixture, TheFirstScanWaitsFortyEightHoursThenSwitchesToThePeriodicTask) {
    Serve();
    // Installed here, with the startup task and the waiting periodic task.
    twtest::WriteFile(machine + "/registry.reg",
                      Registry() +
                          "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell]\r\n"
                          "\"InstallPath\"=\"" +
                          product + "\"\r\n");
    ASSERT_EQ(Twcmd({"/schedulescaninitial", "/schedulescanweekly"}).exitCode, 0);
    // Writes FirstStartup as local time in "%Y-%m-%d %H:%M:%S" form. It first erases any earlier
    // value line up to and including its CRLF (find("\r\n", at) + 2 - at characters), so the file
    // never holds two FirstStartup values.
    auto firstStartup = [&](std::time_t when) {
        std::tm local{};
        localtime_r(&when, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        std::string reg = Registry();
        size_t at = reg.find("\"FirstStartup\"=");
        if (at != std::string::npos)
            reg.erase(at, reg.find("\r\n", at) + 2 - at);
        twtest::WriteFile(machine + "/registry.reg",
                          reg +
                              "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell]\r\n"
                              "\"FirstStartup\"=\"" +
                              text + "\"\r\n");
    };
    firstStartup(std::time(nullptr) - 47 * 3600);
    twtest::ProcessResult early = Twcmd({"/initialscan"});
    EXPECT_EQ(early.exitCode, 0) << early.out;
    EXPECT_EQ(Registry().find("LastScanDate"), std::string::npos) << "no scan before 48 hours";
    EXPECT_TRUE(twtest::Exists(tasks + "/TarnwellStartup.xml"));

    firstStartup(std::time(nullptr) - 49 * 3600);
    twtest::ProcessResult due = Twcmd({"/initialscan"});
    EXPECT_EQ(due.exitCode, 0) << due.out;
    EXPECT_NE(Registry().find("LastScanDate"), std::string::npos) << due.out;
    EXPECT_FALSE(twtest::Exists(tasks + "/TarnwellStartup.xml")) << due.out;
    EXPECT_NE(Task("Tarnwell").find("<Enabled>true</Enabled>\n    <RestartOnFailure>"),
              std::string::npos)
        << "the periodic task is on now";
}

}  // namespace

namespace {

TEST_F(ScheduleFixture, UninstallStopsTheRunningNotifierFirst) {
    // A notifier that ends when automatic update checks are switched off, as the real one does.
    twtest::WriteFile(product + "/TarnwellNotifier.exe",
                      "#!/bin/sh\ntouch \"$TARNWELL_MACHINE/notifier-started\"\n"
                      "reg=\"$TARNWELL_MACHINE/registry.reg\"\n"
                      "while [ -f \"$reg\" ] && ! grep -q "
                      "'\"AutomaticUpdateCheckEnabled\"=dword:00000000' \"$reg\"; do sleep 0.05; "
                      "done\n"
                      "touch \"$TARNWELL_MACHINE/notifier-ended\"\n");
    ASSERT_EQ(Twcmd({"/schedulescanweekly"}).exitCode, 0);
    // Polls up to 100 times at 50 ms, about 5 seconds, for the schedule to launch the notifier.
    for (int i = 0; i < 100 && !twtest::Exists(machine + "/notifier-started"); ++i)
        usleep(50000);
    ASSERT_TRUE(twtest::Exists(machine + "/notifier-started")) << "the schedule starts it";
    EXPECT_FALSE(twtest::Exists(machine + "/notifier-ended"));

    ASSERT_EQ(Twcmd({"/uninstall"}).exitCode, 0);
    EXPECT_TRUE(twtest::Exists(machine + "/notifier-ended"))
        << "twcmd waited for the notifier to end";
    EXPECT_NE(Registry().find("\"AutomaticUpdateCheckEnabled\"=dword:00000000"), std::string::npos);
}

}  // namespace
