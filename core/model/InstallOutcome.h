#pragma once
// What became of one package of an install run.
#include <cstdint>
#include <string>

#include "model/PackageEx.h"

struct InstallOutcome {
    std::string packageId;
    ePackageType kind = PackageDriver;
    // A driver's device (the ID that matched): a driver package that fits two devices is
    // installed for each.
    std::string device;
    bool installed = false;
    // Why not, when it was not: the package could not be prepared, its installer failed, ...
    std::string problem;
    // The exit code of the package's program (setup program, update installer, flash tool);
    // none for an INF file installed through the system.
    bool hasExitCode = false;
    int64_t exitCode = 0;
    bool rebootRequired = false;
    double durationSeconds = 0;
    // Its file's download; none for a file taken from a local folder.
    bool downloaded = false;
    std::string url;
    uint64_t bytes = 0;         // of the file that arrived whole and checked, else 0
    std::string transferCheck;  // what accepted it ("sha256", "verified-https", "md5")
};
