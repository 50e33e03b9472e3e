#pragma once
// The scheduled update checks. Registering tasks comes with the scheduler service; until then
// every operation reports that nothing was done.
#include "CoreApi.h"

enum eScheduleInterval { ScheduleWeekly = 0, ScheduleMonthly = 1 };

class TW_CORE_API CTaskScheduler {
public:
    static CTaskScheduler& Instance() {
        static CTaskScheduler instance;
        return instance;
    }
    bool DeleteScheduledTask() { return false; }
    bool DeleteRetryTask() { return false; }
    bool DeleteStartupTask() { return false; }
    void SetScheduledEnabled(bool bEnabled) { m_bScheduledEnabled = bEnabled; }
    void SetScheduleInterval(eScheduleInterval eInterval) { m_eScheduleInterval = eInterval; }
    bool WriteSchedule() { return false; }
    bool WriteStartupTask() { return false; }
    bool WriteRetryTask(int) { return false; }
    bool DisableStartupEnableScheduled() { return false; }
    bool StartTarnwellNotifier() { return false; }

private:
    bool m_bScheduledEnabled = false;
    eScheduleInterval m_eScheduleInterval = ScheduleWeekly;
};
