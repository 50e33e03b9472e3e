#pragma once
// A snapshot of the machine's present devices on the buses the product updates, walked one
// device at a time by the driver scan.
#include <string>
#include <vector>

#include "CoreApi.h"
#include "platform/DeviceTree.h"

class CHardwareScan {
public:
    explicit CHardwareScan(const std::string& p_sDSDT);

    void ScanWithFilter(const std::string& filter);
    int GetFirstDevice();
    int GetNextDevice();
    void GetHardwareId();
    void GetCompatibleId();
    int GetFirstHardwareId(std::string& id);
    int GetNextHardwareId(std::string& id);
    int GetFirstCompatibleId(std::string& id);
    int GetNextCompatibleId(std::string& id);
    int IsHardwareID(const std::string& sID) const;
    int IsCompatibleID(const std::string& sID) const;
    int GetHardwareIDPos(const std::string& sHWID) const;
    int GetCompatibleIDPos(const std::string& sID) const;
    std::string GetDriver() const;
    std::string GetDriverInfo(const std::string& name) const;
    std::string GetDriverDate() const { return GetDriverInfo("DriverDate"); }
    std::string GetDriverVersion() const { return GetDriverInfo("DriverVersion"); }
    std::string GetMatchingDeviceId() const { return GetDriverInfo("MatchingDeviceId"); }
    std::string GetClassGuid() const;
    std::string GetClassDescription() const;
    // The device's own name ("Gigabit Network Connection"); empty when it has none.
    std::string GetDescription() const;

    size_t DeviceCount() const { return m_devices.size(); }
    const std::vector<std::string>& HardwareIds() const { return m_hardwareIds; }
    const std::vector<std::string>& CompatibleIds() const { return m_compatibleIds; }

    // The IDs a device reports, upper-cased and trimmed; a property longer than the 2001-byte
    // buffer of the system's call is lost and the device has no IDs of that kind.
    static std::vector<std::string> PrepareIds(const std::vector<std::string>& raw);

private:
    int Select(size_t index);
    const tw::port::DeviceInfo* Current() const;

    std::string m_sDSDT;
    std::vector<tw::port::DeviceInfo> m_devices;
    size_t m_nCurrent = 0;
    bool m_bSelected = false;
    std::vector<std::string> m_hardwareIds;
    std::vector<std::string> m_compatibleIds;
    size_t m_nHardwareCursor = 0;
    size_t m_nCompatibleCursor = 0;
};
