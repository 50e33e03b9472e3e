/*
 * Runs the command-line program: Run initialises the engine, ParseCommandLine turns the arguments
 * into a run mode and option flags, Dispatch carries out the mode, and EndOfRun settles the exit
 * code, writes the optional run report and finalises the engine. The engine reports progress
 * through OnTarnwellMessage, which prints it and sets the install-failed, hotfix-installed and
 * download-finished flags that ScanSystem, InstallByType and StartDownload read after their engine
 * calls. Console control events reach CtrlHandler, which cancels the engine, its download and any
 * self-update in progress. A named mutex created in Run marks a running instance and is released
 * only at the very end of EndOfRun.
 */
#include "CommandLine.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "ConsoleOut.h"
#include "ExitCodes.h"
#include "RegKey.h"
#include "RunReport.h"
#include "StringUtil.h"
#include "Switches.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "model/DownloadPackage.h"
#include "platform/Platform.h"
#include "public/OsDetect.h"
#include "public/ProductKey.h"
#include "public/Support.h"
#include "public/TarnwellConfig.h"
#include "public/TaskScheduler.h"
#include "public/Update.h"
#include "public/WMI.h"
#include "public/XmlLog.h"

namespace {

using tw::trace::kError;
using tw::trace::kVerbose;

// Process that StopNotifier looks for by name and waits for.
constexpr const char* kNotifierProcess = "TarnwellNotifier.exe";
// How long StopNotifier waits for the notifier to end, in milliseconds, before it terminates the
// process.
constexpr uint32_t kNotifierWaitMs = 30000;
// Widest description the listing prints; longer ones are cut to this width with the last three
// columns used by "...".
constexpr size_t kDescriptionColumns = 60;
// Width of the "System:       " label, so that further lines of a multi-line system name line up
// under its value.
constexpr size_t kSystemLabelWidth = 14;
// A failed scheduled scan is retried only while its retry count is below this; EndOfRun writes the
// retry task with the count plus one.
constexpr int kMaxRetryCount = 3;
// InstallByType stops its driver rescans once the pass counter goes above this.
constexpr int kMaxDriverPasses = 4;
// Pause between the reboot notice and the reboot, in milliseconds.
constexpr uint32_t kRebootDelayMs = 3000;

// Descriptions as the listing shows them: trimmed, and cut to 57 characters and "..." when
// longer than 60.
std::string CutDescription(const std::string& description) {
    // Trimming comes first, so surrounding blanks never count towards the limit.
    std::string text = tw::Trim(description);
    // A 75-character description becomes its first 57 characters plus "...", 60 in all; one of
    // exactly 60 is kept whole.
    if (text.size() > kDescriptionColumns)
        text = text.substr(0, kDescriptionColumns - 3) + "...";
    return text;
}

// Out-of-range indexes give an empty string, so message handlers can read parameters without
// checking how many arrived.
std::string Parameter(const std::vector<std::string>& parameters, size_t index) {
    return index < parameters.size() ? parameters[index] : std::string();
}

// The command line as logs may show it: whatever follows the proxy-password switch (also a
// mistyped "/sppwd:secret") is masked.
std::string MaskedCommandLine(const std::string& text) {
    // The search ignores case, so "/SPPWD" is found too; only the first occurrence counts, and
    // everything after it is replaced.
    size_t at = tw::ToLower(text).find("/sppwd");
    if (at == std::string::npos)
        return text;
    // Six is the length of "/sppwd": the switch stays visible and one blank after it is kept, so
    // "twcmd /sppwd secret" becomes "twcmd /sppwd *****" and "/sppwd:secret" becomes
    // "/sppwd*****".
    size_t end = at + 6;
    if (end < text.size() && text[end] == ' ')
        ++end;
    // The mask is appended even when nothing follows the switch, so the length of a password is
    // never shown.
    return text.substr(0, end) + "*****";
}

// The arguments as the run report shows them: whatever follows the proxy-password switch is
// masked.
std::vector<std::string> MaskedArguments(int argc, char** argv) {
    // One output entry per argument after the program path, in the same order.
    std::vector<std::string> out;
    bool secret = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // The switch itself stays readable; a password typed into it ("/sppwd:x") does not.
        const bool theSwitch = tw::EqualsNoCase(argument, "/sppwd");
        // For "/sppwd" "pw" the output is "/sppwd" then "*****"; "/sppwd:pw" is itself masked by
        // MaskedCommandLine to "/sppwd*****".
        out.push_back(secret ? "*****" : theSwitch ? argument : MaskedCommandLine(argument));
        // Once any argument starts with the switch, every later argument is masked, not only the
        // next one.
        secret = secret || tw::StartsWithNoCase(argument, "/sppwd");
    }
    return out;
}

// Formats the local time as year-month-day, a "T", then hours, minutes and seconds, each field
// zero-padded to its width.
std::string ReportTime(const tw::port::LocalTime& t) {
    return tw::Format("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
}

// Names the run mode for the report; every mode not listed here is reported as "other".
const char* ReportMode(int mode) {
    switch (mode) {
        case ModeList:
            return "list";
        case ModeByType:
            return "install";
        case ModePackages:
            return "packages";
        case ModeInitialScan:
            return "initial-scan";
        case ModeScheduledScan:
            return "scheduled-scan";
        default:
            return "other";
    }
}

}  // namespace

// The OEM flag starts from the ParamOEM registry value and is true only when that value can be
// read and is not zero; "/oem" on the command line can still turn it on later.
CCommandLine::CCommandLine() : m_engine(CTarnwell::Instance()) {
    CCRegKey key(kProductKey, tw::win::kKeyRead);
    uint32_t oem = 0;
    m_bOem = key.QueryDWORDValue("ParamOEM", &oem) && oem != 0;
    // The callback object is owned here and registered with the engine, which calls
    // OnTarnwellMessage on this object for each status message.
    m_pCallback = std::make_unique<CTarnwell::TTarnwellMsgCallback<CCommandLine>>(
        this, &CCommandLine::OnTarnwellMessage);
    m_engine.AddMsgCallback(m_pCallback.get());
}

// Removal uses the same pointer that was registered in the constructor.
CCommandLine::~CCommandLine() {
    // The engine outlives this object; it must not keep a pointer to a callback that is gone.
    m_engine.RemoveMsgCallback(m_pCallback.get());
}

int CCommandLine::Run(int argc, char** argv) {
    // Order matters below: the start time and the caller's folder are taken before Init, and the
    // log is set up only after Init, because its path and switches come from the engine's
    // configuration.
    TRACE_FUNCTION("CCommandLine::Run");
    TRACE_INTERNAL(tw::trace::kInfo, "Build information", "twcmd %s",
                   CSupport().GetProductVersionString().c_str());
    // The run report's start, and the folder a relative report path means (the engine makes
    // the program's folder the current one).
    m_startClock = std::chrono::steady_clock::now();
    // Wall-clock time for the report's start field; the steady clock above gives its duration.
    m_startTime = tw::port::Platform::Get().systemInfo().Now();
    // Taken before Init changes the current folder; ReportPath joins a relative /REPORT path to
    // this folder.
    m_sCallerDirectory = tw::port::Platform::Get().shell().CurrentDirectory();
    m_engine.Init(ExecutableCommandLine);

    // Overwrite is chosen unless the configuration asks to append; logging is only switched on
    // when enabled there.
    g_log.SetLogFilePath(m_engine.GetTWCmdLogFilePath());
    g_log.SetOverwrite(!m_engine.GetTWCmdLogAppend());
    if (m_engine.GetTWCmdLogEnabled())
        g_log.Enable();

    tw::port::Platform& platform = tw::port::Platform::Get();
    // Console events are handed to CtrlHandler as plain integers; a failed registration is only
    // traced and the run goes on.
    if (!platform.console().SetControlHandler(
            [this](tw::port::ConsoleEvent e) { return CtrlHandler(static_cast<int>(e)); })) {
        TRACE_INTERNAL(kError, "SetConsoleCtrlHandler failed", "err=0x%8.8lx", 0ul);
    }
    // EndOfRun prints the result line only while this is set.
    m_bPrintResult = true;
    // The second argument reports whether another process already holds the mutex of this name.
    m_pMutex = platform.sync().CreateNamedMutex(kSingleInstanceMutex, &m_bMutexExisted);
    if (!m_pMutex) {
        // Without the lock nobody can tell whether another run installs at the same moment.
        m_bMutexExisted = true;
        m_bMutexFailed = true;
    } else if (!m_bMutexExisted) {
        // Only the first instance clears a leftover rescan entry, so a run that finds another
        // instance does not disturb it.
        m_engine.RemoveLeftoverRescanEntry();
    }

    // Dispatch runs only when parsing succeeded; EndOfRun always runs, so a syntax error still
    // writes the report, logs and releases the mutex.
    int result = ParseCommandLine(argc, argv);
    if (result == Code(ExitCode::Success))
        result = Code(Dispatch());
    return EndOfRun(result);
}

int CCommandLine::ParseCommandLine(int argc, char** argv) {
    TRACE_FUNCTION("CCommandLine::ParseCommandLine");
    // The whole command line, program path included, is joined with blanks and masked before it
    // reaches the trace and the log.
    std::string text;
    for (int i = 0; i < argc; ++i)
        text += (i ? " " : "") + std::string(argv[i]);
    const std::string shown = MaskedCommandLine(text);
    TRACE_INTERNAL(kVerbose, "CommandLine", "%s", shown.c_str());
    g_log.Write(XmlLogInformation, "twcmd.exe started with command line '" + shown + "'.");
    // The report keeps a masked copy of the original arguments, taken before /REPORT is removed.
    m_arguments = MaskedArguments(argc, argv);
    // Parsing works on a copy of the pointers so the /REPORT switch can be removed; argv is
    // pointed at this vector, which must live until parsing ends.
    std::vector<char*> kept(argv, argv + argc);
    if (!TakeReportSwitch(&kept)) {
        TRACE_INTERNAL(kError, "/REPORT: given twice or without a file", "%s", "");
        return Code(ExitCode::SyntaxError);
    }
    argc = static_cast<int>(kept.size());
    argv = kept.data();

    // The password is the argument after the switch, exactly as given.
    if (argc >= 2 && tw::EqualsNoCase(argv[1], "/sppwd")) {
        m_eRunMode = ModeSaveProxyPassword;
        // The password form takes exactly one more argument and it must not be empty; the mode is
        // set first, so the syntax error is reported for this mode.
        if (argc != 3 || !*argv[2]) {
            TRACE_INTERNAL(kError, "/sppwd - pasword missing", "%s", "");
            return Code(ExitCode::SyntaxError);
        }
        m_strArgument = argv[2];
        return Code(ExitCode::Success);
    }

    // Everything after the program's own path (which may also stand inside an argument).
    std::string tail;
    for (int i = 1; i < argc; ++i)
        tail += (i > 1 ? " " : "") + std::string(argv[i]);
    tail = tw::Trim(tail);

    if (!tail.empty()) {
        // These special forms are matched as case-insensitive prefixes of the whole tail, in this
        // order, and any further arguments are ignored or kept in the tail as the argument.
        if (tw::StartsWithNoCase(tail, "/install=")) {
            m_eRunMode = ModeInstallProduct;
            m_strArgument = tail;
            return Code(ExitCode::Success);
        }
        if (tw::StartsWithNoCase(tail, "/cleanupInstall=")) {
            m_eRunMode = ModeCleanUpInstall;
            m_strArgument = tail;
            return Code(ExitCode::Success);
        }
        if (tw::StartsWithNoCase(tail, "/initialscan")) {
            m_eRunMode = ModeInitialScan;
            RequestWebMode();
            return Code(ExitCode::Success);
        }
        if (tw::StartsWithNoCase(tail, "/scheduledscan")) {
            m_eRunMode = ModeScheduledScan;
            RequestWebMode();
            // Fourteen is the length of "/scheduledscan"; for "/scheduledscan /retrycount=2" the
            // rest is "/retrycount=2" and twelve more characters leave "2".
            std::string rest = tw::Trim(tail.substr(14));
            if (tw::StartsWithNoCase(rest, "/retrycount="))
                m_nRetryCount = std::atoi(tw::Trim(rest.substr(12)).c_str());
            return Code(ExitCode::Success);
        }
        // Unlike the checks above, these are case-sensitive searches anywhere in the tail, so they
        // can be combined, such as initial together with weekly.
        bool initial = tail.find("/schedulescaninitial") != std::string::npos;
        bool weekly = tail.find("/schedulescanweekly") != std::string::npos;
        bool monthly = tail.find("/schedulescanmonthly") != std::string::npos;
        if (initial || weekly || monthly) {
            m_eRunMode = ModeSchedule;
            m_bScheduleInitial = initial;
            m_bScheduleWeekly = weekly;
            m_bScheduleMonthly = monthly;
            // The mode and flags are already set when this syntax error is returned.
            if (weekly && monthly) {
                TRACE_INTERNAL(kError, "both /schedulescanweekly and /schedulescanmonthly used",
                               "%s", "");
                return Code(ExitCode::SyntaxError);
            }
            return Code(ExitCode::Success);
        }
        if (tw::StartsWithNoCase(tail, "/startinstallationupdate")) {
            m_eRunMode = ModeStartNotifierUpdate;
            return Code(ExitCode::Success);
        }
        if (tw::StartsWithNoCase(tail, "/finishinstallationupdate")) {
            m_eRunMode = ModeFinishNotifierUpdate;
            return Code(ExitCode::Success);
        }
        if (tw::StartsWithNoCase(tail, "/uninstall")) {
            m_eRunMode = ModeUninstall;
            return Code(ExitCode::Success);
        }
    }

    // The configured self-update permission is the default; "/au" can only turn it on, and only
    // while the installed product is not running.
    m_bSelfUpdateAllowed = m_engine.IsTWCmdSelfUpdateAllowed();
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (tw::EqualsNoCase(arg, "/au")) {
            if (!m_engine.IsInstalledRunning())
                m_bSelfUpdateAllowed = true;
        } else if (tw::EqualsNoCase(arg, "/ibat")) {
            m_bIgnoreBattery = true;
        } else if (tw::EqualsNoCase(arg, "/x")) {
            m_bRebootExitCode = true;
        } else if (tw::EqualsNoCase(arg, "/oem")) {
            m_bOem = true;
        } else if (MatchesSwitch(arg, "ARB")) {
            m_bAllowReboot = true;
        } else if (tw::EqualsNoCase(arg, "/q") || tw::EqualsNoCase(arg, "/s") ||
                   tw::EqualsNoCase(arg, "/silent")) {
            // accepted for compatibility, no effect
        } else {
            // Any argument that is not one of the flags above is kept, trimmed, as a positional
            // argument for the forms below.
            positional.push_back(tw::Trim(arg));
        }
    }
    if (positional.empty())
        return Code(ExitCode::SyntaxError);
    // ERRORCODE and HELP count only as the first positional argument; anything after them is
    // ignored.
    if (MatchesSwitch(positional[0], "ERRORCODE")) {
        m_eRunMode = ModeErrorCodes;
        return Code(ExitCode::Success);
    }
    if (MatchesSwitch(positional[0], "HELP")) {
        m_eRunMode = ModeHelp;
        return Code(ExitCode::Success);
    }
    // A leading WEB switches the engine to internet mode right away, before the rest of the line
    // is checked.
    bool firstIsWeb = MatchesSwitch(positional[0], "WEB");
    if (firstIsWeb)
        RequestWebMode();

    const size_t n = positional.size();
    // True only when the index exists and that positional argument matches the switch.
    auto is = [&](size_t i, const char* key) { return i < n && MatchesSwitch(positional[i], key); };
    if (n == 1 && is(0, "LIST")) {
        m_eRunMode = ModeList;
        return Code(ExitCode::Success);
    }
    if (n == 1 && is(0, "PACK"))
        return PackageForm(positional, false);
    if (n == 2 && firstIsWeb && is(1, "LIST")) {
        m_eRunMode = ModeList;
        return Code(ExitCode::Success);
    }
    if (n == 2 && is(0, "LIST") && is(1, "CHECKSUBPACKAGES")) {
        m_eRunMode = ModeList;
        m_bCheckSubPackages = true;
        return Code(ExitCode::Success);
    }
    if (n == 2 && firstIsWeb && is(1, "PACK"))
        return PackageForm(positional, true);
    if (n == 3 && firstIsWeb && is(1, "LIST") && is(2, "CHECKSUBPACKAGES")) {
        m_eRunMode = ModeList;
        m_bCheckSubPackages = true;
        return Code(ExitCode::Success);
    }
    // Everything else is the type form; after WEB the types start at the second positional
    // argument.
    return TypeForm(positional, firstIsWeb ? 1 : 0);
}

void CCommandLine::RequestWebMode() {
    m_bWebRequested = true;
    m_engine.SetInternetMode(true);
}

// Called only for the "PACK" form, alone or after WEB, so the chosen argument always exists.
int CCommandLine::PackageForm(const std::vector<std::string>& positional, bool firstIsWeb) {
    // Without WEB the IDs are in the first positional argument, after WEB in the second.
    std::string argument =
        !firstIsWeb && MatchesSwitch(positional[0], "PACK") ? positional[0] : positional[1];
    // The prefix "/p:" is dropped; any other spelling has its first six characters dropped.
    std::string text =
        tw::StartsWithNoCase(argument, "/p:") ? argument.substr(3) : argument.substr(6);
    // IDs separated by commas, blanks around them ignored, each once.
    size_t start = 0;
    // Running to start == size lets a trailing comma yield one empty piece, which is skipped; "
    // 12, 34,12," gives "12" and "34" in that order.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        std::string id = tw::Trim(text.substr(start, comma - start));
        if (!id.empty() &&
            std::find(m_packageIDs.begin(), m_packageIDs.end(), id) == m_packageIDs.end()) {
            m_packageIDs.push_back(id);
        }
        start = comma + 1;
    }
    m_eRunMode = ModePackages;
    return Code(ExitCode::Success);
}

// Each remaining positional argument must be one of the four type switches; the first unknown one
// ends parsing with a syntax error.
int CCommandLine::TypeForm(const std::vector<std::string>& positional, size_t first) {
    for (size_t i = first; i < positional.size(); ++i) {
        const std::string& arg = positional[i];
        if (MatchesSwitch(arg, "WIN")) {
            m_bWindowsUpdate = true;
        } else if (MatchesSwitch(arg, "DRV")) {
            m_bDriver = true;
        } else if (MatchesSwitch(arg, "APP")) {
            m_bApplication = true;
        } else if (MatchesSwitch(arg, "CHECKSUBPACKAGES")) {
            m_bCheckSubPackages = true;
            TRACE_RECORD("CCommandLine::ParseCommandLine", "Internal", kVerbose,
                         "Hidden parameter /CHECKSUBPACKAGES used", "%s", "");
        } else {
            TRACE_RECORD("CCommandLine::ParseCommandLine", "Internal", kError,
                         "Unknown switch found", " parameters[%d]='%s'", static_cast<int>(i),
                         MaskedCommandLine(arg).c_str());
            return Code(ExitCode::SyntaxError);
        }
    }
    // CHECKSUBPACKAGES alone selects nothing to install and is rejected.
    if (!m_bWindowsUpdate && !m_bDriver && !m_bApplication) {
        TRACE_RECORD("CCommandLine::ParseCommandLine", "Internal", kError,
                     "No hotfix, no driver and no application update selected", "%s", "");
        return Code(ExitCode::SyntaxError);
    }
    m_eRunMode = ModeByType;
    return Code(ExitCode::Success);
}

int CCommandLine::EndOfRun(int result) {
    // An out-of-date result leaves the retry task as it is; any other result of a scheduled scan
    // first deletes it.
    if (m_eRunMode == ModeScheduledScan && result != Code(ExitCode::OutOfDate)) {
        CTaskScheduler::Instance().DeleteRetryTask();
        // A failed run with retry count 2 writes a task with count 3; a failed run at count 3
        // writes none, so retries stop.
        if (result != Code(ExitCode::Success) && m_nRetryCount < kMaxRetryCount)
            CTaskScheduler::Instance().WriteRetryTask(m_nRetryCount + 1);
    }
    // With "/x" a successful run reports that a reboot is required instead.
    if (m_bRebootExitCode && result == Code(ExitCode::Success))
        result = Code(ExitCode::RebootRequired);
    // A cancel overrides every other result, but only when the result is printed.
    if (m_bPrintResult && m_engine.IsCancel())
        result = Code(ExitCode::Cancelled);
    // The report reads the engine's lists, which the engine's end lets go of.
    WriteReport(result);
    // Finalize comes after the report and before the result line is printed and logged.
    m_engine.Finalize();
    if (m_bPrintResult) {
        if (result == Code(ExitCode::Cancelled))
            OutLine("done.");
        // The code is right-aligned in five columns before its message.
        OutLine(tw::Format("%5d   %s", result, ExitCodeMessage(result).c_str()));
    }
    g_log.Write(XmlLogInformation, tw::Format("twcmd.exe returned with error code %i: %s", result,
                                              ExitCodeMessage(result).c_str()));
    TRACE_RECORD("CCommandLine::Run", "Internal", tw::trace::kInfo, "", "ret=%d", result);
    // Releasing the mutex is the last step, so another run cannot start while this one still
    // finalises.
    m_pMutex.reset();
    return result;
}

bool CCommandLine::TakeReportSwitch(std::vector<char*>* arguments) {
    // The argument after the proxy-password switch is the password, whatever it looks like.
    const bool password = arguments->size() >= 2 && tw::EqualsNoCase((*arguments)[1], "/sppwd");
    bool given = false;
    for (size_t i = 1; i < arguments->size();) {
        // Index 0, the program path, is never looked at.
        if ((password && i == 2) || !MatchesSwitch((*arguments)[i], "REPORT")) {
            ++i;
            continue;
        }
        // The path is the argument without its first eight characters, trimmed.
        const std::string path = tw::Trim(std::string((*arguments)[i]).substr(8));
        // A second /REPORT, or one with no path, makes the whole command line a syntax error.
        if (given || path.empty())
            return false;
        given = true;
        m_sReportPath = path;
        // The index is not advanced after removing, because the next argument has moved into this
        // slot.
        arguments->erase(arguments->begin() + static_cast<std::ptrdiff_t>(i));
    }
    return true;
}

std::string CCommandLine::ReportPath() {
    // Without /REPORT only the scheduled and initial scans write a report, to the path in the
    // configuration; every other mode writes none.
    if (m_sReportPath.empty()) {
        // The scheduled tasks' runs take theirs from config.ini (resolved there).
        CTarnwellConfig* config = m_engine.GetConfig();
        const bool scheduled = m_eRunMode == ModeScheduledScan || m_eRunMode == ModeInitialScan;
        return scheduled && config ? config->GetCmdReportPath() : std::string();
    }
    // A path with neither root name nor root directory, such as "r.json", becomes the caller's
    // folder plus "/r.json"; "C:r.json" and "/tmp/r.json" are kept as given.
    std::string path = tw::port::Platform::Get().shell().ToNativePath(m_sReportPath);
    // Only a path with neither drive nor root is the caller's folder's ("C:r.json" is not).
    const std::filesystem::path native = tw::FsPath(path);
    if (!native.has_root_name() && !native.has_root_directory() && !m_sCallerDirectory.empty())
        path = m_sCallerDirectory + "/" + path;
    return path;
}

void CCommandLine::WriteReport(int result) {
    const std::string path = ReportPath();
    // No report path means no report and no log entry.
    if (path.empty())
        return;
    RunFacts facts;
    facts.start = ReportTime(m_startTime);
    facts.end = ReportTime(tw::port::Platform::Get().systemInfo().Now());
    facts.durationSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_startClock).count();
    facts.mode = ReportMode(m_eRunMode);
    facts.web = m_engine.IsInternetMode();
    facts.arguments = m_arguments;
    facts.exitCode = result;
    facts.exitText = ExitCodeMessage(result);
    std::string problem;
    try {
        // The scan findings are moved into the report, so they can be used only once; a failed
        // write or an exception is logged as an error and never ends the run.
        if (WriteRunReport(path, BuildRunReport(m_engine, facts, std::move(m_findings)), &problem))
            return;
    } catch (const std::exception& e) {
        problem = e.what();
    }
    g_log.Write(XmlLogError, "The run report '" + path + "' was not written: " + problem + ".");
}

void CCommandLine::Pause() {
    tw::port::Console& console = tw::port::Platform::Get().console();
    // In a console that is not interactive the pause is skipped, so scripted runs never wait for a
    // key.
    if (!console.IsInteractive())
        return;
    Out("\nPress any key to continue...\n");
    std::fflush(stdout);
    console.WaitForKey();
}

void CCommandLine::StopNotifier() {
    TRACE_FUNCTION("CCommandLine::StopNotifier");
    TRACE_INTERNAL(kVerbose, "Starting", "%s", kNotifierProcess);
    long error = 0;
    // When no process of that name can be opened the notifier is taken as not running and nothing
    // is changed.
    std::unique_ptr<tw::port::Process> notifier =
        tw::port::Platform::Get().processes().OpenByName(kNotifierProcess, &error);
    if (!notifier) {
        TRACE_INTERNAL(kVerbose, "The notifier does not run.", "error=%ld", error);
        return;
    }
    // The notifier watches this value and ends by itself when it turns 0.
    CCRegKey product(kProductKey, tw::win::kKeyAllAccess);
    product.Create();
    // The value is set to 0 only for the wait and set back to 1 afterwards, whether the notifier
    // ended or was terminated.
    product.SetDWORDValue("AutomaticUpdateCheckEnabled", 0);
    uint32_t exitCode = 0;
    // A nonzero result from the wait, such as a timeout after 30 seconds, terminates the notifier.
    if (long dw = notifier->Wait(kNotifierWaitMs, &exitCode); dw != 0) {
        TRACE_INTERNAL(kError, "WaitForSingleObject returned an error.", "dw=%ld", dw);
        notifier->Terminate(0);
    }
    product.SetDWORDValue("AutomaticUpdateCheckEnabled", 1);
}

std::string CCommandLine::GetSystemName() {
    // Gives the manufacturer, then " - " and the marketing name when there is one.
    std::string name = CWMI::GetComputerSystemManufacturer();
    std::string marketing = m_engine.GetMarketingName();
    if (!marketing.empty())
        name += " - " + marketing;
    return name;
}

void CCommandLine::ShowSystem(const std::string& systemName) {
    LineEnd();
    // Each line break in the name is followed by 14 blanks, so further lines start under the
    // value.
    std::string indent = "\n" + std::string(kSystemLabelWidth, ' ');
    std::string name = systemName;
    tw::ReplaceAll(name, "\n", indent);
    // Any value that is empty is left out, label included.
    if (!name.empty())
        OutLine("System:       " + name);
    std::string serial = CWMI::GetSerialNumber();
    if (!serial.empty())
        OutLine("Serial:       " + serial);
    std::string computer = CWMI::GetComputerSystemName();
    if (!computer.empty())
        OutLine("Computername: " + computer);
}

// Clears the install-failed flag first; callers that need an earlier failure to count must save it
// around this call.
ExitCode CCommandLine::ScanSystem() {
    m_bInstallFailed = false;
    LineEnd();
    OutLine("Collecting system information...");
    // Both checks end the scan before any package is read, each with its own exit code.
    if (!m_engine.OpenMainXMLFile())
        return ExitCode::CatalogOpenFailed;
    if (!m_engine.FindSystem_Win32BaseBoard())
        return ExitCode::SystemNotInCatalog;
    m_engine.GetAllPackages(false);
    m_engine.ScanSystem();
    // Findings are taken only on the first scan of a run and only when a report will be written;
    // the rescans of InstallByType keep the first ones.
    if (!m_findings.taken && !ReportPath().empty())
        m_findings = TakeScanFindings(m_engine, m_engine.IsInternetMode());
    // An unknown system is still a successful scan: it is only logged here and warned about in the
    // listing.
    if (COsDetect::GetShortName().empty()) {
        // Every package names the systems it is for: on one the product does not know, none
        // can match, and "0 found" alone would read as "up to date".
        g_log.Write(XmlLogWarning, UnknownSystemText());
    }
    return ExitCode::Success;
}

std::string CCommandLine::UnknownSystemText() {
    tw::port::OsVersionInfo os = tw::port::Platform::Get().systemInfo().OsVersion();
    return tw::Format(
        "The operating system (version %d.%d, build %d) is not known to Tarnwell; "
        "no package can match it.",
        os.major, os.minor, os.build);
}

void CCommandLine::ShowListOfPackages() {
    // Prints the count and label, then a full stop when empty, or a colon, a header, a 60-dash
    // rule and one row per package with its ID right-aligned in ten columns.
    auto section = [](const auto& packages, const char* label) {
        LineEnd();
        Out(std::to_string(packages.size()) + label);
        if (packages.empty()) {
            OutLine(".");
            return;
        }
        OutLine(":");
        OutLine("Package ID  Description");
        OutLine(std::string(60, '-'));
        for (const CPackageEx* package : packages) {
            OutLine(tw::Format("%10s  %s", package->GetID().c_str(),
                               CutDescription(package->GetDescription()).c_str()));
        }
    };
    section(m_engine.GetCompatibleDriverPackagesWithoutDependencies(), " Driver(s) found");
    // With CHECKSUBPACKAGES the application parent references are removed first, so the
    // application count below can differ from one taken without it.
    if (m_bCheckSubPackages)
        m_engine.RemoveParentRefsApplication();
    section(m_engine.GetCompatibleApplicationPackagesWithoutDependencies(),
            " Application(s) found");
    section(m_engine.GetCompatibleHotfixes(), " Windows update(s) found");
    LineEnd();
    if (COsDetect::GetShortName().empty())
        OutLine("WARNING: " + UnknownSystemText());
}

bool CCommandLine::VerifyPackageIDs() {
    // Every ID is checked and each problem printed; the result is false when any one failed.
    bool all = true;
    for (const std::string& id : m_packageIDs) {
        CPackageEx* driver = m_engine.FindCompatibleDriverPackage(id);
        CPackageEx* application = m_engine.FindCompatibleApplicationPackage(id);
        if (!driver && !application && !m_engine.FindHotfix(id)) {
            OutLine("ERROR: PACKAGE ID:'" + id + "' NOT FOUND");
            all = false;
            continue;
        }
        // A dependency is installed with the package it belongs to, never on its own: asked
        // for alone it would install nothing.
        CPackageEx* package = driver ? driver : application;
        // Only a driver or application is checked for a parent; an ID found only as a hotfix
        // passes.
        std::string parent = package ? m_engine.GetParentReference(package) : std::string();
        if (!parent.empty()) {
            // Only the first seven characters of the parent reference are shown.
            OutLine("ERROR: PACKAGE ID:'" + id + "' IS A DEPENDENCY OF PACKAGE '" +
                    parent.substr(0, 7) + "' AND IS INSTALLED WITH IT");
            all = false;
        }
    }
    return all;
}

bool CCommandLine::InstallByPackageIDs() {
    m_bInstallFailed = false;
    // With no IDs nothing is queued or installed and the result is success.
    if (m_packageIDs.empty())
        return true;
    // Queued in three rounds, hotfixes, then drivers, then applications, each in the order of the
    // given IDs.
    for (const std::string& id : m_packageIDs) {
        if (CHotfix* hotfix = m_engine.FindHotfix(id))
            m_engine.AddPackageToInstall(hotfix, false, true);
    }
    // A driver package is installed on every device it fits.
    for (const std::string& id : m_packageIDs) {
        for (CPackageDriver* driver : m_engine.GetCompatibleDriverPackages()) {
            if (driver->GetID() == id)
                m_engine.AddPackageToInstall(driver, true, true);
        }
    }
    for (const std::string& id : m_packageIDs) {
        if (CPackageApplication* application = m_engine.FindCompatibleApplicationPackage(id)) {
            m_engine.AddPackageToInstall(application, true, true);
        }
    }
    // Files are downloaded only in internet mode; otherwise Install works with what it already
    // has.
    if (m_engine.IsInternetMode())
        StartDownload();
    m_engine.Install();
    // Failures are known only through the engine's failure messages, which set the flag during
    // Install.
    return !m_bInstallFailed;
}

bool CCommandLine::InstallByType() {
    TRACE_FUNCTION("CCommandLine::InstallByType");
    TRACE_INTERNAL(kVerbose, "",
                   "m_bWindowsUpdate=%s, m_bDriver=%s, m_bApplication=%s, m_bCheckSubPackages=%s",
                   m_bWindowsUpdate ? "true" : "false", m_bDriver ? "true" : "false",
                   m_bApplication ? "true" : "false", m_bCheckSubPackages ? "true" : "false");
    m_bInstallFailed = false;
    // A restore point is set before any package is queued.
    m_engine.SetSystemRestorePoint();
    std::set<std::string> queuedDrivers, queuedHotfixes;
    int pass = 0;
    // Set when the update pass has just ended: the next round is pass 1 itself, the one that
    // queues the applications, and is not counted up once more.
    bool updatesDone = false;
    // Pass 0 installs Windows updates, pass 1 adds drivers and applications, and later passes add
    // only drivers newly found by a rescan.
    while (true) {
        if (updatesDone) {
            updatesDone = false;
        } else if (m_bWindowsUpdate && pass == 0) {
            // An update that is still offered after its installation would otherwise be
            // installed again and again: each update is queued once per run.
            std::vector<CHotfix*> fresh;
            for (CHotfix* hotfix : m_engine.GetCompatibleHotfixes()) {
                if (queuedHotfixes.insert(hotfix->GetID()).second)
                    fresh.push_back(hotfix);
            }
            if (fresh.empty()) {
                // With no update left to queue, the same round goes on as pass 1.
                pass = 1;
            } else {
                for (CHotfix* hotfix : fresh)
                    m_engine.AddPackageToInstall(hotfix, false, true);
            }
        } else {
            // Without the update pass this makes the first round pass 1; after each driver rescan
            // it moves on to the next pass.
            ++pass;
        }
        if (m_bDriver && pass > 0) {
            if (m_bCheckSubPackages)
                m_engine.RemoveParentRefsDriver();
            for (CPackageDriver* driver : m_engine.GetCompatibleDriverPackages()) {
                // The key joins package ID and device ID, so one driver package is queued once for
                // each device it fits.
                std::string key =
                    tw::Format("%s;%s", driver->GetID().c_str(), driver->GetPCIID().c_str());
                if (queuedDrivers.insert(key).second)
                    m_engine.AddPackageToInstall(driver, true, true);
            }
        }
        if (m_bApplication && pass == 1) {
            if (m_bCheckSubPackages)
                m_engine.RemoveParentRefsApplication();
            // A rescan adds to the engine's lists, so an application can be listed more than
            // once by now; it is installed once.
            std::set<std::string> queuedApplications;
            for (CPackageApplication* application : m_engine.GetCompatibleApplicationPackages()) {
                if (queuedApplications.insert(application->GetID()).second)
                    m_engine.AddPackageToInstall(application, true, true);
            }
        }
        // A round that queues nothing ends the loop.
        if (m_engine.GetInstallPackageCount() < 1)
            break;
        if (m_engine.IsInternetMode())
            StartDownload();
        m_engine.Install();
        if (m_engine.IsCancel())
            break;  // no further pass and no rescan: the run ends with 200
        // After the update pass, when drivers are not wanted or no update was installed, the next
        // round goes straight to pass 1 without a rescan.
        if (pass == 0 && (!m_bDriver || !m_bHotfixInstalled)) {
            // What this pass installed (or failed) is done with; it is not tried again.
            m_engine.ResetDownloadFiles();
            m_engine.ResetInstallationFiles();
            pass = 1;
            updatesDone = true;
            continue;
        }
        // Without drivers nothing can appear by a rescan, so a pass from 1 on is the last.
        if (!m_bDriver && pass > 0)
            break;
        OutLine("Checking for additional devices...");
        // The rescan starts with a clear failure flag; a failure of this pass must still count.
        bool failedSoFar = m_bInstallFailed;
        ScanSystem();
        m_bInstallFailed = m_bInstallFailed || failedSoFar;
        m_engine.ResetDownloadFiles();
        m_engine.ResetInstallationFiles();
        // The loop ends after the rescan that follows pass 5, so a run installs drivers in at most
        // five passes.
        if (pass > kMaxDriverPasses)
            break;
    }
    return !m_bInstallFailed;
}

bool CCommandLine::StartDownload() {
    // Nothing to download gives false without any output.
    if (m_engine.GetDownloadPackageCount() <= 0)
        return false;
    LineEnd();
    Out("Downloading files...");
    m_engine.StartDownload(true);
    // The flag is set by the Download_Finished message during StartDownload.
    return m_bDownloadFinished;
}

// The engine's results are the table's codes.
ExitCode CCommandLine::GetXMLDatabaseFromInternet() {
    TRACE_FUNCTION("CCommandLine::GetXMLDatabaseFromInternet");
    // The engine's result is used as the exit code unchanged.
    const auto r = static_cast<ExitCode>(m_engine.GetXMLFromInternet());
    if (r == ExitCode::NoWebService)
        OutLine(m_engine.GetLastFailureMessage());  // a line of its own, before the result
    TRACE_INTERNAL(kVerbose, "", "result=%d", Code(r));
    return r;
}

ExitCode CCommandLine::StartSelfUpdate() {
    OutLine("Starting download of new Tarnwell version.");
    CUpdate update;
    // The pointer lets CtrlHandler cancel this update; it is cleared before the update object goes
    // out of scope.
    m_pUpdate = &update;
    bool updated = update.Update(true);
    m_pUpdate = nullptr;
    return updated ? ExitCode::SelfUpdated : ExitCode::SelfUpdateFailed;
}

void CCommandLine::RebootSystem() {
    if (m_engine.IsRebootRequired()) {
        LineEnd();
        OutLine("Initializing reboot...");
        // The notice stays readable for three seconds before the reboot.
        tw::port::Platform::Get().systemInfo().Sleep(kRebootDelayMs);
        CSupport::Reboot();
    } else {
        OutLine("Reboot parameter set - no reboot required!");
    }
}

bool CCommandLine::CtrlHandler(int type) {
    // Values 0, 1, 2, 5 and 6 are the console control events handled here; any other value returns
    // false and changes nothing.
    const char* name = nullptr;
    switch (type) {
        case 0:
            name = "Ctrl-C event";
            break;
        case 1:
            name = "Ctrl-BREAK event";
            break;
        case 2:
            name = "Ctrl-CLOSE event";
            break;
        case 5:
            name = "Ctrl-LOGOFF event";
            break;
        case 6:
            name = "Ctrl-SHUTDOWN event";
            break;
        default:
            return false;
    }
    TRACE_RECORD("CtrlHandler", "Internal", tw::trace::kInfo, name, "%s", "");
    LineEnd();
    Out("Canceling action...");
    std::fflush(stdout);
    // Cancels the engine, its download and any self-update in progress; the engine's cancel state
    // then turns the run's result into the cancel code.
    m_engine.Cancel();
    m_engine.CancelDownload();
    if (CUpdate* update = m_pUpdate.load())
        update->CancelUpdate();
    return true;
}

bool CCommandLine::OnTarnwellMessage(eStatusMessage message,
                                     const std::vector<std::string>& parameters) {
    // After a cancel, messages are accepted but no longer shown.
    if (m_engine.IsCancel())
        return true;
    switch (message) {
        case CheckingInternetConnection:
        case CheckingInternetConnectionFinished:
        case StartingSystemIdentification:
        case Download_Init:
        case Download_Init_Size:
            break;
        case NewTWVersionAvailable:
            OutLine("\nInformation: A newer Tarnwell version is available at " +
                    m_engine.GetTarnwellInstantUrl());
            break;
        case SetSystemName:
            ShowSystem(Parameter(parameters, 0));
            LineEnd();
            OutLine("Loading main catalog. This may take some time, please wait...\n");
            break;
        case DownloadingXmlCatalogFinished:
            OutLine("Finished!");
            break;
        case Download_File_Init: {
            // The parameters are the file's index, its size and its name; with fewer than three
            // the line shows index 0 and no name.
            int index = 0;
            std::string name;
            m_nCurrentFileSize = 0;
            if (parameters.size() >= 3) {
                index = std::atoi(parameters[0].c_str());
                m_nCurrentFileSize = std::atoll(parameters[1].c_str());
                name = parameters[2];
            }
            int count = m_engine.GetDownloadPackageCount();
            // With no download list an index of 1 is shown as "1 of 1".
            if (count == 0 && index == 1)
                count = 1;
            LineEnd();
            OutLine(tw::Format("Downloading file %d of %d (%s)", index, count, name.c_str()));
            break;
        }
        case Download_File_Progress: {
            // The third parameter is the number of bytes so far, used only when at least five
            // parameters arrived.
            long long bytes = parameters.size() >= 5 ? std::atoll(parameters[2].c_str()) : 0;
            double value = static_cast<double>(bytes) / 1024.0;
            // Above 1024 kB the amount is shown in MB: 3,145,728 bytes are 3072 kB and shown as
            // 3.00 MB; the "\r" redraws the same console line.
            std::string text = value > 1024.0 ? tw::Format("\r%10.2f MB", value / 1024.0)
                                              : tw::Format("\r%10.2f kB", value);
            if (m_nCurrentFileSize != 0) {
                // With a known size of 6,291,456 bytes, 3,145,728 bytes give 50 percent; larger
                // counts are shown as 100.
                long long percent = bytes * 100 / m_nCurrentFileSize;
                if (percent > 100)
                    percent = 100;
                text += tw::Format(" ( %lld %% )   ", percent);
            }
            Out(text);
            std::fflush(stdout);
            break;
        }
        case Download_Finished: {
            LineEnd();
            // "finished" only when every file arrived; otherwise say which did not.
            std::string failed;
            int count = 0;
            for (const auto& record : m_engine.GetDownloadPackages()) {
                // A status other than 1 counts as failed, and those files are listed by name,
                // separated by commas.
                if (record->DownloadStatus != 1) {
                    failed += std::string(count++ ? ", " : "") + record->PackageFileName;
                }
            }
            if (count == 0)
                OutLine("Download finished.");
            else
                OutLine(
                    tw::Format("Download ended: %d of %d file(s) could not be downloaded "
                               "or failed their check (%s).",
                               count, m_engine.GetDownloadPackageCount(), failed.c_str()));
            m_bDownloadFinished = true;
            break;
        }
        case Dependencies_PrePackageFound:
        case Dependencies_PostPackageFound: {
            // The kind of dependency shown follows the package type; an ID that is not found
            // prints a shorter line.
            if (CPackageEx* package = m_engine.FindPackage(Parameter(parameters, 0))) {
                const char* kind = package->GetPackageType() == PackageDriver
                                       ? "Installing driver dependency"
                                   : package->GetPackageType() == PackageApplication
                                       ? "Installing application dependency"
                                       : "Installing package dependency";
                OutLine(std::string("\t") + kind + " (Package ID: " + package->GetID());
                Out("\t" + CutDescription(package->GetDescription()) + ")...");
            } else {
                Out("Installing package dependency....");
            }
            std::fflush(stdout);
            break;
        }
        case Dependencies_Finished:
        case SoftwareInstallationFinished:
        case DriverInstallationFinished:
            OutLine("Success.");
            break;
        case Dependencies_Failed:
            // A failed dependency marks the whole run as failed, like a failed installation.
            m_bInstallFailed = true;
            OutLine("Failed.");
            break;
        case PreparingExtractionFailed:
            m_bInstallFailed = true;
            break;
        case SoftwareInstallationInit:
        case DriverInstallationInit:
        case HotfixInstallationInit: {
            const char* what = message == SoftwareInstallationInit ? "Installing application "
                               : message == DriverInstallationInit ? "Installing driver "
                                                                   : "Installing windows update ";
            // The parameters are the package ID, its index and the number of packages, as shown in
            // "Installing driver 2 of 5".
            std::string id = Parameter(parameters, 0);
            CPackageEx* package = m_engine.FindMessagePackage(id);
            Out(what + Parameter(parameters, 1) + " of " + Parameter(parameters, 2) +
                " (Package ID: " + id + ", " +
                (package ? CutDescription(package->GetDescription()) : std::string()) + ")...");
            std::fflush(stdout);
            break;
        }
        case SoftwareInstallationFailed:
        case DriverInstallationFailed:
        case HotfixInstallationFailed:
            m_bInstallFailed = true;
            OutLine("Failed.");
            break;
        case HotfixInstallationFinished:
            // InstallByType reads this flag to decide whether drivers need a rescan after the
            // update pass.
            m_bHotfixInstalled = true;
            OutLine("Success.");
            break;
        case Update_Installation_Finished:
            // The only message answered with false; every other one, handled or not, gets true.
            return false;
        default:
            TRACE_RECORD("CCommandLine::OnTarnwellMessage", "Internal", kVerbose, "",
                         "OnTarnwellMessage not handled: %d", static_cast<int>(message));
            break;
    }
    return true;
}
