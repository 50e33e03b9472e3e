/*
 * Installs a device driver from an INF file. It first checks that the file exists at its native
 * path, then asks the platform's driver installer to update the devices that match the hardware
 * ID. The reboot flag is cleared first, so every failing return leaves it false, and the
 * installer's reboot answer is copied out only when the platform returns zero.
 */
#include "install/InfInstaller.h"

#include <filesystem>

#include "Trace.h"
#include "Utf8Path.h"
#include "platform/Platform.h"

bool CInfInstaller::Install(const std::string& hardwareId, const std::string& infFile,
                            bool* bRebootRequired) {
    TRACE_FUNCTION_ARGS("CInfInstaller::Install", "infFile: %s, hardwareId: %s", infFile.c_str(),
                        hardwareId.c_str());
    *bRebootRequired = false;
    tw::port::Platform& platform = tw::port::Platform::Get();
    std::error_code ec;
    // The error_code overload means a path that cannot be inspected counts as missing instead of
    // throwing.
    if (!std::filesystem::exists(tw::FsPath(platform.shell().ToNativePath(infFile)), ec)) {
        TRACE_INTERNAL(tw::trace::kError, "Inf file not found.", "%s", infFile.c_str());
        return false;
    }
    // Loading drivers needs no token privilege on this platform.
    TRACE_INTERNAL(tw::trace::kVerbose, "Need to get privilege 'SE_LOAD_DRIVER_NAME'", "%s", "");
    bool reboot = false;
    long rc =
        platform.driverInstaller().UpdateDriverForPlugAndPlayDevices(hardwareId, infFile, &reboot);
    if (rc != 0) {
        TRACE_INTERNAL(tw::trace::kError, "Error installing inf driver.", "%s returns Error %lx",
                       infFile.c_str(), static_cast<unsigned long>(rc));
        return false;
    }
    *bRebootRequired = reboot;
    TRACE_INTERNAL(tw::trace::kInfo, "bRebootRequired", "%s", reboot ? "yes" : "No");
    return true;
}
