/*
 * Drives a separate helper program through a named pipe. The single instance starts the helper
 * once with its serve argument and keeps the process; each request is then one command line
 * answered by a short text reply. A call retries only while the pipe does not exist yet, 300 times
 * at 100 ms (about 30 seconds), and stops early when the started helper has ended. Configure must
 * come before the first start, since the helper's path is read from the configuration. Exit asks
 * the helper to stop and waits up to 5 seconds for it.
 */
#include "install/TarnwellCore64.h"

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "install/HelperPipe.h"
#include "install/Installation.h"
#include "platform/CommandLineText.h"
#include "platform/Platform.h"
#include "public/TarnwellConfig.h"

namespace {
constexpr int kPipeTries = 300;
constexpr uint32_t kRetryDelayMs = 100;
// Set on every Instance call and never cleared, so WasUsed stays true once any code has asked for
// the helper.
std::atomic<bool> g_used{false};

}  // namespace

TarnwellCore64& TarnwellCore64::Instance() {
    static TarnwellCore64 instance;
    g_used = true;
    return instance;
}

bool TarnwellCore64::WasUsed() {
    return g_used;
}

const CTarnwellConfig* TarnwellCore64::s_pConfig = nullptr;

void TarnwellCore64::Configure(const CTarnwellConfig* config) {
    s_pConfig = config;
}

TarnwellCore64::~TarnwellCore64() {
    TRACE_FUNCTION("TarnwellCore64::~TarnwellCore64");
}

bool TarnwellCore64::StartTarnwellCore64Process() {
    TRACE_FUNCTION_ARGS("TarnwellCore64::StartTarnwellCore64Process",
                        "forceStart: %d, m_bTarnwellCore64Started: %d", 0,
                        m_bTarnwellCore64Started ? 1 : 0);
    // Once set, the flag is not cleared when the helper ends, so later calls rely on the pipe loop
    // noticing the ended process.
    if (m_bTarnwellCore64Started)
        return true;
    const CTarnwellConfig* config = s_pConfig;
    std::string helper = config ? config->GetHelper64Path() : std::string();
    long error = 0;
    // Quoted: a program folder with blanks must not let another program start in its place.
    m_process = tw::port::Platform::Get().processes().Start(
        tw::port::QuoteArgument(helper) + " " + tw::helper::kServeArgument, true, &error);
    if (!m_process) {
        TRACE_INTERNAL(tw::trace::kError, "CreateProcess failed!", "lastError: %d",
                       static_cast<int>(error));
        return false;
    }
    m_bTarnwellCore64Started = true;
    // Gives the helper a 100 ms head start before the first pipe call; the loop below still covers
    // a slower helper.
    tw::port::Platform::Get().systemInfo().Sleep(kRetryDelayMs);
    return true;
}

bool TarnwellCore64::CallTarnwellCore64NamedPipe(const std::string& commandLine,
                                                 std::string* reply) {
    TRACE_FUNCTION_ARGS("TarnwellCore64::CallTarnwellCore64NamedPipe", "commandLine=%s",
                        commandLine.c_str());
    StartTarnwellCore64Process();
    tw::port::Platform& platform = tw::port::Platform::Get();
    bool received = false;
    int tries = 0;
    while (tries < kPipeTries) {
        ++tries;
        std::string answer;
        long rc = platform.pipes().Call(tw::helper::kPipeName, commandLine, &answer,
                                        tw::helper::kMessageBytes);
        if (rc == 0) {
            *reply = answer;
            received = true;
            TRACE_INTERNAL(tw::trace::kVerbose, "", "output=%s", answer.c_str());
            break;
        }
        // Any error other than a missing pipe ends the attempts at once, without a reply.
        if (rc != tw::win::kErrorFileNotFound) {
            TRACE_INTERNAL(tw::trace::kError, "Error calling named pipe!", "GetLastError=%d",
                           static_cast<int>(rc));
            break;
        }
        // A helper we started that has already ended will never answer.
        uint32_t exitCode = 0;
        if (m_process && m_process->Wait(0, &exitCode) == 0) {
            TRACE_INTERNAL(tw::trace::kError, "The helper has ended", "ExitCode=%u", exitCode);
            break;
        }
        platform.systemInfo().Sleep(kRetryDelayMs);
    }
    TRACE_INTERNAL(tw::trace::kVerbose, "", "tries=%d", tries);
    return received;
}

std::string TarnwellCore64::GetDeviceClassNameFromGuid(const std::string& guid) {
    TRACE_FUNCTION("TarnwellCore64::GetDeviceClassNameFromGuid");
    std::string reply;
    // A reply starting with '1' carries the name from its third character on, so "1 Display" gives
    // "Display"; any other reply, or none, returns the GUID text unchanged.
    if (CallTarnwellCore64NamedPipe("/gdcn \"" + guid + "\"", &reply) && !reply.empty() &&
        reply[0] == '1') {
        return reply.size() > 2 ? reply.substr(2) : std::string();
    }
    TRACE_INTERNAL(tw::trace::kVerbose, "", "ret=%s", reply.c_str());
    return guid;
}

bool TarnwellCore64::InstallInf(const std::string& infPath, const std::string& hardwareId,
                                bool* rebootRequired) {
    TRACE_FUNCTION("TarnwellCore64::InstallInf");
    *rebootRequired = false;
    const CTarnwellConfig* config = s_pConfig;
    std::string infinst = config ? config->GetInfInstaller32Path() : std::string();
    std::error_code ec;
    // When a configured installer file is present, the helper is not used at all. The result then
    // says only whether that program was started and its end observed, and no restart is ever
    // reported on this route.
    if (!infinst.empty() && std::filesystem::is_regular_file(tw::FsPath(infinst), ec)) {
        return CInstallation::InstallAndWait(infinst,
                                             " update \"" + infPath + "\" \"" + hardwareId + "\"",
                                             config->GetSetupSettleSeconds());
    }
    std::string reply;
    if (!CallTarnwellCore64NamedPipe("/ii \"" + infPath + "\" \"" + hardwareId + "\"", &reply))
        return false;
    // A reply of "1" means installed, and "2" means installed but needing a restart; any other
    // reply is a failure.
    if (reply == "1")
        return true;
    if (tw::EqualsNoCase(reply, "2")) {
        *rebootRequired = true;
        return true;
    }
    return false;
}

void TarnwellCore64::Exit() {
    TRACE_FUNCTION("TarnwellCore64::Exit");
    if (!m_bTarnwellCore64Started)
        return;  // nothing runs that could be stopped
    std::string reply;
    // The started flag and process are reset only when the helper answered; otherwise a later call
    // may try again.
    if (CallTarnwellCore64NamedPipe("/exit", &reply)) {
        m_bTarnwellCore64Started = false;
        if (m_process) {
            uint32_t exitCode = 0;
            m_process->Wait(5000, &exitCode);
            m_process.reset();
        }
    }
}
