#pragma once
// The machine's present Plug and Play devices: IDs, driver key, installed-driver values, class.
#include <string>
#include <vector>

#include "platform/PortApi.h"

namespace tw::port {

struct DeviceInfo {
    std::string enumerator;
    std::vector<std::string> hardwareIds;  // as the device reports them, most specific first
    std::vector<std::string> compatibleIds;
    std::string driver;  // driver key name ("{class guid}\0001"); empty without a driver
    std::string classGuid;
    std::string classDescription;
    std::string description;  // the device's own name: its friendly name, else its description
};

class TW_PORT_API DeviceTree {
public:
    virtual ~DeviceTree() = default;
    // The present devices of one enumerator ("PCI", "USB", ...), in the system's order.
    virtual std::vector<DeviceInfo> PresentDevices(const std::string& enumerator) = 0;
    // A value of a driver key ("DriverDate", "DriverVersion", "MatchingDeviceId"); empty when
    // absent.
    virtual std::string DriverValue(const std::string& driverKey, const std::string& name) = 0;
    // The readable name of a device setup class ("{4d36e972-...}", any case); false when the
    // system knows no such class.
    virtual bool ClassDescription(const std::string& classGuid, std::string* description) = 0;
};

}  // namespace tw::port
