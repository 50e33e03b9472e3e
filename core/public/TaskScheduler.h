#pragma once
// The scheduled update checks: the periodic scan, the first scan after installation and the
// retry of a failed scan, kept in step with the registry switch and the notifier's autostart.
#include <cstdint>
#include <string>
#include <vector>

#include "CoreApi.h"
#include "platform/Scheduler.h"

enum eScheduleInterval { ScheduleWeekly = 0, ScheduleMonthly = 1 };

class TW_CORE_API CTaskScheduler {
public:
    enum TaskKind { StartupTask = 0, ScheduledTask = 1, RetryTask = 2 };

    static CTaskScheduler& Instance();

    bool IsScheduledEnabled() const { return m_bIsEnabled; }
    void SetScheduledEnabled(bool bEnabled) { m_bScheduledEnabled = bEnabled; }
    eScheduleInterval GetScheduleInterval() const { return m_eScheduleInterval; }
    void SetScheduleInterval(eScheduleInterval eInterval) { m_eScheduleInterval = eInterval; }

    void ReadSchedule();
    void WriteSchedule();
    void WriteStartupTask();
    void WriteRetryTask(int nRetryCount);
    void DeleteScheduledTask();
    void DeleteRetryTask();
    void DeleteStartupTask();
    void DisableStartupEnableScheduled();
    void StartTarnwellNotifier();

    // The definition of a task of `kind` whose start time is `startEpochSeconds` (local time),
    // for `program`; the interval matters for the scheduled task only.
    static tw::port::TaskDefinition MakeTask(TaskKind kind, eScheduleInterval interval,
                                             int nRetryCount, int64_t startEpochSeconds,
                                             bool enabled, const std::string& program);

private:
    CTaskScheduler();
    bool WriteTask(const char* name, TaskKind kind, int nRetryCount);
    void DeleteTask(const char* name);
    void UpdateNotifierRegistration();

    bool m_bIsEnabled = false;
    bool m_bScheduledEnabled = false;
    bool m_bStartupTaskExists = false;
    bool m_bStartupTaskWritten = false;
    eScheduleInterval m_eScheduleInterval = ScheduleWeekly;
};
