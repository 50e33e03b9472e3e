/*
 * Deletes and copies files and folder trees through std::filesystem, and finds a file by name
 * below a folder. Delete and Copy are the entry points: they call the recursive workers DoDelete
 * and DoCopy and turn any CFExeption those throw into a bool. The workers share member state.
 * m_bDeclined records a file that was left in place or a cancel. m_nDepthLimit bounds copying into
 * a folder inside the source and is reset to -1 after each Copy. m_bOverwrite and
 * m_bConfirmReadOnly choose how existing targets and read-only files are handled. Every folder
 * walk goes through SortedEntries, so entries are visited in case-insensitive name order.
 */
#include "public/FileOperation.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace {

// Folder entries in the order the system's own file system lists them: names without case.
std::vector<fs::directory_entry> SortedEntries(const std::string& folder, std::error_code& ec) {
    // Each entry is paired with its lower-case name, so the sort compares ready-made keys.
    std::vector<std::pair<std::string, fs::directory_entry>> keyed;
    // The listing stops at the first error and leaves ec set. The entries read up to then are
    // still returned; DeleteDirectory checks ec, the other callers do not.
    for (fs::directory_iterator it(tw::FsPath(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        keyed.emplace_back(tw::ToLower(tw::PathText(it->path().filename())), *it);
    }
    // A stable sort keeps the directory iterator's own order among names that differ only in case.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<fs::directory_entry> entries;
    entries.reserve(keyed.size());
    for (auto& [key, entry] : keyed)
        entries.push_back(std::move(entry));
    return entries;
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(tw::FsPath(path), ec);
}

// symlink_status does not follow links, so a dangling link still counts as existing.
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(tw::FsPath(path), ec));
}

// Only the owner's write bit is tested; a path whose status cannot be read is not read-only.
bool IsReadOnly(const std::string& path) {
    std::error_code ec;
    fs::perms p = fs::status(tw::FsPath(path), ec).permissions();
    return !ec && (p & fs::perms::owner_write) == fs::perms::none;
}

bool MakeWritable(const std::string& path) {
    std::error_code ec;
    fs::permissions(tw::FsPath(path), fs::perms::owner_write, fs::perm_options::add, ec);
    return !ec;
}

// An empty path becomes "/".
std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// A path ending in '/' yields an empty name.
std::string NameOf(const std::string& path) {
    auto pos = path.find_last_of('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

size_t CountSlashes(const std::string& s) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), '/'));
}

}  // namespace

// The message is the generic category's text for the code. Code 0 marks a cancel by the user,
// which Delete treats as success.
CFExeption::CFExeption(uint32_t dwErrorCode)
    : m_sMessage(std::error_code(static_cast<int>(dwErrorCode), std::generic_category()).message()),
      m_dwError(dwErrorCode) {}

// True only for a path that is not a folder and can be opened for reading.
bool CFileOperation::FileExists(const std::string& sPath) {
    if (sPath.empty() || IsFolder(sPath))
        return false;
    std::ifstream in(tw::FsPath(sPath), std::ios::binary);
    return static_cast<bool>(in);
}

// Returns 1 when the whole tree is gone and 0 otherwise. It stops at the first failure, so part of
// the tree may already be removed. A path that is not a folder also returns 0.
int CFileOperation::DeleteDirectory(const std::string& sPath) {
    std::error_code ec;
    if (!IsFolder(sPath))
        return 0;
    std::vector<fs::directory_entry> entries = SortedEntries(sPath, ec);
    if (ec)
        return 0;
    for (const auto& entry : entries) {
        std::string path = tw::PathText(entry.path());
        // is_directory follows links, so a link to a folder is tested separately: the link itself
        // is removed and its target is left alone.
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
            if (!DeleteDirectory(path))
                return 0;
        } else {
            // Read-only files are made writable without asking, unlike in CanDelete.
            if (IsReadOnly(path))
                MakeWritable(path);
            if (!fs::remove(tw::FsPath(path), ec) || ec)
                return 0;
        }
    }
    return fs::remove(tw::FsPath(sPath), ec) && !ec ? 1 : 0;
}

bool CFileOperation::Delete(const std::string& sPath) {
    try {
        DoDelete(sPath);
    } catch (const CFExeption& e) {
        return e.GetErrorCode() == 0;  // code 0: the user cancelled
    }
    return true;
}

// False when the path does not exist (status follows links). True for a writable file. A read-only
// file is made writable silently when no confirmation is wanted; otherwise the user is asked. Yes
// makes it writable, No keeps it, and Cancel sets m_bDeclined and throws code 0, which ends the
// whole Delete. Any other answer lets the removal be tried as is.
bool CFileOperation::CanDelete(const std::string& sPath) {
    std::error_code ec;
    if (!fs::exists(fs::status(tw::FsPath(sPath), ec)) || ec)
        return false;
    if (!IsReadOnly(sPath))
        return true;
    if (!m_bConfirmReadOnly)
        return MakeWritable(sPath);
    int answer = tw::port::Platform::Get().shell().MessageBox(
        NameOf(sPath) + " is read olny. Do you want delete it?", "Warning",
        tw::port::MessageBoxButtons::YesNoCancel);
    switch (answer) {
        case tw::port::kAnswerYes:
            return MakeWritable(sPath);
        case tw::port::kAnswerNo:
            return false;
        case tw::port::kAnswerCancel:
            m_bDeclined = true;
            throw CFExeption(0u);
        default:
            return true;
    }
}

// A non-folder is removed only if CanDelete allows it; a refusal only sets m_bDeclined. A folder's
// entries are deleted first, then the folder itself. A removal failure throws the system code,
// with EIO or ENOENT when there is none. At the folder step, the failure is not thrown once
// anything was declined, since a kept file leaves the folder non-empty. m_bDeclined is never
// cleared here.
void CFileOperation::DoDelete(const std::string& sPath) {
    std::error_code ec;
    if (Exists(sPath) && !IsFolder(sPath)) {
        if (CanDelete(sPath)) {
            if (!fs::remove(tw::FsPath(sPath), ec) || ec)
                throw CFExeption(static_cast<uint32_t>(ec ? ec.value() : EIO));
        } else {
            m_bDeclined = true;
        }
        return;
    }
    if (IsFolder(sPath)) {
        // A listing error is not reported here. The folder removal below then fails on the entries
        // left behind.
        for (const auto& entry : SortedEntries(sPath, ec))
            DoDelete(tw::PathText(entry.path()));
    }
    if (!fs::remove(tw::FsPath(sPath), ec) || ec) {
        if (!m_bDeclined)
            throw CFExeption(static_cast<uint32_t>(ec ? ec.value() : ENOENT));
    }
}

// A folder copied into the folder that already holds it (for example "/a/b" into "/a", compared
// without case) is reported as done without copying.
bool CFileOperation::Copy(const std::string& sSource, const std::string& sTarget) {
    bool result = true;
    auto slash = sSource.find_last_of('/');
    if (IsFolder(sSource) && slash != std::string::npos &&
        tw::EqualsNoCase(sSource.substr(0, slash), sTarget)) {
        m_nDepthLimit = -1;
        return true;
    }
    try {
        DoCopy(sSource, sTarget);
    } catch (const CFExeption&) {
        result = false;
    }
    m_nDepthLimit = -1;
    return result;
}

void CFileOperation::DoCopy(const std::string& sSource, const std::string& sTarget) {
    // When the target path contains the source text, the copy would land inside itself. The slash
    // difference then limits how many subfolders are entered. Example: source "/d/src" (2 slashes)
    // and target "/d/src/sub/x" (4 slashes) give a limit of 2. A limit of -1 means no limit.
    if (sTarget.find(sSource) != std::string::npos) {
        long depth =
            static_cast<long>(CountSlashes(sTarget)) - static_cast<long>(CountSlashes(sSource));
        if (depth >= 0)
            m_nDepthLimit = static_cast<int32_t>(depth);
    }
    // The target must already exist, either as a folder or as a file to copy over.
    if (!Exists(sSource))
        throw CFExeption(sSource + " not found");
    if (!Exists(sTarget))
        throw CFExeption(sTarget + " not found");
    bool sourceIsFolder = IsFolder(sSource), targetIsFolder = IsFolder(sTarget);
    // A folder cannot go onto a file. A file onto a file copies to that path, and a file onto a
    // folder keeps its name inside it.
    if (sourceIsFolder && !targetIsFolder)
        throw CFExeption(std::string("Wrong operation"));
    if (sourceIsFolder) {
        std::string source = WithSlash(sSource), target = WithSlash(sTarget);
        // The source folder's own name is created below the target. An existing folder of that
        // name is accepted. A source of "/" has no name, so its contents go straight into the
        // target.
        std::string name = NameOf(source.substr(0, source.size() - 1));
        if (!name.empty()) {
            target += name + "/";
            std::error_code ec;
            fs::create_directory(tw::FsPath(target), ec);
            if (ec && ec != std::errc::file_exists)
                throw CFExeption(static_cast<uint32_t>(ec.value()));
        }
        CopyFolderContents(source, target);
    } else if (!targetIsFolder) {
        CopyOneFile(sSource, sTarget);
    } else {
        CopyOneFile(sSource, WithSlash(sTarget) + NameOf(sSource));
    }
}

// Files are copied directly into the target. Subfolders are created when missing and walked while
// the limit is not 0. A positive limit drops by one for each subfolder entered, counted across the
// whole walk.
void CFileOperation::CopyFolderContents(const std::string& sSourceFolder,
                                        const std::string& sTargetFolder) {
    std::error_code ec;
    for (const auto& entry : SortedEntries(sSourceFolder, ec)) {
        std::string name = tw::PathText(entry.path().filename());
        if (!entry.is_directory(ec)) {
            CopyOneFile(tw::PathText(entry.path()), sTargetFolder + name);
        } else if (m_nDepthLimit != 0) {
            std::string subTarget = sTargetFolder + name + "/";
            if (!IsFolder(subTarget)) {
                fs::create_directory(tw::FsPath(subTarget), ec);
                if (ec)
                    throw CFExeption(static_cast<uint32_t>(ec.value()));
            }
            if (m_nDepthLimit > 0)
                --m_nDepthLimit;
            CopyFolderContents(tw::PathText(entry.path()) + "/", subTarget);
        }
    }
}

// With m_bOverwrite the target is replaced. Otherwise GetCopyName is applied until the name is
// free. Any copy error throws its system code.
void CFileOperation::CopyOneFile(const std::string& sSource, std::string sTarget) {
    std::error_code ec;
    if (m_bOverwrite) {
        tw::CopyFileReplacing(tw::FsPath(sSource), tw::FsPath(sTarget), ec);
    } else {
        while (FileExists(sTarget))
            sTarget = GetCopyName(sTarget);
        fs::copy_file(tw::FsPath(sSource), tw::FsPath(sTarget), fs::copy_options::none, ec);
    }
    if (ec)
        throw CFExeption(static_cast<uint32_t>(ec.value()));
}

// The folder part is kept and only the name before the last dot changes. Examples: "a/report.txt"
// becomes "a/Copy of report.txt". "Copy of report.txt" has no parentheses, so the first 8
// characters are cut and the result is "Copy (1) of report.txt". "Copy (1) of report" has "(" at 5
// and ")" at 7, so n is 1, the rest starts at 12, and the result is "Copy (2) of report.txt".
std::string CFileOperation::GetCopyName(const std::string& sPath) {
    auto slash = sPath.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : sPath.substr(0, slash + 1);
    std::string file = sPath.substr(folder.size());
    auto dot = file.find_last_of('.');
    std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);

    std::string newName;
    auto open = name.find('('), close = name.find(')');
    if (name.find("Copy ") == std::string::npos) {
        newName = "Copy of " + name + ext;
    } else if (open != std::string::npos && close != std::string::npos) {
        int n = std::atoi(name.substr(open + 1, close > open ? close - open - 1 : 0).c_str());
        std::string rest = close + 5 <= name.size() ? name.substr(close + 5) : std::string();
        newName = tw::Format("%s%d%s%s%s", "Copy (", n + 1, ") of ", rest.c_str(), ext.c_str());
    } else if (open != std::string::npos) {
        newName = "Copy of " + name + ext;
    } else {
        newName = "Copy (1) of " + (name.size() > 8 ? name.substr(8) : std::string()) + ext;
    }
    return folder + newName;
}

void CFileOperation::FindFile(const std::string& sSearchPath, const std::string& sFileName,
                              bool& bFound, std::string& sResult) {
    TRACE_FUNCTION_ARGS("CFileOperation::FindFile", "sSearchPath: %s, sFileName: %s",
                        sSearchPath.c_str(), sFileName.c_str());
    bFound = false;
    std::error_code ec;
    for (const auto& entry : SortedEntries(sSearchPath, ec)) {
        if (bFound)
            break;
        std::string name = tw::PathText(entry.path().filename());
        if (entry.is_directory(ec))
            FindFile(tw::PathText(entry.path()), sFileName, bFound, sResult);
        if (tw::EqualsNoCase(name, sFileName)) {
            bFound = true;
            sResult = "file://" + tw::PathText(entry.path());
        }
    }
}
