// Flashing a BIOS update: the package's batch file runs the maker's flash tool, whose exit code
// decides; a failure is explained by the tool's own error texts.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "install/InstallRun.h"
#include "install/data/BiosShutdownBoards.h"
#include "install/data/RomtideBatch.h"
#include "platform/CommandLineText.h"
#include "platform/Platform.h"
#include "public/BIOSUpdate.h"
#include "public/MD5.h"
#include "public/WMI.h"
#include "public/XmlLog.h"
#include "web/WebSession.h"

namespace fs = std::filesystem;

namespace {

// Exit code with which the flash tool has flashed but also warned; InstallBIOS counts it as
// success and logs a warning.
constexpr uint32_t kFlashWarning = 1;

// Runs the flash tool's error-text command and finds the text of `iErrorLevel`; true when the
// tool ran (the message may be empty).
bool GetRomtideErrorMessage(const std::string& sRomtidePath, int iErrorLevel,
                            std::string* message) {
    TRACE_FUNCTION_ARGS("CBIOSUpdate::GetRomtideErrorMessage", "sRomtidePath: %s, iErrorLevel: %d",
                        sRomtidePath.c_str(), iErrorLevel);
    message->clear();
    std::string output;
    uint32_t exitCode = 0;
    // The tool's own exit code is not looked at; only a failure to run it at all gives false.
    if (tw::port::Platform::Get().processes().RunCaptured(sRomtidePath, &output, &exitCode) != 0)
        return false;
    // Blank lines are collapsed and doubled carriage returns reduced before the output is split at
    // line feeds.
    tw::ReplaceAll(output, "\r\n\r\n", "\r\n");
    tw::ReplaceAll(output, "\r\r\n", "\r\n");
    TRACE_INTERNAL(tw::trace::kVerbose, "", "sOutput: %s", output.c_str());
    bool matched = false;
    size_t start = 0;
    // The output is a list of entries, each starting with a line 'number<tab>text' and possibly
    // continued on lines without a tab. For level 12 and the lines '12<tab>Flash failed', '  retry
    // later', '13<tab>Other', the first line matches and the second is trimmed and appended as it
    // stands. The third ends the search, giving 'Flash failedretry later' once carriage returns
    // are removed.
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        start = end + 1;
        // Leading blanks, tabs and carriage returns go; a line made only of these becomes empty
        // and, when matched, adds nothing.
        line.erase(0, line.find_first_not_of(" \t\r"));
        size_t tab = line.find('\t');
        if (tab != std::string::npos) {
            if (matched)
                break;  // the next entry ends the message
            const std::string number = line.substr(0, tab);
            // Only all-digit numbers of at most nine digits are converted, so std::stoi can
            // neither throw on text nor overflow an int.
            matched = !number.empty() &&
                      number.find_first_not_of("0123456789") == std::string::npos &&
                      number.size() < 10 && std::stoi(number) == iErrorLevel;
            if (matched)
                *message = line.substr(tab + 1);
        } else if (matched) {
            *message += line;
        }
    }
    message->erase(std::remove(message->begin(), message->end(), '\r'), message->end());
    return true;
}

}  // namespace

// Runs the package's flash batch from its extracted folder and waits for it without a time limit.
// Its exit code then sets the run's reboot settings, the log entries, the session report and the
// install event.
bool CInstallRun::InstallBIOS(CBIOSPackage* pPackage) {
    TRACE_FUNCTION("CTarnwell::InstallBIOS");
    if (!pPackage)
        return false;
    const std::string id = pPackage->GetID();
    if (!IsPrepared(pPackage)) {
        Send(SoftwareInstallationFailed);
        TRACE_LEAVE("%s", "false");
        return false;
    }
    const fs::path folder = tw::FsPath(GetExtractionPath()) / id;
    std::error_code ec;
    fs::path batch;
    // The first name that exists wins, so RomTid2.bat is preferred over RomTide2.bat.
    for (const char* name : {"RomTid2.bat", "RomTide2.bat"}) {
        if (batch.empty() && fs::is_regular_file(folder / name, ec))
            batch = folder / name;
    }
    // A package with the known older batch gets the engine's own in its place.
    std::string digest;
    // The older batch is recognised by its size before its MD5 is computed; the replacement is
    // only used when the stream reports no error after writing it.
    if (batch.empty() && fs::is_regular_file(folder / "RomTide.bat", ec) &&
        fs::file_size(folder / "RomTide.bat", ec) == tw::bios::kOldBatchSize &&
        MD5::CalculateFromFile(tw::PathText(folder / "RomTide.bat"), digest) &&
        digest == tw::bios::kOldBatchMd5) {
        std::ofstream out(folder / "RomTide2.bat", std::ios::binary | std::ios::trunc);
        out << tw::bios::kRomtideBatch;
        if (out.good())
            batch = folder / "RomTide2.bat";
    }
    if (batch.empty()) {
        NoteProblem("no flash batch file found");
        g_log.Write(XmlLogError, "BIOS Update was not successful. \nNo flash batch file found.");
        tw::web::ReportSessionStatus(id, "if", 1);
        Send(SoftwareInstallationFailed);
        TRACE_LEAVE("%s", "false");
        return false;
    }
    g_log.Write(XmlLogInformation, "Starting BIOS update.");
    tw::port::Platform& platform = tw::port::Platform::Get();
    platform.shell().SetCurrentDirectory(tw::PathText(folder));
    long error = 0;
    uint32_t exitCode = 0;
    bool ran = false;
    const std::string command = tw::port::QuoteArgument(tw::PathText(batch)) + " EMBEDDED /NRB";
    if (auto process = platform.processes().Start(command, false, &error)) {
        ran = process->Wait(tw::port::Process::kInfinite, &exitCode) == 0;
    }
    // 1 is the flash tool's "finished but reported a warning": the BIOS is flashed.
    const bool warning = ran && exitCode == kFlashWarning;
    // Exit codes 0, 400 and the warning code count as flashed; any other code, or a process that
    // could not be started or waited for, counts as failure.
    const bool success = ran && (exitCode == 0 || exitCode == 400 || warning);
    if (ran)
        NoteExitCode(exitCode);
    if (success) {
        m_run.SetRebootRequired(true);
        NoteReboot();
        m_run.SetForceReboot(true);
        // Every listed board is checked without stopping. A product match with a BIOS release date
        // before the threshold switches the reboot to a shutdown, and nothing here clears it
        // again.
        for (const char* board : tw::bios::kShutdownBoards) {
            if (CWMI::GetBaseBoardProduct() == board &&
                CWMI::GetBIOSReleaseDate() < tw::bios::kShutdownBoardsBiosDate) {
                m_run.SetShutdownInsteadOfReboot(true);
            }
        }
        if (warning) {
            g_log.Write(XmlLogWarning, "Romtide finished but reported a warning. (Error code: 1)");
        }
        g_log.Write(XmlLogInformation, "BIOS Update installation was successful.");
        BIOSUpdate()->Consume();
    } else {
        std::string text;
        const std::string tool = tw::port::QuoteArgument(tw::PathText(folder / "RomTide.exe"));
        // The error texts come from the tool in the package folder run with /e; an empty text
        // falls back to the message with the bare code.
        bool explained = GetRomtideErrorMessage(tool + " /e", static_cast<int>(exitCode), &text) &&
                         !text.empty();
        std::string message = explained
                                  ? tw::Format("Romtide returned an error: %s (Error code: %d)",
                                               text.c_str(), static_cast<int>(exitCode))
                                  : tw::Format("Romtide returned an error. Error code: %d.",
                                               static_cast<int>(exitCode));
        g_log.Write(XmlLogError, "BIOS Update was not successful. \n" + message);
        Send(BiosUpdateFailed, {message, static_cast<int>(exitCode)});
        NoteProblem(message);
    }
    tw::web::ReportSessionStatus(id, "if", exitCode);
    Send(success ? SoftwareInstallationFinished : SoftwareInstallationFailed);
    TRACE_LEAVE("%s", success ? "true" : "false");
    return success;
}
