// The platform of a Windows machine: the system's own services.

#include "platform/Platform.h"
#include "platform/SystemPlatform.h"
#include "platform/win32/Win32Devices.h"
#include "platform/win32/Win32Pipes.h"
#include "platform/win32/Win32Processes.h"
#include "platform/win32/Win32Registry.h"
#include "platform/win32/Win32Scheduler.h"
#include "platform/win32/Win32Shell.h"
#include "platform/win32/Win32System.h"
#include "platform/win32/Win32Wmi.h"
#include "platform/win32/WinText.h"

namespace tw::port {
namespace win32 {
namespace {

class Win32Platform : public Platform {
public:
    Registry& registry() override { return registry_; }
    SystemInfo& systemInfo() override { return systemInfo_; }
    Sync& sync() override { return sync_; }
    Shell& shell() override { return shell_; }
    Console& console() override { return console_; }
    Power& power() override { return power_; }
    Wmi& wmi() override { return wmi_; }
    DeviceTree& deviceTree() override { return deviceTree_; }
    Processes& processes() override { return processes_; }
    DriverInstaller& driverInstaller() override { return driverInstaller_; }
    Pipes& pipes() override { return pipes_; }
    Scheduler& scheduler() override { return scheduler_; }
    // The system keeps its own records (event log); the machine profile's record has no
    // counterpart here.
    void RecordEvent(const std::string&, const std::string&) override {}
    std::string Problem() override { return {}; }

private:
    Win32Registry registry_;
    Win32SystemInfo systemInfo_;
    Win32Sync sync_;
    Win32Shell shell_;
    Win32Console console_;
    Win32Power power_;
    Win32Wmi wmi_;
    Win32DeviceTree deviceTree_;
    Win32Processes processes_;
    Win32DriverInstaller driverInstaller_;
    Win32Pipes pipes_;
    Win32Scheduler scheduler_;
};

}  // namespace
}  // namespace win32

Platform& SystemPlatform() {
    static win32::Win32Platform platform;
    return platform;
}

// A Windows machine is the one the program runs on; there are no profiles to name.
std::unique_ptr<Platform> Platform::CreateForProfile(const std::string&, const std::string&) {
    return std::make_unique<win32::Win32Platform>();
}

}  // namespace tw::port
