#pragma once
// Updating the driver of present Plug and Play devices from an INF file.
#include <string>

#include "platform/PortApi.h"

namespace tw::port {

class TW_PORT_API DriverInstaller {
public:
    virtual ~DriverInstaller() = default;
    // Installs `infPath` on every present device reporting `hardwareId`. Answers 0 or a system
    // error code; `rebootRequired` tells whether the change takes effect only after a restart.
    virtual long UpdateDriverForPlugAndPlayDevices(const std::string& hardwareId,
                                                   const std::string& infPath,
                                                   bool* rebootRequired) = 0;

    static constexpr long kErrorNoSuchDevinst = static_cast<long>(0xE000020Bu);
    static constexpr long kErrorSectionNotFound = static_cast<long>(0xE0000101u);
};

}  // namespace tw::port
