#pragma once
// The running operating system as the catalog names it.
#include <string>

#include "CoreApi.h"

class TW_CORE_API COsDetect {
  public:
    static int GetMajorVersion();
    static int GetMinorVersion();
    // Whether the administrator's operating-system mapping replaces the detected system, and the
    // text that says so.
    static bool IsOsMappingActive();
    static std::string GetOSMappingActiveMessage();
};
