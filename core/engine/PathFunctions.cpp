/*
 * Resolves configured folders through the platform shell, which handles environment expansion,
 * native path mapping and the current directory, and through std::filesystem.
 * ResolveExtractionFolder chains expansion, absolute resolution and a check that the parent folder
 * exists. The tw helpers test package IDs, package-relative names and containment, so that names
 * taken from descriptions stay below a given folder.
 */
#include "engine/PathFunctions.h"

#include <algorithm>
#include <cctype>

#include <filesystem>

#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;
using tw::port::Platform;

std::string MscExpandEnvironmentStrings(const std::string& sString) {
    TRACE_FUNCTION_ARGS("MscExpandEnvironmentStrings", "sString: %s", sString.c_str());
    std::string result = sString;
    // On failure the unexpanded input is kept, and the traced error code is always 0.
    if (!Platform::Get().shell().ExpandEnvironmentStrings(sString, &result)) {
        TRACE_INTERNAL(tw::trace::kError, "ExpandEnvironmentStrings failed!", "GetLastError: %d",
                       0);
        result = sString;
    }
    // Systems that do not define the variable still know the folder.
    tw::ReplaceAll(result, "%ProgramData%", Platform::Get().shell().CommonAppDataFolder());
    TRACE_LEAVE("sRetVal: %s", result.c_str());
    return result;
}

std::string MscMakeAbsolutePath(const std::string& sBase, const std::string& sPath) {
    tw::port::Shell& shell = Platform::Get().shell();
    // Both the path and the base are mapped to native form first. An empty base means the shell's
    // current directory.
    fs::path path = tw::FsPath(shell.ToNativePath(sPath));
    if (path.is_relative()) {
        fs::path base =
            tw::FsPath(sBase.empty() ? shell.CurrentDirectory() : shell.ToNativePath(sBase));
        path = base / path;
    }
    // lexically_normal resolves "." and ".." from the text alone, without touching the disk.
    // Example: base "/opt/app" with "../data/" becomes "/opt/data/", then "/opt/data" once the
    // trailing slash is trimmed below.
    std::string result = tw::PathText(path.lexically_normal());
    // A folder keeps no trailing separator, as the system's full-path function writes it.
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

bool MscDirectoryExists(const std::string& sPath) {
    TRACE_FUNCTION_ARGS("MscDirectoryExists", "sPath: %s", sPath.c_str());
    std::error_code ec;
    fs::file_status status = fs::status(tw::FsPath(sPath), ec);
    // An unreadable status or a missing path gives false, and so does any existing path that is
    // not a folder.
    if (ec || status.type() == fs::file_type::not_found) {
        TRACE_INTERNAL(tw::trace::kVerbose, "GetFileAttributes returned INVALID_FILE_ATTRIBUTES",
                       "GetLastError: %d", ec.value());
        TRACE_LEAVE("%s", "false");
        return false;
    }
    bool isFolder = status.type() == fs::file_type::directory;
    TRACE_LEAVE("%s", isFolder ? "true" : "false");
    return isFolder;
}

std::string ResolveExtractionFolder(const std::string& sApplicationPath,
                                    const std::string& sConfigured,
                                    const std::string& sCommonDataFolder) {
    TRACE_FUNCTION("ResolveExtractionFolder");
    std::string folder =
        MscMakeAbsolutePath(sApplicationPath, MscExpandEnvironmentStrings(sConfigured));
    TRACE_INTERNAL(tw::trace::kVerbose, "", "m_sExtractionPath=%s", folder.c_str());
    // A folder text with no '/' is tested as a whole.
    std::string parent = folder.substr(0, folder.find_last_of('/'));
    if (!MscDirectoryExists(parent)) {
        TRACE_INTERNAL(tw::trace::kError, "", "sTemp not a directory: %s", parent.c_str());
        return sCommonDataFolder;
    }
    return folder;
}

namespace tw {

// Both paths are made absolute and weakly canonical, then compared element by element. Empty
// arguments give false. A trailing separator leaves an empty last element in the folder, which the
// loop skips. The path must then have one more non-empty element. Examples: folder "/x/pkg" with
// "/x/pkg/a" is true, with "/x/pkg" is false, and with "/x/pkg2/a" is false.
bool IsInsideFolder(const std::string& sFolder, const std::string& sPath) {
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(fs::absolute(FsPath(sFolder), ec), ec);
    if (ec || sFolder.empty() || sPath.empty())
        return false;
    const fs::path path = fs::weakly_canonical(fs::absolute(FsPath(sPath), ec), ec);
    if (ec)
        return false;
    auto f = folder.begin(), p = path.begin();
    for (; f != folder.end() && !f->empty(); ++f, ++p) {
        if (p == path.end() || *f != *p)
            return false;
    }
    return p != path.end() && !p->empty();
}

// 1 to 32 characters, each a letter or digit (as std::isalnum judges it), '-' or '_'.
bool IsSafePackageId(const std::string& sID) {
    constexpr size_t kMaxIdChars = 32;
    if (sID.empty() || sID.size() > kMaxIdChars)
        return false;
    return std::all_of(sID.begin(), sID.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

// Backslashes become '/', so "Disk1\\setup.exe" returns "Disk1/setup.exe". Empty names, a leading
// '/', and any ':' or '"' give an empty result.
std::string PathInsidePackage(const std::string& sName) {
    std::string name = sName;
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || name.front() == '/' || name.find(':') != std::string::npos ||
        name.find('"') != std::string::npos) {
        return {};
    }
    // Every part between slashes is checked, including an empty last one, and only a part that is
    // exactly ".." rejects the name; "a/../b" gives an empty result.
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return {};
        start = end + 1;
    }
    return name;
}

}  // namespace tw
