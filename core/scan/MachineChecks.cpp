// The questions about the machine: operating system, maker, notebook, power, BitLocker.
#include "scan/MachineChecks.h"

#include "StringUtil.h"
#include "Trace.h"
#include "public/OsDetect.h"
#include "public/WMI.h"
#include "public/XmlLog.h"
#include "scan/BitLockerSync.h"
#include "scan/Hardware.h"

namespace {

// Names are compared whole after lower-casing, with no trimming: "Veyra Systems" matches, "Veyra
// Systems Inc." does not.
constexpr const char* kMakerNames[] = {"veyra", "veyra kolm", "veyra systems"};

bool IsMaker(const std::string& manufacturer) {
    std::string lower = tw::ToLower(manufacturer);
    for (const char* name : kMakerNames) {
        if (lower == name)
            return true;
    }
    return false;
}

}  // namespace

namespace tw::machine {

bool IsSupportedOSVersion() {
    TRACE_FUNCTION("CTarnwell::IsSupportedOSVersion");
    std::string text = "OS: " + COsDetect::GetVersion() + " " + COsDetect::GetOSBit() + "-Bit";
    if (!COsDetect::GetServicePackNumber().empty())
        text += " SP" + COsDetect::GetServicePackNumber();
    g_log.Write(XmlLogInformation, text);
    uint32_t major = COsDetect::GetMajorVersion(), minor = COsDetect::GetMinorVersion();
    // Version 5.0 is refused, 5.1 and later minors are accepted, and any major version above 5
    // passes.
    bool supported = major > 5 || (major == 5 && minor > 0);
    if (!supported)
        g_log.Write(XmlLogError, "Unsupported operating system.");
    TRACE_LEAVE("IsSupportedOSVersion: %s", supported ? "true" : "false");
    return supported;
}

bool IsNotebook() {
    TRACE_FUNCTION("CTarnwell::IsNotebook");
    CHardware hardware;
    bool notebook = hardware.IsNotebook();
    TRACE_LEAVE("IsNotebook: %s", notebook ? "true" : "false");
    return notebook;
}

eACStatus CheckNotebookCondition() {
    TRACE_FUNCTION("CTarnwell::CheckNotebookCondition");
    CHardware hardware;
    // Fills hardware with the current power status; the three getters below report what this call
    // read.
    hardware.SystemPowerStatusGet();
    // JudgeNotebookCondition turns AC state, battery state and charge percent into a status code,
    // which is cast to eACStatus.
    int result = JudgeNotebookCondition(hardware.GetAcStatus(), hardware.GetBatteryState(),
                                        hardware.GetBatteryLifePercent());
    TRACE_LEAVE("%d", result);
    return static_cast<eACStatus>(result);
}

bool IsSupportedBaseBoard() {
    TRACE_FUNCTION("CTarnwell::IsSupportedBaseBoard");
    const std::string& manufacturer = CWMI::GetBaseBoardManufacturer();
    g_log.Write(XmlLogInformation, "BaseBoardManufacturer: " + manufacturer);
    TRACE_INTERNAL(tw::trace::kVerbose, "", "sBaseBoardManufacturer=%s", manufacturer.c_str());
    bool supported = IsMaker(manufacturer);
    TRACE_LEAVE("IsSupportedBaseBoard: %s", supported ? "true" : "false");
    return supported;
}

bool IsSupportedComputerSystem() {
    TRACE_FUNCTION("CTarnwell::IsSupportedComputerSystem");
    // Uses the same maker names as the board check, but this manufacturer is not logged.
    bool supported = IsMaker(CWMI::GetComputerSystemManufacturer());
    TRACE_LEAVE("IsSupportedComputerSystem: %s", supported ? "true" : "false");
    return supported;
}

bool IsBitLockerActive() {
    TRACE_FUNCTION("CTarnwell::IsBitLockerActive");
    int n = CCBitLockerSync::ProtectedDrivesCountGet();
    TRACE_LEAVE("Number of protected drives: %d, ret=%s", n, n > 0 ? "true" : "false");
    // A count of zero or below reads as not active.
    return n > 0;
}

}  // namespace tw::machine
