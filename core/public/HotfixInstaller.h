#pragma once
// Which of the maker's approved Windows updates this machine lacks.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CoreApi.h"
#include "model/PackageEx.h"
#include "model/PackageVerdict.h"

class CTarnwellConfig;

class TW_CORE_API CHotfixInstaller {
public:
    CHotfixInstaller(const std::string& sFileName, const CTarnwellConfig& config);

    // The number of compatible hotfixes for these candidate package IDs (and those of the list
    // file).
    int ScanSystem(const std::vector<std::string>& packageIDs);
    CHotfix* FindHotfix(const std::string& sID) const;
    const std::vector<CHotfix*>& GetCompatibleHotfixes() const { return m_compatible; }
    const std::set<std::string>& GetInstalledUpdates() const { return m_installed; }
    const std::string& GetListFilePath() const { return m_sListFile; }

    static bool ForceInstallation();
    // Why the scan did not offer an update it read; none for one it offers or never saw.
    const PackageVerdict* WhyNot(const std::string& sID) const;

private:
    // Notes why an update is not offered; the first reason for an ID stays.
    void NotOffered(const std::string& sID, eVerdict verdict, const std::string& sDetail,
                    const CHotfix* pHotfix = nullptr);
    void ReadHotfixFromWMI();
    void ScanRegistry();
    void ReadListFile();
    void FindPackageFiles();
    bool ReadAllHotfixes();
    void FindCompatibleHotfixes();

    std::string m_sListFile;
    std::set<std::string> m_installed;
    std::vector<std::unique_ptr<CHotfix>> m_hotfixes;
    std::vector<CHotfix*> m_compatible;
    std::vector<std::pair<std::string, std::string>> m_packageFiles;
    std::map<std::string, PackageVerdict> m_notOffered;  // by package ID
    const CTarnwellConfig& m_config;
};
