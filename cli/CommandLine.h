#pragma once
// One run of twcmd: the command line turned into a run mode and flags, the dispatch checks, the
// steps of each mode, the console output of the engine's status messages and the exit code.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ExitCodes.h"
#include "RunReport.h"
#include "platform/Sync.h"
#include "platform/SystemInfo.h"
#include "public/Tarnwell.h"

class CUpdate;

enum eRunMode {
    ModeNone = 0,
    ModeHelp = 1,
    ModeErrorCodes = 2,
    ModeInstallProduct = 3,
    ModeCleanUpInstall = 4,
    ModeInitialScan = 5,
    ModeScheduledScan = 6,
    ModeSaveProxyPassword = 7,
    ModeList = 8,
    ModePackages = 9,
    ModeByType = 10,
    ModeSchedule = 11,
    ModeStartNotifierUpdate = 12,
    ModeFinishNotifierUpdate = 13,
    ModeUninstall = 14,
};

class CCommandLine {
public:
    CCommandLine();
    ~CCommandLine();

    // Start-up, dispatch and end of run; the result is the process exit code.
    int Run(int argc, char** argv);
    int ParseCommandLine(int argc, char** argv);
    bool OnTarnwellMessage(eStatusMessage message, const std::vector<std::string>& parameters);
    bool CtrlHandler(int type);

    // The parser's results.
    std::string m_strArgument;
    int m_eRunMode = ModeNone;
    bool m_bScheduleInitial = false, m_bScheduleWeekly = false, m_bScheduleMonthly = false;
    bool m_bAllowReboot = false;
    bool m_bIgnoreBattery = false;
    bool m_bSelfUpdateAllowed = false;
    bool m_bRebootExitCode = false;
    bool m_bWindowsUpdate = false, m_bDriver = false, m_bApplication = false;
    bool m_bCheckSubPackages = false;
    bool m_bOem = false;
    int m_nRetryCount = 0;
    std::vector<std::string> m_packageIDs;
    std::string m_sReportPath;  // of /REPORT:, as given

private:
    struct ModeRow;
    // The run modes (RunModes.cpp): one function each, found by Dispatch in its table.
    ExitCode Dispatch();
    std::optional<ExitCode> CheckMachine();
    ExitCode PrepareAndScan(bool installs);
    ExitCode RunHelp();
    ExitCode RunErrorCodes();
    ExitCode RunInstallProduct();
    ExitCode RunCleanUpInstall();
    ExitCode RunSaveProxyPassword();
    ExitCode RunSchedule();
    ExitCode RunStartNotifierUpdate();
    ExitCode RunFinishNotifierUpdate();
    ExitCode RunUninstall();
    ExitCode RunInitialScan();
    ExitCode RunScheduledScan();
    ExitCode RunList();
    ExitCode RunPackages();
    ExitCode RunByType();

    int EndOfRun(int result);
    // Takes /REPORT:<file> out of the arguments, wherever it stands; false when it is given
    // twice or names no file.
    bool TakeReportSwitch(std::vector<char*>* arguments);
    // Writes the run report when one is asked for; a report that cannot be written is an
    // XML-log error and changes nothing of the run.
    void WriteReport(int result);
    std::string ReportPath();
    void Pause();
    void StopNotifier();
    std::string GetSystemName();
    void ShowSystem(const std::string& systemName);
    ExitCode ScanSystem();
    static std::string UnknownSystemText();
    void ShowListOfPackages();
    bool VerifyPackageIDs();
    bool InstallByPackageIDs();
    bool InstallByType();
    bool StartDownload();
    ExitCode GetXMLDatabaseFromInternet();
    ExitCode StartSelfUpdate();
    void RebootSystem();
    void RequestWebMode();
    int PackageForm(const std::vector<std::string>& positional, bool firstIsWeb);
    int TypeForm(const std::vector<std::string>& positional, size_t first);

    CTarnwell& m_engine;
    std::unique_ptr<CTarnwell::TTarnwellMsgCallback<CCommandLine>> m_pCallback;
    std::unique_ptr<tw::port::NamedMutex> m_pMutex;
    bool m_bMutexExisted = false;
    bool m_bMutexFailed = false;  // the lock could not be taken at all
    bool m_bPrintResult = false;
    bool m_bWebRequested = false;
    std::string m_sFirstStartup;
    std::atomic<CUpdate*> m_pUpdate{nullptr};
    std::atomic<bool> m_bInstallFailed{false};
    bool m_bHotfixInstalled = false;
    bool m_bDownloadFinished = false;
    long long m_nCurrentFileSize = 0;
    // For the run report: when the run began, where it was started, its arguments (masked).
    tw::port::LocalTime m_startTime;
    std::chrono::steady_clock::time_point m_startClock;
    std::string m_sCallerDirectory;
    std::vector<std::string> m_arguments;
    ScanFindings m_findings;  // of the run's first scan, when a report is asked for
};
