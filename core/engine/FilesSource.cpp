/*
 * Finds a package file by name among a CFilesSource's folders: the download folder in internet
 * mode, or else the configured paths from last to first. Search either walks the tree through
 * CFileOperation::FindFile, or, while cached lookups are on, builds one index per folder with
 * IndexTree and answers from it. CScopedLookupCache switches caching on for a set of sources
 * during its lifetime and off at its end, and the indexes are cleared on both switches. The paths
 * can be environment-expanded and made absolute in place, and Describe renders the source for
 * traces.
 */
#include "public/FilesSource.h"

#include <algorithm>
#include <filesystem>

#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "engine/PathFunctions.h"
#include "public/FileOperation.h"

namespace {

// Length of the prefix that FindFile puts before its result; Search strips it.
constexpr size_t kFileUrlPrefix = 7;  // "file://"

// Names below `folder` in the order the recursive search checks them: a folder's contents
// before the folder itself; the first path of each name is kept.
void IndexTree(const std::filesystem::path& folder,
               std::unordered_map<std::string, std::string>& index) {
    // The lower-case name serves both as the sort key and as the index key.
    struct Entry {
        std::string lower;
        std::string path;
        bool folder;
    };
    std::error_code ec;
    std::vector<Entry> entries;
    // The listing stops at the first error, and the entries read so far are still indexed.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        // The entry's own name, and its path with '/' (Windows joins the entry with '\\'), both
        // in UTF-8.
        entries.push_back({tw::ToLower(tw::PathText(it->path().filename())),
                           tw::GenericPathText(it->path()), it->is_directory(ec)});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.lower < b.lower; });
    // Subfolders are indexed before their own names are added. try_emplace keeps the first path
    // stored, so a name already met earlier in the walk is not replaced.
    for (Entry& entry : entries) {
        if (entry.folder)
            IndexTree(tw::FsPath(entry.path), index);
        index.try_emplace(std::move(entry.lower), std::move(entry.path));
    }
}

// The text before the last '/', with trailing slashes trimmed but a lone "/" kept. Example:
// "/pkgs/a/setup.exe" gives "/pkgs/a". A path with no slash, or with its only slash at the start,
// gives an empty string.
std::string FolderOf(const std::string& path) {
    std::string folder =
        path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

}  // namespace

// Cached indexes are keyed by the folder text exactly as given, and the first search of a folder
// builds its index. Both ways return an empty string when the name is not found.
std::string CFilesSource::Search(const std::string& folder, const std::string& name) const {
    if (m_bCaching) {
        auto [it, added] = m_index.try_emplace(folder);
        if (added)
            IndexTree(tw::FsPath(folder), it->second);
        auto hit = it->second.find(tw::ToLower(name));
        return hit == it->second.end() ? std::string() : hit->second;
    }
    bool found = false;
    std::string result;
    CFileOperation::FindFile(folder, name, found, result);
    return found ? result.substr(kFileUrlPrefix) : std::string();
}

// Clearing on every switch keeps an index from outliving its caching period.
void CFilesSource::SetCachedLookups(bool bOn) const {
    m_bCaching = bOn;
    m_index.clear();
}

CScopedLookupCache::CScopedLookupCache(std::vector<const CFilesSource*> sources)
    : m_sources(std::move(sources)) {
    for (const CFilesSource* source : m_sources)
        source->SetCachedLookups(true);
}

CScopedLookupCache::~CScopedLookupCache() {
    for (const CFilesSource* source : m_sources)
        source->SetCachedLookups(false);
}

void CFilesSource::ExpandEnvironmentStringsA() {
    for (std::string& path : m_paths)
        path = MscExpandEnvironmentStrings(path);
}

void CFilesSource::MakeAbsolutePath(const std::string& szBase) {
    for (std::string& path : m_paths)
        path = MscMakeAbsolutePath(szBase, path);
}

// For example, two paths give "'/a';'/b'"; no paths give an empty string.
std::string CFilesSource::Describe() const {
    if (m_fInternetMode)
        return "internet mode: '" + m_sInternetMode + "'";
    std::string text;
    for (const std::string& path : m_paths) {
        if (!text.empty())
            text += ";";
        text += "'" + path + "'";
    }
    return text;
}

void CFilesSource::TraceDump(const char* szLabel) const {
    TRACE_RECORD("CFilesSource::TraceDump", "Internal", tw::trace::kVerbose, szLabel, "%s",
                 Describe().c_str());
}

// In internet mode a miss still returns the path the file would have in the download folder. In
// folder mode a miss returns an empty string.
std::string CFilesSource::FindFilesFullPath(const std::string& sPackageName) const {
    TRACE_FUNCTION_ARGS("CFilesSource::FindFilesFullPath", "sPackageName='%s', m_fInternetMode=%s",
                        sPackageName.c_str(), m_fInternetMode ? "true" : "false");
    if (m_fInternetMode) {
        std::string hit = Search(m_sInternetMode, sPackageName);
        return hit.empty() ? m_sInternetMode + "/" + sPackageName : hit;
    }
    // Later folders of the configuration win.
    for (auto it = m_paths.rbegin(); it != m_paths.rend(); ++it) {
        std::string hit = Search(*it, sPackageName);
        if (!hit.empty())
            return hit;
    }
    return {};
}

// Unlike FindFilesFullPath, a miss in internet mode returns an empty string and traces a warning.
std::string CFilesSource::FindFilesFolder(const std::string& sPackageName) const {
    TRACE_FUNCTION_ARGS("CFilesSource::FindFilesFolder", "sPackageName='%s'", sPackageName.c_str());
    if (m_fInternetMode) {
        std::string hit = Search(m_sInternetMode, sPackageName);
        if (hit.empty()) {
            TRACE_INTERNAL(tw::trace::kWarning, "File not found",
                           "m_sInternetMode='%s', sPackageName='%s'", m_sInternetMode.c_str(),
                           sPackageName.c_str());
            return {};
        }
        return FolderOf(hit);
    }
    for (auto it = m_paths.rbegin(); it != m_paths.rend(); ++it) {
        std::string hit = Search(*it, sPackageName);
        if (!hit.empty())
            return FolderOf(hit);
    }
    return {};
}
