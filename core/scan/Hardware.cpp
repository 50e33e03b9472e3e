/*
 * Tells whether the machine is a notebook from the chassis types of its WMI enclosure, reads the
 * system power status, and judges from that status whether a notebook may go ahead with an
 * installation. IsNotebook fills the chassis set through ChassisTypeGet only while the set is
 * empty. SystemPowerStatusGet stores the raw platform status and maps it to the AC and battery
 * enums that JudgeNotebookCondition takes.
 */
#include "scan/Hardware.h"

#include "Trace.h"
#include "platform/Platform.h"
#include "scan/WMIAccess.h"

namespace {

// A machine counts as a notebook when its enclosures report any one of these four types.
constexpr uint32_t kNotebookChassisTypes[] = {8, 9, 10,
                                              14};  // portable, laptop, notebook, sub-notebook
constexpr int kMinBatteryPercent = 33;
constexpr int kUnknownPercent = 100;  // above this the charge is unknown (255)

// Turns the raw battery flag into trace text only; each charging value is its plain value plus 8.
const char* BatteryFlagText(int flag) {
    switch (flag) {
        case 1:
            return "High (More than 66 percent)";
        case 0:
            return "Between 66 and 33 percent)";
        case 2:
            return "Low (Less than 33 percent)";
        case 4:
            return "Critical (Less than 5 percent)";
        case 9:
            return "Charging, High (More than 66 percent)";
        case 8:
            return "Charging, Between 66 and 33 percent)";
        case 10:
            return "Charging, Low (Less than 33 percent)";
        case 12:
            return "Charging, Critical (Less than 5 percent)";
        case 128:
            return "No system battery";
        default:
            return "<unknown>";
    }
}

const char* AcLineText(int status) {
    return status == 0 ? "Offline" : status == 1 ? "Online" : "<unknown>";
}

}  // namespace

bool CHardware::IsNotebook() {
    TRACE_FUNCTION("CHardware::IsNotebook");
    // When the query finds nothing, the set stays empty, so the next call queries again.
    if (m_setChassisType.empty())
        ChassisTypeGet();
    bool notebook = false;
    for (uint32_t type : kNotebookChassisTypes)
        notebook = notebook || m_setChassisType.count(type) > 0;
    TRACE_LEAVE("ret=%s", notebook ? "true" : "false");
    return notebook;
}

void CHardware::ChassisTypeGet() {
    TRACE_FUNCTION("CHardware::ChassisTypeGet");
    CCWMIAccess wmi;
    // A negative result means failure, and the trace prints it masked to 32 bits.
    long rc = wmi.ConnectToNamespace("\\\\.\\root\\cimv2");
    if (rc < 0) {
        TRACE_INTERNAL(tw::trace::kWarning, "ConnectToNamespace failed", "hr=0x%lX, '%s'",
                       static_cast<unsigned long>(rc) & 0xFFFFFFFFul,
                       CCWMIAccess::StatusText(rc).c_str());
    } else if ((rc = wmi.GetClassInstances("Win32_SystemEnclosure")) < 0) {
        TRACE_INTERNAL(tw::trace::kWarning, "GetClassInstances failed", "hr=0x%lX, '%s'",
                       static_cast<unsigned long>(rc) & 0xFFFFFFFFul,
                       CCWMIAccess::StatusText(rc).c_str());
    } else {
        // Types are gathered from every enclosure instance into one set. A failed property read
        // stops the loop but keeps the types already gathered.
        do {
            tw::port::WmiValue types;
            rc = wmi.GetProperty("ChassisTypes", &types);
            if (rc < 0) {
                TRACE_INTERNAL(tw::trace::kWarning, "oWmi.GetProperty(_T(\"ChassisTypes\")) failed",
                               "hr=0x%lX, '%s'", static_cast<unsigned long>(rc) & 0xFFFFFFFFul,
                               CCWMIAccess::StatusText(rc).c_str());
                break;
            }
            for (const tw::port::WmiValue& item : types.items) {
                uint32_t type = 0;
                // Items that do not convert to a 32-bit number are skipped.
                if (item.ToUInt32(&type))
                    m_setChassisType.insert(type);
            }
        } while (wmi.GetNextWMIInstanceInEnumerator() >= 0);
    }
    TRACE_LEAVE("m_setChassisType.size()=%d", static_cast<int>(m_setChassisType.size()));
}

bool CHardware::SystemPowerStatusGet() {
    TRACE_FUNCTION("CHardware::SystemPowerStatusGet");
    // Both states are reset first, so any value not recognised below leaves them Unknown.
    m_nACStatus = AcUnknown;
    m_nBatteryState = BatteryUnknown;
    m_powerStatus = tw::port::Platform::Get().systemInfo().Power();
    const tw::port::PowerStatus& p = m_powerStatus;
    TRACE_INTERNAL(tw::trace::kVerbose, "System Power Status",
                   "\nACLineStatus.......= %s (%d)\nBatteryFlag........= %s "
                   "(%d)\nBatteryLifePercent.= %d %%\n",
                   AcLineText(p.acLineStatus), p.acLineStatus, BatteryFlagText(p.batteryFlag),
                   p.batteryFlag, p.batteryLifePercent);
    // Every flag from 0 to 12 counts as a battery present, 128 as no battery, and anything else,
    // such as 255, stays unknown.
    if (p.batteryFlag >= 0 && p.batteryFlag <= 12) {
        m_nBatteryState = BatteryPresent;
    } else if (p.batteryFlag == 128) {
        m_nBatteryState = BatteryNone;
    }
    if (p.acLineStatus == 0)
        m_nACStatus = AcOffline;
    if (p.acLineStatus == 1)
        m_nACStatus = AcOnline;
    return true;
}

// Examples: offline, battery present, 20 percent gives 1; offline, battery present, 255 (unknown)
// gives 2; offline with no battery gives 2; unknown AC status gives 2.
int JudgeNotebookCondition(int acStatus, int batteryState, int batteryLifePercent) {
    // On mains power the battery does not matter, whether its charge is known or it is absent.
    if (acStatus == CHardware::AcOnline)
        return 0;
    if ((acStatus == CHardware::AcOnline || acStatus == CHardware::AcOffline) &&
        batteryState == CHardware::BatteryPresent && batteryLifePercent <= kUnknownPercent) {
        if (acStatus == CHardware::AcOnline)
            return 0;
        return batteryLifePercent < kMinBatteryPercent ? 1 : 0;
    }
    return 2;
}
