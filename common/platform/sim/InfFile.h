#pragma once
// The facts a driver's INF file gives about the driver it installs.
#include <string>
#include <vector>

namespace tw::port::sim {

struct InfDriverVer {
    std::string date;     // as a driver key holds it: "6-21-2012"
    std::string version;  // "12.1.0.0"
};

// Reads "DriverVer = mm/dd/yyyy,version" of the [Version] section. The text may be UTF-8 or
// UTF-16LE with its byte-order mark, as INF files are. False when the line is missing or its
// date is not a valid month, day and year.
bool ParseInfDriverVer(const std::string& fileContent, InfDriverVer* out);

// The hardware and compatible IDs the INF's models sections (named by [Manufacturer], with
// their platform decorations) install on, in order of appearance, each once.
std::vector<std::string> ParseInfHardwareIds(const std::string& fileContent);

}  // namespace tw::port::sim
