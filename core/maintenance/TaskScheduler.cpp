/*
 * Keeps the program's scheduled tasks in one scheduler folder, each starting twcmd from the
 * application folder: a weekly or monthly scan task, a startup task with logon and daily triggers,
 * and a one-time retry task. The singleton's constructor reads the scan task's current state
 * through ReadSchedule. The writers rebuild a task from scratch through WriteTask and MakeTask,
 * and most of them end in UpdateNotifierRegistration, which mirrors the flags into the registry
 * and the notifier's Run entry. The flags m_bScheduledEnabled, m_bIsEnabled, m_bStartupTaskExists
 * and m_bStartupTaskWritten carry state between these calls.
 */
#include "public/TaskScheduler.h"

#include <ctime>

#include "Compiler.h"
#include "RegKey.h"
#include "Trace.h"
#include "platform/CommandLineText.h"
#include "platform/Platform.h"
#include "platform/WinTypes.h"
#include "public/ProductKey.h"
#include "public/Tarnwell.h"

namespace {

using tw::port::TaskDefinition;
using tw::port::TaskTrigger;

constexpr const char* kScheduledTaskName = "Tarnwell";
constexpr const char* kStartupTaskName = "TarnwellStartup";
constexpr const char* kRetryTaskName = "TarnwellRetry";
constexpr const char* kTaskFolder = "\\Veyra";
constexpr const char* kDescription = "Scheduled task for automatic Tarnwell scan.";
constexpr const char* kAuthor = "Veyra Systems";
constexpr const char* kScanSwitch = "/scheduledscan";
constexpr const char* kInitialScanSwitch = "/initialscan";
constexpr const char* kRetrySwitch = "/retrycount=";
constexpr const char* kRunKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kNotifierValue = "TarnwellNotifier";
constexpr const char* kNotifierProgram = "TarnwellNotifier.exe";
// Start offsets from now, in seconds: ordinary tasks get a start boundary one minute in the past,
// and the retry task one ten minutes ahead.
constexpr int64_t kStartOffsetSeconds = -60;
constexpr int64_t kRetryOffsetSeconds = 600;

tw::port::Scheduler& Tasks() {
    return tw::port::Platform::Get().scheduler();
}

std::string TwcmdPath() {
    return CTarnwell::GetApplicationDirectory() + "/twcmd";
}

std::string NotifierPath() {
    return CTarnwell::GetApplicationDirectory() + "/" + kNotifierProgram;
}

}  // namespace

CTaskScheduler& CTaskScheduler::Instance() {
    static CTaskScheduler instance;
    return instance;
}

CTaskScheduler::CTaskScheduler() {
    ReadSchedule();
}

// Builds a complete task definition. Every kind runs the given program as the account S-1-5-18
// with the highest run level, is restarted up to 3 times at 10-minute intervals (PT10M), starts
// when available and ignores battery power. The start time becomes one local-time boundary text
// (year-month-day, a T, then hours, minutes and seconds) shared by all triggers.
TaskDefinition CTaskScheduler::MakeTask(TaskKind kind, eScheduleInterval interval, int nRetryCount,
                                        int64_t startEpochSeconds, bool enabled,
                                        const std::string& program) {
    std::time_t seconds = static_cast<std::time_t>(startEpochSeconds);
    std::tm start{};
    tw::LocalTime(seconds, &start);
    char boundary[32];
    std::strftime(boundary, sizeof boundary, "%Y-%m-%dT%H:%M:%S", &start);

    TaskDefinition d;
    d.author = kAuthor;
    d.description = kDescription;
    d.enabled = enabled;
    d.command = program;
    d.restartCount = 3;
    d.restartInterval = "PT10M";
    d.startWhenAvailable = true;
    d.disallowStartIfOnBatteries = false;
    d.stopIfGoingOnBatteries = false;
    d.highestRunLevel = true;
    d.userId = "S-1-5-18";
    d.logonType = 5;
    auto trigger = [&](TaskTrigger::Kind k, const char* id) {
        TaskTrigger t;
        t.kind = k;
        t.id = id;
        t.startBoundary = boundary;
        return t;
    };
    switch (kind) {
        case ScheduledTask:
            d.arguments = kScanSwitch;
            if (interval == ScheduleMonthly) {
                TaskTrigger t = trigger(TaskTrigger::Monthly, "TriggerMonthly");
                // Days past the 28th do not exist in every month.
                t.daysOfMonth = 1u << ((start.tm_mday > 28 ? 28 : start.tm_mday) - 1);
                // The day mask above sets bit n-1 for day n, so a start on the 31st is clamped to
                // 28 and sets bit 27, while the 5th sets bit 4; the twelve bits of 0xFFF select
                // every month.
                t.monthsOfYear = 0xFFF;
                d.triggers.push_back(t);
            } else {
                TaskTrigger t = trigger(TaskTrigger::Weekly, "TriggerWeekly");
                // tm_wday counts from 0 for Sunday, so a Sunday start sets bit 0 and a Saturday
                // start bit 6.
                t.daysOfWeek = 1u << start.tm_wday;
                d.triggers.push_back(t);
            }
            break;
        case StartupTask:
            d.arguments = kInitialScanSwitch;
            d.triggers.push_back(trigger(TaskTrigger::Logon, "TriggerLogon"));
            d.triggers.push_back(trigger(TaskTrigger::Daily, "TriggerDaily"));
            break;
        case RetryTask:
            d.arguments = kScanSwitch;
            // A retry count of 0 or less adds no retry argument; 2 gives "/scheduledscan
            // /retrycount=2".
            if (nRetryCount > 0)
                d.arguments += std::string(" ") + kRetrySwitch + std::to_string(nRetryCount);
            d.triggers.push_back(trigger(TaskTrigger::Time, "TriggerTime"));
            break;
    }
    return d;
}

// Starts from disabled and weekly, so a missing folder or scan task leaves exactly that state.
// Only the scan task's enabled flag and the kind of its first trigger are read. A disabled task
// keeps the weekly default, and so does a trigger other than weekly or monthly.
void CTaskScheduler::ReadSchedule() {
    TRACE_FUNCTION("CTaskScheduler::ReadSchedule");
    m_bIsEnabled = m_bScheduledEnabled = m_bStartupTaskExists = false;
    m_eScheduleInterval = ScheduleWeekly;
    if (long hr = Tasks().GetFolder(kTaskFolder); hr != 0) {
        TRACE_INTERNAL(tw::trace::kWarning, "Could not get task folder.", "Folder=%s, hr=%lx",
                       kTaskFolder, static_cast<unsigned long>(hr));
        return;
    }
    TaskDefinition task;
    m_bStartupTaskExists = Tasks().GetTask(kTaskFolder, kStartupTaskName, &task) == 0;
    if (!m_bStartupTaskExists)
        TRACE_INTERNAL(tw::trace::kInfo, "Startup task not found.", "%s", "");
    if (long hr = Tasks().GetTask(kTaskFolder, kScheduledTaskName, &task); hr != 0) {
        TRACE_INTERNAL(tw::trace::kInfo, "Could not get task.", "hr=%lx",
                       static_cast<unsigned long>(hr));
        return;
    }
    m_bIsEnabled = m_bScheduledEnabled = task.enabled;
    TRACE_INTERNAL(tw::trace::kVerbose, "", "m_bIsEnabled=%s", m_bIsEnabled ? "true" : "false");
    if (!m_bIsEnabled)
        return;
    if (task.triggers.empty()) {
        TRACE_INTERNAL(tw::trace::kWarning, "No triggers found: lTriggerCount <= 0", "%s", "");
        return;
    }
    switch (task.triggers.front().kind) {
        case TaskTrigger::Weekly:
            m_eScheduleInterval = ScheduleWeekly;
            break;
        case TaskTrigger::Monthly:
            m_eScheduleInterval = ScheduleMonthly;
            break;
        default:
            TRACE_INTERNAL(tw::trace::kWarning, "Unknown trigger type.", "type=%d",
                           static_cast<int>(task.triggers.front().kind));
    }
}

// Replaces the named task: the folder is created when missing, and otherwise the old task is
// deleted first, because the definition is always built anew. Once this object has written a
// startup task, the scan task is registered disabled, and DisableStartupEnableScheduled turns it
// on later. Returns false only when the folder cannot be created or registration fails.
bool CTaskScheduler::WriteTask(const char* name, TaskKind kind, int nRetryCount) {
    TRACE_FUNCTION_ARGS("CTaskScheduler::WriteTaskSchedule20", "name=%s, kind=%d, count=%d", name,
                        static_cast<int>(kind), nRetryCount);
    if (Tasks().GetFolder(kTaskFolder) != 0) {
        if (long hr = Tasks().CreateFolder(kTaskFolder); hr != 0) {
            TRACE_INTERNAL(tw::trace::kError, "Could not create task folder.", "hr=%lx",
                           static_cast<unsigned long>(hr));
            return false;
        }
    } else {
        Tasks().DeleteTask(kTaskFolder, name);  // replaced below; a missing task is fine
    }
    int64_t start = tw::port::Platform::Get().systemInfo().EpochSecondsNow() +
                    (kind == RetryTask ? kRetryOffsetSeconds : kStartOffsetSeconds);
    bool enabled = !(kind == ScheduledTask && m_bStartupTaskWritten);
    TaskDefinition task =
        MakeTask(kind, m_eScheduleInterval, nRetryCount, start, enabled, TwcmdPath());
    if (long hr = Tasks().RegisterTask(kTaskFolder, name, task); hr != 0) {
        TRACE_INTERNAL(tw::trace::kError, "RegisterTaskDefinition failed.", "hr=%lx",
                       static_cast<unsigned long>(hr));
        return false;
    }
    return true;
}

void CTaskScheduler::DeleteTask(const char* name) {
    TRACE_FUNCTION_ARGS("CTaskScheduler::DeleteTaskSchedule20", "name=%s", name);
    // The folder is only tried after the task itself was deleted; a failed task deletion leaves
    // both in place.
    if (long hr = Tasks().DeleteTask(kTaskFolder, name); hr != 0) {
        TRACE_INTERNAL(tw::trace::kWarning, "Could not delete task.", "hr=%lx",
                       static_cast<unsigned long>(hr));
        return;
    }
    // The folder goes with its last task; the scheduler refuses while others remain.
    if (long hr = Tasks().DeleteFolder(kTaskFolder); hr != 0) {
        TRACE_INTERNAL(tw::trace::kVerbose, "Could not delete task folder.", "hr=%lx",
                       static_cast<unsigned long>(hr));
    }
}

// m_bScheduledEnabled is the wanted state and m_bIsEnabled the state read from the scheduler, so
// the scan task is deleted only when it was found enabled and is no longer wanted.
void CTaskScheduler::WriteSchedule() {
    TRACE_FUNCTION("CTaskScheduler::WriteSchedule");
    if (m_bScheduledEnabled) {
        WriteTask(kScheduledTaskName, ScheduledTask, 0);
    } else if (m_bIsEnabled) {
        DeleteTask(kScheduledTaskName);
    }
    UpdateNotifierRegistration();
}

void CTaskScheduler::WriteStartupTask() {
    TRACE_FUNCTION("CTaskScheduler::WriteStartupTask");
    if (WriteTask(kStartupTaskName, StartupTask, 0))
        m_bStartupTaskExists = true;
    // Marked even when writing failed, so a scan task this object writes afterwards is still
    // registered disabled.
    m_bStartupTaskWritten = true;
    UpdateNotifierRegistration();
}

void CTaskScheduler::WriteRetryTask(int nRetryCount) {
    TRACE_FUNCTION("CTaskScheduler::WriteRetryTask");
    WriteTask(kRetryTaskName, RetryTask, nRetryCount);
    UpdateNotifierRegistration();
}

void CTaskScheduler::DeleteScheduledTask() {
    DeleteTask(kScheduledTaskName);
}

void CTaskScheduler::DeleteRetryTask() {
    DeleteTask(kRetryTaskName);
}

void CTaskScheduler::DeleteStartupTask() {
    // The flag is cleared before the deletion is tried, whatever its result.
    m_bStartupTaskExists = false;
    DeleteTask(kStartupTaskName);
}

// Removes the startup task and enables the existing scan task, updating both flags. With no scan
// task and scanning off, the folder itself is removed, which the scheduler refuses while other
// tasks remain. A failure to enable returns before the notifier registration is updated.
void CTaskScheduler::DisableStartupEnableScheduled() {
    TRACE_FUNCTION("CTaskScheduler::DisableStartupEnableScheduled");
    if (long hr = Tasks().GetFolder(kTaskFolder); hr != 0) {
        TRACE_INTERNAL(tw::trace::kWarning, "Could not get task folder.", "hr=%lx",
                       static_cast<unsigned long>(hr));
    } else {
        if (Tasks().DeleteTask(kTaskFolder, kStartupTaskName) != 0)
            TRACE_INTERNAL(tw::trace::kWarning, "Could not delete initial task.", "%s", "");
        else
            m_bStartupTaskExists = false;
        TaskDefinition task;
        if (Tasks().GetTask(kTaskFolder, kScheduledTaskName, &task) == 0) {
            if (long hr = Tasks().SetTaskEnabled(kTaskFolder, kScheduledTaskName, true); hr != 0) {
                TRACE_INTERNAL(tw::trace::kError, "put_Enabled failed!", "hr=%lx",
                               static_cast<unsigned long>(hr));
                return;
            }
            m_bIsEnabled = m_bScheduledEnabled = true;
        } else if (!m_bIsEnabled) {
            Tasks().DeleteFolder(kTaskFolder);
        }
    }
    UpdateNotifierRegistration();
}

// Notifications are on while the scan task is wanted enabled or a startup task exists. The product
// key gets AutomaticUpdateCheckEnabled as 1 or 0, and the Run value holding the quoted notifier
// path is written or deleted to match. While notifications are on, every call also starts the
// notifier at once.
void CTaskScheduler::UpdateNotifierRegistration() {
    TRACE_FUNCTION("CTaskScheduler::UpdateNotifierRegistration");
    const bool on = m_bScheduledEnabled || m_bStartupTaskExists;
    CCRegKey product(kProductKey, tw::win::kKeyAllAccess);
    product.Create();
    product.SetDWORDValue("AutomaticUpdateCheckEnabled", on ? 1 : 0);
    CCRegKey run(kRunKey, tw::win::kKeyAllAccess);
    if (on) {
        run.Create();
        run.SetStringValue(kNotifierValue, "\"" + NotifierPath() + "\"");
        StartTarnwellNotifier();
    } else {
        run.DeleteValue(kNotifierValue);
    }
}

void CTaskScheduler::StartTarnwellNotifier() {
    TRACE_FUNCTION("CTaskScheduler::StartTarnwellNotifier");
    long error = 0;
    // Not waited for: the notifier lives on its own, with no console of ours.
    if (!tw::port::Platform::Get().processes().Start(tw::port::QuoteArgument(NotifierPath()), true,
                                                     &error)) {
        TRACE_INTERNAL(tw::trace::kWarning, "The notifier could not be started.", "error=%ld",
                       error);
    }
}
