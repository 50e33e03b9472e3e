/*
 * Runs a setup program and waits for it to end. It first changes the current folder to the
 * program's folder when the program's path has one. Then it starts the command line and waits,
 * with an optional limit, ending the program if the limit passes. After a successful wait it hands
 * back the exit code and pauses for the settle time.
 */
#include "install/Installation.h"

#include "StringUtil.h"
#include "Trace.h"
#include "platform/CommandLineText.h"
#include "platform/Platform.h"
#include "public/XmlLog.h"

bool CInstallation::InstallAndWait(const std::string& sProgram, const std::string& sParameters,
                                   int settleSeconds, uint32_t* pExitCode, int timeoutSeconds) {
    TRACE_FUNCTION_ARGS("CInstallation::InstallAndWait", "sProgram='%s', sParameters='%s'",
                        sProgram.c_str(), sParameters.c_str());
    tw::port::Platform& platform = tw::port::Platform::Get();
    // The setup runs from its own folder, as setup programs expect; a program of the system
    // (msiexec.exe, wusa.exe) leaves the current folder as it is.
    std::string program, rest;
    // SplitProgram separates the program from any arguments inside sProgram, so only the program's
    // own folder is used.
    tw::port::SplitProgram(sProgram, &program, &rest);
    size_t slash = program.find_last_of("\\/");
    if (slash != std::string::npos)
        platform.shell().SetCurrentDirectory(
            platform.shell().ToNativePath(program.substr(0, slash)));

    long error = 0;
    auto process = platform.processes().Start(sProgram + " " + sParameters, false, &error);
    if (!process) {
        TRACE_INTERNAL(tw::trace::kError, "Could not start execution", "LastErr=%d",
                       static_cast<int>(error));
        TRACE_LEAVE("ret=%s", "false");
        return false;
    }
    uint32_t exitCode = 0;
    // A limit of zero or less waits without end; for example, 600 seconds becomes 600000 ms.
    const uint32_t limitMs = timeoutSeconds > 0 ? static_cast<uint32_t>(timeoutSeconds) * 1000u
                                                : tw::port::Process::kInfinite;
    long rc = process->Wait(limitMs, &exitCode);
    if (rc == tw::port::Process::kWaitTimeout) {
        // A setup that never ends must not hold the run (or a scheduled scan) forever.
        process->Terminate(1);
        g_log.Write(XmlLogError, tw::Format("The setup program '%s' did not end within %d "
                                            "seconds and was ended.",
                                            sProgram.c_str(), timeoutSeconds));
        TRACE_LEAVE("ret=%s", "false");
        return false;
    }
    // A failing wait returns false and gives no exit code. A nonzero exit code from the program
    // itself is not judged here; it is returned to the caller.
    if (rc != 0) {
        TRACE_INTERNAL(tw::trace::kError, "Error through execution", "ExitCode=%d",
                       static_cast<int>(rc));
        TRACE_LEAVE("ret=%s", "false");
        return false;
    }
    TRACE_INTERNAL(tw::trace::kInfo, "Process ended", "ExitCode=%u", exitCode);
    if (pExitCode)
        *pExitCode = exitCode;
    process.reset();
    if (settleSeconds > 0)
        platform.systemInfo().Sleep(static_cast<uint32_t>(settleSeconds) * 1000u);
    TRACE_LEAVE("ret=%s", "true");
    return true;
}
