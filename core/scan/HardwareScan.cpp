/*
 * Collects the present devices through the platform device tree and offers a cursor over them for
 * the scan. The constructor gathers devices for each listed enumerator, then adds HID devices
 * unless the DSDT name is on the excluded-board list. Select moves to a device and refreshes its
 * upper-cased, trimmed ID copies, which the IsHardwareID, IsCompatibleID and position lookups
 * search. The GetFirst and GetNext ID cursors instead walk that device's IDs as reported.
 */
#include "scan/HardwareScan.h"

#include "StringUtil.h"
#include "Trace.h"
#include "platform/Platform.h"
#include "scan/HidExcludedBoards.h"

namespace {

constexpr const char* kEnumerators[] = {"PCI",    "SERENUM", "USB",  "ACPI",    "DISPLAY",
                                        "PCMCIA", "HDAUDIO", "SCSI", "USBSTOR", "ACPI_HAL"};
constexpr size_t kPropertyBufferBytes = 2001;

// Case-insensitive linear search, upper-casing both sides.
int Position(const std::vector<std::string>& list, const std::string& id) {
    std::string wanted = tw::ToUpper(id);
    for (size_t i = 0; i < list.size(); ++i) {
        if (tw::ToUpper(list[i]) == wanted)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

CHardwareScan::CHardwareScan(const std::string& p_sDSDT) : m_sDSDT(p_sDSDT) {
    TRACE_FUNCTION_ARGS("CHardwareScan::CHardwareScan", "p_sDSDT: %s", p_sDSDT.c_str());
    // Devices are appended in the order of the enumerator list, with HID devices last.
    for (const char* enumerator : kEnumerators)
        ScanWithFilter(enumerator);
    bool excluded = false;
    // An exact, case-sensitive comparison of the DSDT name with each excluded board name.
    for (const char* board : tw::scan::kHidExcludedBoards)
        excluded = excluded || m_sDSDT == board;
    if (excluded) {
        TRACE_INTERNAL(tw::trace::kVerbose, "HID devices are NOT supported on this Computer", "%s",
                       p_sDSDT.c_str());
    } else {
        ScanWithFilter("HID");
    }
}

void CHardwareScan::ScanWithFilter(const std::string& filter) {
    for (auto& device : tw::port::Platform::Get().deviceTree().PresentDevices(filter))
        m_devices.push_back(std::move(device));
}

std::vector<std::string> CHardwareScan::PrepareIds(const std::vector<std::string>& raw) {
    // The size the IDs take as a multi-string: each ID plus its terminator, plus one final
    // terminator. For example, "AB" and "CDE" need 1 + 3 + 4 = 8 bytes. A list that would not fit
    // the 2001-byte buffer yields no IDs at all.
    size_t bytes = 1;  // the final terminator of the multi-string
    for (const std::string& id : raw)
        bytes += id.size() + 1;
    std::vector<std::string> ids;
    if (bytes > kPropertyBufferBytes)
        return ids;
    for (const std::string& id : raw)
        ids.push_back(tw::ToUpper(tw::Trim(id)));
    return ids;
}

const tw::port::DeviceInfo* CHardwareScan::Current() const {
    return m_bSelected && m_nCurrent < m_devices.size() ? &m_devices[m_nCurrent] : nullptr;
}

int CHardwareScan::Select(size_t index) {
    m_nCurrent = index;
    // An index past the end clears the selection and the ID copies, and returns 0.
    m_bSelected = index < m_devices.size();
    GetHardwareId();
    GetCompatibleId();
    return m_bSelected ? 1 : 0;
}

int CHardwareScan::GetFirstDevice() {
    return Select(0);
}
int CHardwareScan::GetNextDevice() {
    // Once past the end, the index stays at the device count, so further calls keep returning 0.
    return Select(m_bSelected ? m_nCurrent + 1 : m_devices.size());
}

void CHardwareScan::GetHardwareId() {
    const tw::port::DeviceInfo* d = Current();
    m_hardwareIds = d ? PrepareIds(d->hardwareIds) : std::vector<std::string>();
}

void CHardwareScan::GetCompatibleId() {
    const tw::port::DeviceInfo* d = Current();
    m_compatibleIds = d ? PrepareIds(d->compatibleIds) : std::vector<std::string>();
}

int CHardwareScan::GetFirstHardwareId(std::string& id) {
    m_nHardwareCursor = 0;
    return GetNextHardwareId(id);
}

// Returns the raw ID, neither trimmed nor upper-cased; only GetFirstHardwareId resets the cursor.
int CHardwareScan::GetNextHardwareId(std::string& id) {
    const tw::port::DeviceInfo* d = Current();
    if (!d || m_nHardwareCursor >= d->hardwareIds.size())
        return 0;
    id = d->hardwareIds[m_nHardwareCursor++];
    return 1;
}

int CHardwareScan::GetFirstCompatibleId(std::string& id) {
    m_nCompatibleCursor = 0;
    return GetNextCompatibleId(id);
}

int CHardwareScan::GetNextCompatibleId(std::string& id) {
    const tw::port::DeviceInfo* d = Current();
    if (!d || m_nCompatibleCursor >= d->compatibleIds.size())
        return 0;
    id = d->compatibleIds[m_nCompatibleCursor++];
    return 1;
}

int CHardwareScan::IsHardwareID(const std::string& sID) const {
    return Position(m_hardwareIds, sID) >= 0 ? 1 : 0;
}
int CHardwareScan::IsCompatibleID(const std::string& sID) const {
    return Position(m_compatibleIds, sID) >= 0 ? 1 : 0;
}
int CHardwareScan::GetHardwareIDPos(const std::string& sHWID) const {
    return Position(m_hardwareIds, sHWID);
}

int CHardwareScan::GetCompatibleIDPos(const std::string& sID) const {
    int position = Position(m_compatibleIds, sID);
    // Uses the same 2000 offset that compatible IDs get in the driver match levels.
    return position < 0 ? -1 : 2000 + position;
}

std::string CHardwareScan::GetDriver() const {
    const tw::port::DeviceInfo* d = Current();
    return d ? d->driver : std::string();
}

std::string CHardwareScan::GetDriverInfo(const std::string& name) const {
    std::string driver = GetDriver();
    // With no driver key, the device tree is not queried and the result is empty.
    return driver.empty() ? std::string()
                          : tw::port::Platform::Get().deviceTree().DriverValue(driver, name);
}

std::string CHardwareScan::GetClassGuid() const {
    const tw::port::DeviceInfo* d = Current();
    return d ? d->classGuid : std::string();
}

std::string CHardwareScan::GetClassDescription() const {
    const tw::port::DeviceInfo* d = Current();
    if (!d)
        return {};
    // An indirect resource string needs the 64-bit helper, which answers nothing yet.
    if (!d->classDescription.empty() && d->classDescription[0] == '@')
        return {};
    return d->classDescription;
}

std::string CHardwareScan::GetDescription() const {
    const tw::port::DeviceInfo* d = Current();
    if (!d)
        return {};
    // An indirect text ("@oem7.inf,%desc%;Gigabit Network Connection") carries its plain form
    // after the first semicolon.
    if (!d->description.empty() && d->description[0] == '@') {
        const size_t plain = d->description.find(';');
        // An indirect text without a semicolon gives an empty description rather than the raw
        // reference.
        return plain == std::string::npos ? std::string() : d->description.substr(plain + 1);
    }
    return d->description;
}
