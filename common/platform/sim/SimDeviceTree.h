#pragma once
#include <string>
#include <unordered_map>

#include "platform/DeviceTree.h"
#include "platform/sim/MachineProfile.h"

namespace tw::port::sim {

// The profile's "devices" array; each device's driver values live beside it.
class SimDeviceTree : public DeviceTree {
public:
    explicit SimDeviceTree(const MachineProfile& profile) : profile_(profile) {}
    std::vector<DeviceInfo> PresentDevices(const std::string& enumerator) override;
    std::string DriverValue(const std::string& driverKey, const std::string& name) override;

private:
    const MachineProfile& profile_;
    bool indexed_ = false;
    std::unordered_map<std::string, size_t> byDriverKey_;  // lower-case driver key → device
};

}  // namespace tw::port::sim
