// The run modes of twcmd: which checks of the machine each one needs, and what it does. Each
// mode is one function; Dispatch finds it in the table below.
#include <cstdio>
#include <optional>

#include "CommandLine.h"
#include "ConsoleOut.h"
#include "ExitCodes.h"
#include "RegKey.h"
#include "StringUtil.h"
#include "Switches.h"
#include "Trace.h"
#include "platform/Platform.h"
#include "public/OsDetect.h"
#include "public/ProductKey.h"
#include "public/Support.h"
#include "public/TarnwellConfig.h"
#include "public/TaskScheduler.h"
#include "public/Update.h"
#include "public/XmlLog.h"

namespace {

constexpr uint32_t kFirstStartupChars = 20;

// The tasks are read when a mode first needs them, not on every run.
CTaskScheduler& Scheduler() {
    return CTaskScheduler::Instance();
}

void StopScheduledScans() {
    Scheduler().DeleteScheduledTask();
    Scheduler().DeleteRetryTask();
    Scheduler().DeleteStartupTask();
    Scheduler().SetScheduledEnabled(false);
    Scheduler().WriteSchedule();
}

bool ParseFirstStartup(const std::string& text, tw::port::LocalTime* time) {
    tw::port::LocalTime t;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour,
                    &t.minute, &t.second) != 6) {
        return false;
    }
    bool valid = t.year >= 1900 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 &&
                 t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
                 t.second <= 59;
    if (valid)
        *time = t;
    return valid;
}

}  // namespace

// A run mode, whether the machine must be checked first, and its function.
struct CCommandLine::ModeRow {
    int mode;
    bool checksMachine;
    ExitCode (CCommandLine::*run)();
};

ExitCode CCommandLine::Dispatch() {
    TRACE_FUNCTION("CCommandLine::Dispatch");
    static const ModeRow kModes[] = {
        {ModeHelp, false, &CCommandLine::RunHelp},
        {ModeErrorCodes, false, &CCommandLine::RunErrorCodes},
        {ModeInstallProduct, true, &CCommandLine::RunInstallProduct},
        {ModeCleanUpInstall, true, &CCommandLine::RunCleanUpInstall},
        {ModeSaveProxyPassword, true, &CCommandLine::RunSaveProxyPassword},
        {ModeSchedule, true, &CCommandLine::RunSchedule},
        {ModeStartNotifierUpdate, true, &CCommandLine::RunStartNotifierUpdate},
        {ModeFinishNotifierUpdate, true, &CCommandLine::RunFinishNotifierUpdate},
        {ModeUninstall, true, &CCommandLine::RunUninstall},
        {ModeInitialScan, true, &CCommandLine::RunInitialScan},
        {ModeScheduledScan, true, &CCommandLine::RunScheduledScan},
        {ModeList, true, &CCommandLine::RunList},
        {ModePackages, true, &CCommandLine::RunPackages},
        {ModeByType, true, &CCommandLine::RunByType},
    };
    for (const ModeRow& row : kModes) {
        if (row.mode != m_eRunMode)
            continue;
        if (row.checksMachine) {
            if (std::optional<ExitCode> stop = CheckMachine())
                return *stop;
        }
        return (this->*row.run)();
    }
    return ExitCode::SyntaxError;
}

// In: nothing. Out: the help text; no result line.
ExitCode CCommandLine::RunHelp() {
    Out(HelpText(CSupport().GetFileVersionString()));
    std::fflush(stdout);
    Pause();
    m_bPrintResult = false;
    return ExitCode::Success;
}

// In: nothing. Out: the exit-code table; no result line.
ExitCode CCommandLine::RunErrorCodes() {
    Out(ExitCodeTableText());
    std::fflush(stdout);
    Pause();
    m_bPrintResult = false;
    return ExitCode::Success;
}

// Every mode that touches the machine: administrator rights, a supported system, the first
// start-up recorded, and for a background scan the person's permission to use the web. A value
// ends the run with it.
std::optional<ExitCode> CCommandLine::CheckMachine() {
    if (!m_engine.IsElevated()) {
        g_log.Write(XmlLogError, "twcmd.exe must run elevated.");
        return ExitCode::NotElevated;
    }
    if (!m_engine.IsSupportedOSVersion())
        return ExitCode::UnsupportedOs;
    if (!m_engine.IsInstalledRunning())
        return std::nullopt;
    CCRegKey key(kProductKey, tw::win::kKeyRead | tw::win::kKeyWrite);
    if (!key.QueryString("FirstStartup", &m_sFirstStartup, kFirstStartupChars))
        m_sFirstStartup.clear();
    // Written on every system: a version test here skipped Windows 8 and 8.1 alone.
    if (m_sFirstStartup.empty()) {
        tw::port::LocalTime now = tw::port::Platform::Get().systemInfo().Now();
        CCRegKey product(kProductKey, tw::win::kKeyRead | tw::win::kKeyWrite);
        product.Create();
        product.SetStringValue("FirstStartup",
                               tw::Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", now.year, now.month,
                                          now.day, now.hour, now.minute, now.second));
    }
    if (m_eRunMode == ModeInitialScan || m_eRunMode == ModeScheduledScan) {
        int permission = m_engine.GetWebPermissionStatus();
        if (permission == -1)
            return ExitCode::Success;
        if (permission == 0) {
            StopScheduledScans();
            return ExitCode::Success;
        }
    }
    return std::nullopt;
}

// In: the new product folder after "/install=". Out: the product copied there.
ExitCode CCommandLine::RunInstallProduct() {
    CUpdate update;
    update.Install(m_strArgument);
    return ExitCode::Success;
}

// In: the temporary folder after "/cleanupInstall=". Out: that folder removed.
ExitCode CCommandLine::RunCleanUpInstall() {
    CUpdate update;
    update.CleanUpInstall(m_strArgument);
    return ExitCode::Success;
}

// In: the password after /SPPWD. Out: it saved, scrambled, in config.ini.
ExitCode CCommandLine::RunSaveProxyPassword() {
    if (!m_engine.GetConfigStatus())
        return ExitCode::ConfigMissing;  // a configuration is never made for a password alone
    if (m_strArgument.size() > CTarnwellConfig::MaxProxyPasswordBytes() ||
        !m_engine.SetProxyPassword(m_strArgument)) {
        OutLine(
            tw::Format("ERROR: The proxy password was not saved: it must be 1 to %zu "
                       "bytes long and config.ini must be writable.",
                       CTarnwellConfig::MaxProxyPasswordBytes()));
        return ExitCode::SyntaxError;
    }
    return ExitCode::Success;
}

// In: /schedulescaninitial, /schedulescanweekly or /schedulescanmonthly. Out: those tasks.
ExitCode CCommandLine::RunSchedule() {
    if (m_bScheduleInitial)
        Scheduler().WriteStartupTask();
    if (m_bScheduleWeekly || m_bScheduleMonthly) {
        Scheduler().SetScheduledEnabled(true);
        Scheduler().SetScheduleInterval(m_bScheduleWeekly ? ScheduleWeekly : ScheduleMonthly);
        Scheduler().WriteSchedule();
    }
    return ExitCode::Success;
}

// In: nothing. Out: the notifier ended, so that its files can be replaced.
ExitCode CCommandLine::RunStartNotifierUpdate() {
    StopNotifier();
    return ExitCode::Success;
}

// In: nothing. Out: the notifier started again.
ExitCode CCommandLine::RunFinishNotifierUpdate() {
    Scheduler().StartTarnwellNotifier();
    return ExitCode::Success;
}

// In: nothing. Out: the notifier ended and every scheduled scan removed.
ExitCode CCommandLine::RunUninstall() {
    StopNotifier();
    StopScheduledScans();
    return ExitCode::Success;
}

// In: the first start-up time and the hours to wait. Out: a scan (web mode) once the wait is
// over, the start-up task replaced by the scheduled one.
ExitCode CCommandLine::RunInitialScan() {
    if (!m_sFirstStartup.empty()) {
        CCRegKey key(kProductKey, tw::win::kKeyRead);
        uint32_t enabled = 0;
        if (!key.QueryDWORDValue("AutomaticUpdateCheckEnabled", &enabled) || enabled == 0)
            return ExitCode::Success;
        tw::port::LocalTime first;
        if (ParseFirstStartup(m_sFirstStartup, &first)) {
            tw::port::SystemInfo& system = tw::port::Platform::Get().systemInfo();
            int64_t firstSeconds = system.ToEpochSeconds(first);
            int64_t hours = (system.EpochSecondsNow() - firstSeconds) / 3600;
            if (firstSeconds >= 0 && hours < m_engine.GetInitialScanHoursToWait())
                return ExitCode::Success;
        }
        // A value that names no valid time counts as missing: the scan goes on.
    }
    if (ExitCode scanned = PrepareAndScan(false); scanned != ExitCode::Success)
        return scanned;
    Scheduler().DisableStartupEnableScheduled();
    return m_engine.IsCancel() ? ExitCode::Cancelled : ExitCode::Success;
}

// In: the retry count. Out: a scan (web mode); the retry task is handled at the end of the run.
ExitCode CCommandLine::RunScheduledScan() {
    if (ExitCode scanned = PrepareAndScan(false); scanned != ExitCode::Success)
        return scanned;
    return m_engine.IsCancel() ? ExitCode::Cancelled : ExitCode::Success;
}

// In: /LIST, maybe /WEB. Out: the packages newer than the machine's, by kind.
ExitCode CCommandLine::RunList() {
    if (ExitCode scanned = PrepareAndScan(false); scanned != ExitCode::Success)
        return scanned;
    if (m_engine.IsCancel())
        return ExitCode::Cancelled;
    ShowListOfPackages();
    return ExitCode::Success;
}

// In: the IDs of /PACK. Out: those packages installed, a reboot when allowed and needed.
ExitCode CCommandLine::RunPackages() {
    if (ExitCode scanned = PrepareAndScan(true); scanned != ExitCode::Success)
        return scanned;
    if (m_engine.IsCancel())
        return ExitCode::Cancelled;
    if (!VerifyPackageIDs())
        return ExitCode::WrongPackageIds;
    if (m_engine.IsCancel())
        return ExitCode::Cancelled;
    if (!InstallByPackageIDs())
        return ExitCode::InstallFailed;
    if (m_bAllowReboot)
        RebootSystem();
    return ExitCode::Success;
}

// In: /WIN, /DRV, /APP. Out: every newer package of those kinds installed, a reboot when
// allowed and needed.
ExitCode CCommandLine::RunByType() {
    if (ExitCode scanned = PrepareAndScan(true); scanned != ExitCode::Success)
        return scanned;
    if (m_engine.IsCancel())
        return ExitCode::Cancelled;
    if (!InstallByType())
        return ExitCode::InstallFailed;
    if (m_bAllowReboot)
        RebootSystem();
    return ExitCode::Success;
}

// What every scanning mode needs: no other run at the same time, a supported system, a
// configuration, web mode allowed when asked for, enough battery for an install (`installs`),
// the catalog (from the web service in web mode) and the scan of the machine.
ExitCode CCommandLine::PrepareAndScan(bool installs) {
    if (m_bMutexFailed) {
        OutLine("ERROR: The single-instance lock could not be taken; to be safe, nothing is run.");
        g_log.Write(XmlLogError, "The single-instance lock could not be taken.");
    }
    if (m_bMutexExisted)
        return ExitCode::AlreadyRunning;
    if (!m_engine.IsSupportedComputerSystem() && !m_engine.IsSupportedBaseBoard() && !m_bOem) {
        g_log.Write(XmlLogError, "System is not supported.");
        return ExitCode::UnsupportedSystem;
    }
    if (!m_engine.GetConfigStatus()) {
        if (CTarnwellConfig* config = m_engine.GetConfig(); config && !config->GetProblem().empty())
            OutLine("ERROR: config.ini cannot be used: " + config->GetProblem() + ".");
        return ExitCode::ConfigMissing;
    }
    if (COsDetect::IsOsMappingActive()) {
        OutLine("WARNING: Custom operating system mapping is active! " +
                COsDetect::GetOSMappingActiveMessage());
    }
    // Asked-for web mode counts too: the engine stays out of web mode while web update is off,
    // and that is exactly the case 160 reports.
    if (m_bWebRequested || m_engine.IsInternetMode()) {
        if (!m_engine.IsSupportedComputerSystem())
            return ExitCode::WebUpdateOnlyForMaker;
        if (!m_engine.IsInternetEnabled())
            return ExitCode::WebUpdateDisabled;
        if (m_engine.IsTarnwellWebServiceCustomUrl()) {
            OutLine("WARNING: Custom Tarnwell web service urls are set!\r\n" +
                    m_engine.GetTarnwellWebServiceUrl() + "\r\n" +
                    m_engine.GetTarnwellWebServiceSessionUrl());
        }
    }
    if (installs && !m_bIgnoreBattery && m_engine.IsNotebook() &&
        m_engine.CheckNotebookCondition() != ACStatusSufficient) {
        return ExitCode::BatteryTooLow;
    }
    if (m_engine.IsCancel())
        return ExitCode::Cancelled;
    if (m_engine.IsInternetMode()) {
        ExitCode catalog = GetXMLDatabaseFromInternet();
        if (catalog != ExitCode::Success) {
            if (m_bSelfUpdateAllowed && catalog == ExitCode::OutOfDate)
                catalog = StartSelfUpdate();
            return catalog;
        }
    } else {
        ShowSystem(GetSystemName());
    }
    if (m_engine.IsCancel())
        return ExitCode::Cancelled;
    return ScanSystem();
}
