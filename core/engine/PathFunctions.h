#pragma once
// Path helpers for settings: environment expansion, absolute paths, folder test.
#include <string>

#include "CoreApi.h"

// Expands the machine's environment variables; the result is still a path as written (a
// Windows path stays one), ready for the port's path mapping.
std::string MscExpandEnvironmentStrings(const std::string& sString);
// Resolves a path against a base folder: a path from outside data is first mapped onto this
// machine, then "." and ".." are resolved. Touches no process-wide state.
std::string MscMakeAbsolutePath(const std::string& sBase, const std::string& sPath);
bool MscDirectoryExists(const std::string& sPath);
// The folder packages are unpacked in: the configured one (environment expanded) resolved
// against the application folder, or the common data folder when its parent does not exist.
// The engine and the 64-bit helper must agree on it.
std::string ResolveExtractionFolder(const std::string& sApplicationPath,
                                    const std::string& sConfigured,
                                    const std::string& sCommonDataFolder);

namespace tw {
// A package ID names a folder below the extraction folder: 1 to 32 letters, digits, "-" or "_"
// (the maker's IDs are seven digits), so no ID can name another place.
bool IsSafePackageId(const std::string& sID);
// A file name from a package description ("Disk1\\setup.exe") that stays inside its package
// folder: relative, no ".." part, no drive, no quote. The native relative path, or empty.
std::string PathInsidePackage(const std::string& sName);
// True when the path, with links and ".." resolved, lies below the folder (not the folder
// itself).
bool IsInsideFolder(const std::string& sFolder, const std::string& sPath);
}  // namespace tw
