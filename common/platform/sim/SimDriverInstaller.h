#pragma once
#include <functional>

#include "platform/DriverInstaller.h"
#include "platform/Shell.h"
#include "platform/sim/MachineProfile.h"

namespace tw::port::sim {

// A driver install is a change of the profile's devices: each present device reporting the ID
// takes the INF's DriverVer date and version and the ID as its matching device ID, so that the
// next scan sees the new driver. The reboot need is the profile's "driverInstallNeedsReboot".
class SimDriverInstaller : public DriverInstaller {
public:
    using EventSink = std::function<void(const std::string&, const std::string&)>;
    SimDriverInstaller(MachineProfile& profile, Shell& shell, EventSink events)
        : profile_(profile), shell_(shell), events_(std::move(events)) {}

    long UpdateDriverForPlugAndPlayDevices(const std::string& hardwareId,
                                           const std::string& infPath,
                                           bool* rebootRequired) override;

private:
    MachineProfile& profile_;
    Shell& shell_;
    EventSink events_;
};

}  // namespace tw::port::sim
