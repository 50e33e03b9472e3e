/*
 * Declares the Windows implementations of two ports. Win32DeviceTree lists present devices under
 * an enumerator, reads values under a driver key and looks up a class description.
 * Win32DriverInstaller updates the driver for matching devices from an INF file.
 */
#pragma once
// Plug and Play devices and driver installation on Windows: SetupAPI and newdev.
#include "platform/DeviceTree.h"
#include "platform/DriverInstaller.h"

namespace tw::port::win32 {

class Win32DeviceTree : public DeviceTree {
public:
    std::vector<DeviceInfo> PresentDevices(const std::string& enumerator) override;
    std::string DriverValue(const std::string& driverKey, const std::string& name) override;
    bool ClassDescription(const std::string& classGuid, std::string* description) override;
};

class Win32DriverInstaller : public DriverInstaller {
public:
    long UpdateDriverForPlugAndPlayDevices(const std::string& hardwareId,
                                           const std::string& infPath,
                                           bool* rebootRequired) override;
};

}  // namespace tw::port::win32
