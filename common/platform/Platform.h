#pragma once
// One object bundles the services of the system the product runs on. It is created once per
// process; on this platform it stands for the machine profile the process was started on.
#include <memory>
#include <string>

#include "platform/Console.h"
#include "platform/DeviceTree.h"
#include "platform/DriverInstaller.h"
#include "platform/Pipes.h"
#include "platform/PortApi.h"
#include "platform/Power.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/Scheduler.h"
#include "platform/Shell.h"
#include "platform/Sync.h"
#include "platform/SystemInfo.h"
#include "platform/Wmi.h"

namespace tw::port {

class TW_PORT_API Platform {
public:
    virtual ~Platform() = default;

    // The process's platform, created on first use.
    static Platform& Get();
    // Makes `platform` the process's platform until the returned previous one is put back
    // (tests); null restores the default.
    static Platform* Replace(Platform* platform);
    // Counts the replacements, so caches of machine facts know when the machine changed.
    static unsigned Generation();
    // A platform for the machine profile in `directory` (tests and tools that name a profile).
    // A non-empty `programPath` stands for the running program's path, as if the program had
    // been started from there (tests that run a front end in their own process).
    static std::unique_ptr<Platform> CreateForProfile(const std::string& directory,
                                                      const std::string& programPath = {});

    // Creates the platform if needed and tells whether it is usable; `problem` says why not
    // (no machine profile, a broken machine.json, a broken registry file).
    static bool Check(std::string* problem);

    virtual Registry& registry() = 0;
    virtual SystemInfo& systemInfo() = 0;
    virtual Sync& sync() = 0;
    virtual Shell& shell() = 0;
    virtual Console& console() = 0;
    virtual Power& power() = 0;
    virtual Wmi& wmi() = 0;
    virtual DeviceTree& deviceTree() = 0;
    virtual Processes& processes() = 0;
    virtual DriverInstaller& driverInstaller() = 0;
    virtual Pipes& pipes() = 0;
    virtual Scheduler& scheduler() = 0;

    // Writes one line to the record of what the machine was asked to do.
    virtual void RecordEvent(const std::string& kind, const std::string& detail) = 0;
    // Why the platform cannot stand for a machine, or empty.
    virtual std::string Problem() = 0;
};

}  // namespace tw::port
