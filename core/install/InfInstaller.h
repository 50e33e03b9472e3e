#pragma once
// Updating the driver of a device from an INF file through the system's Plug and Play service.
// The core library and the helper carry the same routine.
#include <string>

class CInfInstaller {
public:
    // True on success; `bRebootRequired` tells whether the system asks for a restart.
    static bool Install(const std::string& hardwareId, const std::string& infFile,
                        bool* bRebootRequired);
};
