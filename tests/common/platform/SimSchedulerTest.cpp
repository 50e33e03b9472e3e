/*
 * Checks SimScheduler, which keeps scheduled tasks as XML files under a tasks folder in the
 * profile, mirroring the task folder path. Sample builds a definition that sets most fields,
 * including XML special characters and five trigger kinds. The tests check that a registered
 * task's file reads back into a definition that formats to the same text, and that enabling is
 * stored. They also check the Windows error codes for folders and tasks, and that names cannot
 * point outside the tasks folder.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/TaskXml.h"
#include "platform/WinTypes.h"
#include "platform/sim/SimScheduler.h"

namespace {

using tw::port::TaskDefinition;
using tw::port::TaskTrigger;
using tw::port::sim::SimScheduler;

// The description holds <, > and &, which must be escaped to read back unchanged, and the command
// path contains a blank.
TaskDefinition Sample() {
    TaskDefinition d;
    d.author = "Veyra Systems";
    d.description = "a <task> & more";
    d.enabled = false;
    d.command = "/opt/product dir/twcmd";
    d.arguments = "/scheduledscan /retrycount=2";
    d.restartCount = 3;
    d.restartInterval = "PT10M";
    d.startWhenAvailable = true;
    d.disallowStartIfOnBatteries = false;
    d.stopIfGoingOnBatteries = false;
    d.highestRunLevel = true;
    d.userId = "S-1-5-18";
    d.logonType = 5;
    // A days-of-week mask, where bit 0 comes out as <Sunday /> in the file.
    TaskTrigger weekly{TaskTrigger::Weekly, "TriggerWeekly", "2026-12-13T11:59:00", 1u | 1u << 6};
    // A days-of-month mask, where bit n is day n + 1, so bit 27 is checked as <Day>28</Day>.
    TaskTrigger monthly{
        TaskTrigger::Monthly, "TriggerMonthly", "2026-12-30T11:59:00", 0, 1u << 27, 0xFFF};
    TaskTrigger daily{TaskTrigger::Daily, "TriggerDaily", "2026-12-16T10:00:00"};
    TaskTrigger logon{TaskTrigger::Logon, "TriggerLogon", "2026-12-16T10:00:00"};
    TaskTrigger time{TaskTrigger::Time, "TriggerTime", "2026-12-16T10:10:00"};
    d.triggers = {weekly, monthly, daily, logon, time};
    return d;
}

TEST(SimScheduler, TasksAreKeptAsReadableXmlAndReadBackUnchanged) {
    twtest::TempDir dir;
    SimScheduler tasks(dir.path());
    EXPECT_EQ(tasks.GetFolder("\\"), 0) << "the root always exists";
    EXPECT_EQ(tasks.GetFolder("\\Veyra"), tw::win::kErrorFileNotFound);
    // A task cannot be registered before its folder exists.
    EXPECT_EQ(tasks.RegisterTask("\\Veyra", "Tarnwell", Sample()), tw::win::kErrorPathNotFound);
    ASSERT_EQ(tasks.CreateFolder("\\Veyra"), 0);
    ASSERT_EQ(tasks.RegisterTask("\\Veyra", "Tarnwell", Sample()), 0);

    // A task path maps to tasks/<folder>/<name>.xml under the profile.
    const std::string text = twtest::ReadFile(dir / "tasks/Veyra/Tarnwell.xml");
    EXPECT_NE(text.find("<URI>\\Veyra\\Tarnwell</URI>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Sunday />"), std::string::npos);
    EXPECT_NE(text.find("<Day>28</Day>"), std::string::npos);

    TaskDefinition read;
    ASSERT_EQ(tasks.GetTask("\\Veyra", "Tarnwell", &read), 0);
    EXPECT_EQ(tw::port::FormatTaskXml("\\Veyra\\Tarnwell", read), text) << "nothing is lost";

    // SetTaskEnabled changes the stored task, and a fresh GetTask reads the change back.
    ASSERT_EQ(tasks.SetTaskEnabled("\\Veyra", "Tarnwell", true), 0);
    ASSERT_EQ(tasks.GetTask("\\Veyra", "Tarnwell", &read), 0);
    EXPECT_TRUE(read.enabled);
}

TEST(SimScheduler, FoldersGoOnlyWhenEmptyAndNamesStayInsideTheProfile) {
    twtest::TempDir dir;
    SimScheduler tasks(dir.path());
    ASSERT_EQ(tasks.CreateFolder("\\Veyra"), 0);
    EXPECT_EQ(tasks.CreateFolder("\\Veyra"), tw::win::kErrorAlreadyExists);
    ASSERT_EQ(tasks.RegisterTask("\\Veyra", "A", Sample()), 0);
    EXPECT_EQ(tasks.DeleteFolder("\\Veyra"), tw::win::kErrorDirNotEmpty);
    EXPECT_EQ(tasks.DeleteTask("\\Veyra", "B"), tw::win::kErrorFileNotFound);
    ASSERT_EQ(tasks.DeleteTask("\\Veyra", "A"), 0);
    EXPECT_EQ(tasks.DeleteFolder("\\Veyra"), 0);
    // Names that are empty, are "..", or contain either slash are refused, so a task file cannot
    // land outside its folder; a folder path holding ".." is refused too.
    for (const char* name : {"..", "a/b", "a\\b", ""}) {
        EXPECT_EQ(tasks.RegisterTask("\\", name, Sample()), tw::win::kErrorInvalidParameter)
            << name;
    }
    EXPECT_EQ(tasks.CreateFolder("\\..\\x"), tw::win::kErrorInvalidParameter);
    // A task file that is not well-formed XML makes GetTask fail with kErrorInvalidData.
    twtest::WriteFile(dir / "tasks/Broken.xml", "<Task><unclosed>");
    TaskDefinition read;
    EXPECT_EQ(tasks.GetTask("\\", "Broken", &read), tw::win::kErrorInvalidData);
}

}  // namespace
