/*
 * Checks the scheduler port through one task's life in a folder named by UniqueName directly below
 * the root. The folder starts absent, so reading a task from it and registering into it both fail.
 * Once created, the folder refuses a second creation, takes the same task name twice, and refuses
 * deletion while the task is in it. Outside Wine the task is read back field by field against
 * ScanTask and then disabled. Deleting the task and then the folder makes the folder absent again,
 * so the steps must run in that order.
 */
#pragma once
// The task scheduler: part of the port's contract (included by PortContract.h before the suite
// is registered).
#include "platform/Scheduler.h"

namespace contract {

// What the product registers for its background scans: a weekly and a logon trigger, run as
// the local system, restarted on failure.
inline tw::port::TaskDefinition ScanTask() {
    // Each call builds a fresh definition, so every registration and every expected field compares
    // against the same values.
    tw::port::TaskDefinition d;
    d.author = "Veyra";
    d.description = "Tarnwell background scan Ω";
    tw::port::TaskTrigger weekly;
    weekly.kind = tw::port::TaskTrigger::Weekly;
    weekly.id = "Weekly";
    weekly.startBoundary = "2026-01-05T10:30:00";
    weekly.daysOfWeek = 0x22;  // Monday and Friday
    weekly.interval = 2;
    tw::port::TaskTrigger logon;
    logon.kind = tw::port::TaskTrigger::Logon;
    logon.id = "Logon";
    logon.startBoundary = "2026-01-05T00:00:00";
    d.triggers = {weekly, logon};
    d.command = "C:\\Program Files\\Veyra\\Tarnwell\\twcmd.exe";
    d.arguments = "/LIST /SILENT";
    d.restartCount = 3;
    d.restartInterval = "PT10M";
    d.startWhenAvailable = true;
    d.disallowStartIfOnBatteries = false;
    d.highestRunLevel = true;
    d.userId = "S-1-5-18";
    d.logonType = 5;
    return d;
}

// Runs once per machine type the suite is instantiated with, which supplies UnderWine and the
// platform.
TYPED_TEST_P(PortContract, TasksLiveInFoldersAsRegistered) {
    tw::port::Scheduler& scheduler = this->platform().scheduler();
    const std::string folder = "\\" + UniqueName("TarnwellContract");
    // Windows names a missing folder as a missing file; Wine as a missing path.
    const long noFolder = TypeParam::UnderWine() ? kErrorPathNotFound : kErrorFileNotFound;
    EXPECT_EQ(scheduler.GetFolder("\\"), 0) << "the root always exists";
    EXPECT_EQ(scheduler.GetFolder(folder), noFolder);
    tw::port::TaskDefinition read;
    EXPECT_EQ(scheduler.GetTask(folder, "Scan", &read), noFolder);
    // Registering into a missing folder reports a missing path on both systems, unlike the two
    // lookups above, which use the system's own code.
    EXPECT_EQ(scheduler.RegisterTask(folder, "Scan", ScanTask()), kErrorPathNotFound);

    ASSERT_EQ(scheduler.CreateFolder(folder), 0);
    EXPECT_EQ(scheduler.CreateFolder(folder), kErrorAlreadyExists);
    EXPECT_EQ(scheduler.GetFolder(folder), 0);
    ASSERT_EQ(scheduler.RegisterTask(folder, "Scan", ScanTask()), 0);
    // A second registration under the same name succeeds, so registering replaces the task rather
    // than failing on a duplicate.
    EXPECT_EQ(scheduler.RegisterTask(folder, "Scan", ScanTask()), 0) << "replaced";
    // The folder still holds the task, so it cannot be deleted yet; the task is removed first near
    // the end.
    EXPECT_EQ(scheduler.DeleteFolder(folder), kErrorDirNotEmpty);
    ASSERT_EQ(scheduler.GetTask(folder, "Scan", &read), 0);
    if (!TypeParam::UnderWine()) {  // Wine keeps no more than the task's name
        const tw::port::TaskDefinition expected = ScanTask();
        EXPECT_EQ(read.description, expected.description);
        // The size is asserted before the triggers are indexed, so a short list stops the test
        // instead of reading past the end.
        ASSERT_EQ(read.triggers.size(), 2u);
        EXPECT_EQ(read.triggers[0].kind, tw::port::TaskTrigger::Weekly);
        EXPECT_EQ(read.triggers[0].daysOfWeek, expected.triggers[0].daysOfWeek);
        EXPECT_EQ(read.triggers[0].interval, 2);
        EXPECT_EQ(read.triggers[0].startBoundary, expected.triggers[0].startBoundary);
        EXPECT_EQ(read.triggers[1].kind, tw::port::TaskTrigger::Logon);
        EXPECT_EQ(read.command, expected.command);
        EXPECT_EQ(read.arguments, expected.arguments);
        EXPECT_EQ(read.restartCount, 3);
        EXPECT_EQ(read.restartInterval, "PT10M");
        EXPECT_TRUE(read.highestRunLevel);
        EXPECT_EQ(read.userId, "S-1-5-18");
        EXPECT_TRUE(read.enabled);
        // Disabling must survive a fresh read, not just change the copy held in read.
        EXPECT_EQ(scheduler.SetTaskEnabled(folder, "Scan", false), 0);
        ASSERT_EQ(scheduler.GetTask(folder, "Scan", &read), 0);
        EXPECT_FALSE(read.enabled);
    }
    EXPECT_EQ(scheduler.DeleteTask(folder, "Scan"), 0);
    // A second delete reports a missing file rather than the folder's code, because the folder
    // still exists at this point.
    EXPECT_EQ(scheduler.DeleteTask(folder, "Scan"), kErrorFileNotFound);
    EXPECT_EQ(scheduler.DeleteFolder(folder), 0);
    EXPECT_EQ(scheduler.GetFolder(folder), noFolder);
}

}  // namespace contract
