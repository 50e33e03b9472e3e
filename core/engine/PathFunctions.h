#pragma once
// Path helpers for settings: environment expansion, absolute paths, folder test.
#include <string>

#include "CoreApi.h"

// Expands the machine's environment variables; the result is still a path as written (a
// Windows path stays one), ready for the port's path mapping.
TW_CORE_API std::string MscExpandEnvironmentStrings(const std::string& sString);
// Resolves a path against a base folder: a path from outside data is first mapped onto this
// machine, then "." and ".." are resolved. Touches no process-wide state.
TW_CORE_API std::string MscMakeAbsolutePath(const std::string& sBase, const std::string& sPath);
TW_CORE_API bool MscDirectoryExists(const std::string& sPath);
