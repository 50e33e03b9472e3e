// pnputil.exe /add-driver <inf> [/install]: a driver's setup program hands its INF file to the
// system, which installs it on the present devices it fits.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/sim/FileUtil.h"
#include "platform/sim/InfFile.h"
#include "platform/sim/RegStore.h"
#include "platform/sim/tools/SimTool.h"

namespace tw::simtool {

// Exit codes are 87 for bad arguments, 1 for an unusable platform or a failed install, 2 for an
// unreadable INF, and 3010 when a matched device asks for a reboot; otherwise 0.
int PnpUtilMain(const std::vector<std::string>& args) {
    using port::sim::EqualsNoCase;
    std::string inf;
    bool install = false;
    // "/subdirs" is accepted and ignored. A repeated /add-driver replaces the earlier file. A
    // trailing /add-driver with no file name fails its first test and falls through to the
    // invalid-argument branch.
    for (size_t i = 0; i < args.size(); ++i) {
        if ((EqualsNoCase(args[i], "/add-driver") || EqualsNoCase(args[i], "-a")) &&
            i + 1 < args.size()) {
            inf = args[++i];
        } else if (EqualsNoCase(args[i], "/install") || EqualsNoCase(args[i], "-i")) {
            install = true;
        } else if (!EqualsNoCase(args[i], "/subdirs")) {
            std::printf("Invalid argument: %s\n", args[i].c_str());
            return 87;
        }
    }
    if (inf.empty()) {
        std::printf("Usage: pnputil /add-driver <filename.inf> [/install]\n");
        return 87;
    }
    std::string problem;
    if (!port::Platform::Check(&problem)) {
        std::fprintf(stderr, "pnputil: %s\n", problem.c_str());
        return 1;
    }
    port::Platform& platform = port::Platform::Get();
    std::string text;
    // The path is made native before reading, and the text is kept because the hardware IDs come
    // from it.
    if (!port::sim::ReadWholeFile(platform.shell().ToNativePath(inf), &text)) {
        std::printf(
            "Adding driver package:  %s\nFailed to add driver package: The system "
            "cannot find the file specified.\n",
            inf.c_str());
        return 2;
    }
    // The package counts as added once its file is readable, before any device is tried, so this
    // line prints even when a later install fails.
    std::printf("Adding driver package:  %s\nDriver package added successfully.\n", inf.c_str());
    if (!install)
        return 0;
    bool anyDevice = false, reboot = false;
    // kErrorNoSuchDevinst only means no present device has that ID, so the loop moves on to the
    // next ID. Any other error returns 1 at once, even after earlier IDs installed.
    for (const std::string& id : port::sim::ParseInfHardwareIds(text)) {
        bool needsReboot = false;
        long rc =
            platform.driverInstaller().UpdateDriverForPlugAndPlayDevices(id, inf, &needsReboot);
        if (rc == 0) {
            anyDevice = true;
            reboot = reboot || needsReboot;
        } else if (rc != port::DriverInstaller::kErrorNoSuchDevinst) {
            std::printf("Failed to install the driver on %s (error 0x%lx).\n", id.c_str(),
                        static_cast<unsigned long>(rc));
            return 1;
        }
    }
    std::printf(anyDevice ? "Driver package installed on matching devices.\n"
                          : "Driver package is up-to-date on device(s): no matching device.\n");
    // A single device asking for a reboot is enough to turn the exit code into 3010.
    return reboot ? 3010 : 0;
}

}  // namespace tw::simtool
