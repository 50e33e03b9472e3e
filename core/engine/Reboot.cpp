// The reboot operations of CSupport.
#include "Trace.h"
#include "platform/Platform.h"
#include "public/Support.h"

namespace {
constexpr uint32_t kShutdownReason = 0x80010001;  // planned, hardware, maintenance
constexpr long kErrorNotReady = 21;
constexpr long kErrorShutdownInProgress = 1115;
// Passed as NewState to SetProcessPrivilege, which ignores it on this platform.
constexpr uint32_t kPrivilegeEnabled = 2;
constexpr uint32_t kPrivilegeRemoved = 4;
// Each retry waits 100 ms after a not-ready answer.
constexpr int kNotReadyRetries = 50;  // 5 seconds at most
constexpr const char* kShutdownPrivilege = "SeShutdownPrivilege";
}  // namespace

bool CSupport::SetProcessPrivilege(const std::string& PrivName, uint32_t NewState) {
    TRACE_FUNCTION_ARGS("CSupport::SetProcessPrivilege", "PrivName='%s', NewState=%d",
                        PrivName.c_str(), static_cast<int>(NewState));
    // This platform's processes carry no token privileges to adjust: the request always holds.
    TRACE_LEAVE("ret='%s'", "true");
    return true;
}

// Asks the platform power service to schedule a shutdown, or a reboot when bReboot is set, after
// nTimeout with the message shown. A not-ready answer is retried up to 50 times. A shutdown
// already in progress counts as success, and any other nonzero code returns false.
bool CSupport::InitiateReboot(const std::string& sMessage, int nTimeout, bool bReboot) {
    TRACE_FUNCTION_ARGS("CSupport::InitiateReboot", "msg=%s, timeout=%d", sMessage.c_str(),
                        nTimeout);
    SetProcessPrivilege(kShutdownPrivilege, kPrivilegeEnabled);
    tw::port::Power& power = tw::port::Platform::Get().power();
    long rc = power.ScheduleShutdown(sMessage, nTimeout, bReboot, kShutdownReason);
    for (int i = 0; rc == kErrorNotReady && i < kNotReadyRetries; ++i) {
        TRACE_INTERNAL(tw::trace::kInfo, "InitiateSystemShutdown reported ERROR_NOT_READY", "%s",
                       "");
        tw::port::Platform::Get().systemInfo().Sleep(100);
        rc = power.ScheduleShutdown(sMessage, nTimeout, bReboot, kShutdownReason);
    }
    if (rc != 0) {
        TRACE_INTERNAL(tw::trace::kError, "InitiateSystemShutdown failed", "err=%d",
                       static_cast<int>(rc));
        // An already-running shutdown is traced as an error but still reported as true.
        if (rc != kErrorShutdownInProgress) {
            TRACE_LEAVE("ret='%s'", "false");
            return false;
        }
    }
    SetProcessPrivilege(kShutdownPrivilege, kPrivilegeRemoved);
    TRACE_LEAVE("ret='%s'", "true");
    return true;
}

// Restarts at once without retrying; true only when RestartNow returns 0.
bool CSupport::Reboot() {
    TRACE_FUNCTION("CSupport::Reboot");
    SetProcessPrivilege(kShutdownPrivilege, kPrivilegeEnabled);
    bool accepted = tw::port::Platform::Get().power().RestartNow() == 0;
    SetProcessPrivilege(kShutdownPrivilege, kPrivilegeRemoved);
    return accepted;
}
