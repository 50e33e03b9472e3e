#pragma once
// What a package description file says, as the scan compares it with the machine: the driver
// descriptions with their INF data and devices, application descriptions, hotfix IDs.
#include <string>
#include <vector>

#include "CoreApi.h"

struct InfDevice {
    std::string hardwareId;  // PCIID as written
    std::string description;
    std::string busPrefix;  // the hardware ID up to its first backslash
};

struct InfData {
    std::string date;
    std::string version;
    std::string installationFile;
    std::string manufacturer;
    std::vector<InfDevice> devices;
};

struct RegKeyCheck {
    std::string type;
    std::string key;
    std::string keyName;
    std::string keyValue;
};

struct DriverDescription {
    std::string packageId;
    std::string setupFile;
    std::string setupParameter;
    std::string sequence;
    std::string name;  // PACKAGENAME
    std::string type;
    std::string method;
    std::string parentPackage;
    std::vector<InfData> infData;
    std::string reboot;
    std::string crc;
    std::string sha256;
};
