#pragma once
// The machine's identity values, read from its management data once per process.
#include <string>

#include "CoreApi.h"

class TW_CORE_API CWMI {
public:
    static const std::string& GetBaseBoardManufacturer();
    static const std::string& GetBaseBoardProduct();
    static const std::string& GetComputerSystemManufacturer();
    static const std::string& GetComputerSystemName();
    static const std::string& GetComputerSystemProductName();
    static const std::string& GetSerialNumber();
    static const std::string& GetOperatingSystemCaption();
    static const std::string& GetBIOSReleaseDate();
    static const std::string& GetBIOSReleaseFromSMBIOS();

    // Property of the first instance of a class of root\cimv2 as trimmed text, or empty.
    static std::string GetWMIValue(const std::string& sWMIClass, const std::string& sFieldName);
    // The release is the last word of the version from its first digit on (the whole word
    // without a digit).
    static std::string BiosReleaseFromSMBIOSVersion(const std::string& sVersion);
    // The enclosure's serial number, else the BIOS's, each upper-cased and taken only with at
    // least 10 characters and a letter first; else empty.
    static std::string ChooseSerialNumber(const std::string& sEnclosure, const std::string& sBios);

private:
    static void Fill();
};
