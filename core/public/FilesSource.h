#pragma once
// Where files of one kind (catalogs, driver, application or hotfix packages) are looked up:
// the configured local folders, or the download folder in web mode.
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "CoreApi.h"

class TW_CORE_API CFilesSource {
public:
    CFilesSource() = default;
    explicit CFilesSource(std::vector<std::string> paths) : m_paths(std::move(paths)) {}

    const std::vector<std::string>& GetPaths() const { return m_paths; }
    void ClearPaths() { m_paths.clear(); }
    void AddPath(const std::string& sPath) { m_paths.push_back(sPath); }
    void SetInternetMode(bool bInternet) { m_fInternetMode = bInternet; }
    bool IsInternetMode() const { return m_fInternetMode; }
    void SetInternetFolder(const std::string& sFolder) { m_sInternetMode = sFolder; }
    const std::string& GetInternetFolder() const { return m_sInternetMode; }

    void ExpandEnvironmentStringsA();
    void MakeAbsolutePath(const std::string& szBase);
    // One level-4 trace line under the label: the download folder or the quoted paths.
    void TraceDump(const char* szLabel) const;
    std::string Describe() const;

    std::string FindFilesFullPath(const std::string& sPackageName) const;
    std::string FindFilesFolder(const std::string& sPackageName) const;

    // While on, each folder tree is read once and its names remembered, so that a scan looking
    // up thousands of files does not walk the same trees thousands of times. Only for spans in
    // which the folders do not change.
    void SetCachedLookups(bool bOn) const;

private:
    std::string Search(const std::string& folder, const std::string& name) const;

    std::vector<std::string> m_paths;
    bool m_fInternetMode = false;
    std::string m_sInternetMode;
    mutable bool m_bCaching = false;
    // folder → lower-case name → the first full path the recursive search would find
    mutable std::map<std::string, std::unordered_map<std::string, std::string>> m_index;
};

// Turns cached lookups on for a set of sources until the object goes.
class TW_CORE_API CScopedLookupCache {
public:
    explicit CScopedLookupCache(std::vector<const CFilesSource*> sources);
    ~CScopedLookupCache();
    CScopedLookupCache(const CScopedLookupCache&) = delete;
    CScopedLookupCache& operator=(const CScopedLookupCache&) = delete;

private:
    std::vector<const CFilesSource*> m_sources;
};
