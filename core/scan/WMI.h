#pragma once
// Identity values of the machine.
#include <string>

#include "CoreApi.h"

class TW_CORE_API CWMI {
  public:
    // Empty until the machine's identity is read from its management data.
    static std::string GetComputerSystemManufacturer() { return {}; }
    static std::string GetSerialNumber() { return {}; }
    static std::string GetComputerSystemName() { return {}; }
};
