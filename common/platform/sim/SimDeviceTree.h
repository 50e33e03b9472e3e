#pragma once
#include <string>
#include <unordered_map>

#include "platform/DeviceTree.h"
#include "platform/sim/MachineProfile.h"

namespace tw::port::sim {

// The profile's "devices" array; each device's driver values live beside it.
class SimDeviceTree : public DeviceTree {
public:
    explicit SimDeviceTree(MachineProfile& profile) : profile_(profile) {}
    std::vector<DeviceInfo> PresentDevices(const std::string& enumerator) override;
    std::string DriverValue(const std::string& driverKey, const std::string& name) override;
    bool ClassDescription(const std::string& classGuid, std::string* description) override;

private:
    MachineProfile& profile_;
    unsigned indexedGeneration_ = 0;
    std::unordered_map<std::string, size_t> byDriverKey_;  // lower-case driver key → device
};

}  // namespace tw::port::sim
