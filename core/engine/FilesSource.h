#pragma once
// Where files of one kind (catalogs, driver, application or hotfix packages) are looked up:
// the configured local folders, or the download folder in web mode.
#include <string>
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

  private:
    std::vector<std::string> m_paths;
    bool m_fInternetMode = false;
    std::string m_sInternetMode;
};
