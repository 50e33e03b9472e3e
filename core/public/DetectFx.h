#pragma once
// Which .NET Framework versions the machine has, as the session start reports them.
#include <string>

#include "CoreApi.h"

class TW_CORE_API CDetectFx {
public:
    static bool IsNetfx20Installed();
    // "2.0SP2 3.0SP2 3.5SP1 4.0CP 4.0Full ..." in the fixed order of the versions.
    static std::string GetVersionsText();
    // Whether a version text of dot-separated numbers is at least `minimum`, field by field.
    static bool IsVersionAtLeast(const std::string& version, const std::string& minimum);
};
