/*
 * Checks that CTaskScheduler::MakeTask turns a task kind, an interval, a retry count and a start
 * time into a tw::port::TaskDefinition with the expected triggers, arguments and run settings. The
 * first test shows how the start date picks the weekday or month-day bit. The second runs each
 * task kind against one weekly start and also checks the settings that all kinds share.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "public/TaskScheduler.h"

namespace {

// Returns local-time epoch seconds, at noon unless an hour is given. A tm_isdst of -1 lets mktime
// decide daylight saving, so the hour stays 12 in every season, which the T12:00:00 check below
// relies on.
int64_t Local(int year, int month, int day, int hour = 12) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}

using tw::port::TaskTrigger;

TEST(TaskDefinitions, TriggersFollowTheStartTime) {
    // The days mask sets bit 0 for Sunday in weekly triggers and bit n for day n+1 in monthly
    // triggers, so 1u << 27 is the 28th. The 30th and 31st are expected to fall back to that same
    // 28th bit.
    struct Case {
        eScheduleInterval interval;
        int64_t start;
        TaskTrigger::Kind kind;
        uint32_t days;  // of week or of month
    } cases[] = {
        {ScheduleWeekly, Local(2026, 12, 13), TaskTrigger::Weekly, 1u},       // a Sunday
        {ScheduleWeekly, Local(2026, 12, 19), TaskTrigger::Weekly, 1u << 6},  // a Saturday
        {ScheduleMonthly, Local(2026, 12, 1), TaskTrigger::Monthly, 1u},
        {ScheduleMonthly, Local(2026, 12, 28), TaskTrigger::Monthly, 1u << 27},
        {ScheduleMonthly, Local(2026, 12, 30), TaskTrigger::Monthly, 1u << 27},  // as the 28th
        {ScheduleMonthly, Local(2026, 12, 31), TaskTrigger::Monthly, 1u << 27},
    };
    for (const Case& c : cases) {
        tw::port::TaskDefinition d = CTaskScheduler::MakeTask(CTaskScheduler::ScheduledTask,
                                                              c.interval, 0, c.start, true, "p");
        ASSERT_EQ(d.triggers.size(), 1u);
        const TaskTrigger& t = d.triggers[0];
        EXPECT_EQ(t.kind, c.kind);
        // The mask is read from whichever field fits the kind, and streaming c.start names the
        // failing case.
        EXPECT_EQ(c.kind == TaskTrigger::Weekly ? t.daysOfWeek : t.daysOfMonth, c.days) << c.start;
        // Monthly triggers must name all twelve months (0xFFF, one bit per month), and weekly
        // triggers must name none.
        EXPECT_EQ(t.monthsOfYear, c.kind == TaskTrigger::Monthly ? 0xFFFu : 0u);
        // Skips the ten-character date part of the boundary, so only the time of day is compared.
        EXPECT_EQ(t.startBoundary.substr(10), "T12:00:00");
    }
}

TEST(TaskDefinitions, EachKindHasItsArgumentsAndTriggers) {
    const int64_t start = Local(2026, 12, 16);
    // The count only shows in the arguments of a RetryTask, and only when it is non-zero. A
    // ScheduledTask with count 2 still gets the plain /scheduledscan, and a StartupTask gets a
    // logon trigger followed by a daily one.
    struct Case {
        CTaskScheduler::TaskKind kind;
        int count;
        const char* arguments;
        std::vector<TaskTrigger::Kind> triggers;
    } cases[] = {
        {CTaskScheduler::StartupTask, 0, "/initialscan", {TaskTrigger::Logon, TaskTrigger::Daily}},
        {CTaskScheduler::RetryTask, 0, "/scheduledscan", {TaskTrigger::Time}},
        {CTaskScheduler::RetryTask, 2, "/scheduledscan /retrycount=2", {TaskTrigger::Time}},
        {CTaskScheduler::ScheduledTask, 2, "/scheduledscan", {TaskTrigger::Weekly}},
    };
    for (const Case& c : cases) {
        tw::port::TaskDefinition d =
            CTaskScheduler::MakeTask(c.kind, ScheduleWeekly, c.count, start, false, "twcmd");
        EXPECT_EQ(d.arguments, c.arguments);
        ASSERT_EQ(d.triggers.size(), c.triggers.size()) << c.arguments;
        for (size_t i = 0; i < c.triggers.size(); ++i)
            EXPECT_EQ(d.triggers[i].kind, c.triggers[i]) << c.arguments;
        EXPECT_EQ(d.command, "twcmd");
        EXPECT_FALSE(d.enabled);
        // The user, restart count, restart interval and battery flag are fixed values, expected
        // the same for every kind.
        EXPECT_EQ(d.userId, "S-1-5-18");
        EXPECT_EQ(d.restartCount, 3);
        EXPECT_EQ(d.restartInterval, "PT10M");
        EXPECT_FALSE(d.disallowStartIfOnBatteries);
    }
}

}  // namespace
