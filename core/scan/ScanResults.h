#pragma once
// The scan and what it found: the model's catalog and its package descriptions, the machine's
// devices taken once per scan, and the lists of compatible drivers, applications and Windows
// updates that are newer than what the machine has.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CoreApi.h"
#include "engine/RunState.h"
#include "model/PackageDescription.h"
#include "model/PackageEx.h"
#include "model/PackageVerdict.h"
#include "scan/DriverMatching.h"

class CTarnwellConfig;
class CMainCatalog;
class CHotfixInstaller;
namespace pugi {
class xml_document;
}

class CScanResults {
public:
    explicit CScanResults(CRunState& run);
    ~CScanResults();
    CScanResults(const CScanResults&) = delete;
    CScanResults& operator=(const CScanResults&) = delete;

    // The engine's settings (none before it starts and after it ends) and whether a person
    // watches the run (a window): only then may a finding wait for a click.
    void Configure(CTarnwellConfig* config, bool interactive);

    // ---- The catalog: inputs the files source of the settings; outputs the model's entries.
    bool FindXmlDB(const std::string& sFileName);
    bool OpenMainXMLFile();
    bool FindSystem_Win32BaseBoard();
    std::string GetMarketingName();
    std::string GetUniqueSystemID();
    // The main catalog file found; empty when none was.
    std::string CatalogPath() const;
    int GetAllPackages(bool bSkipDescriptionLookup);
    std::string GetPackageIDForDownload(int index);
    // Reads every entry's description (and its dependencies') into the description lists.
    bool SearchForUpdates();
    bool ExtractPackageInfo(const std::string& sPackageDependency, const std::string& sType,
                            const std::string& sMethod);
    // Lets go of the documents an install run no longer needs.
    void ReleaseDocuments();
    void ReleaseCatalog();

    // ---- The scan: inputs the descriptions and the machine; outputs the compatible lists.
    // False when a cancel stopped it between its steps.
    bool Scan();
    void ScanApplications();
    void ScanDrivers();
    void ScanHotfixes();
    int IsSpecificDeviceInstalled(CApplication* pApplication);
    static bool ForceInstallation();
    // Notes the time of this scan in the product key and writes the IDs on offer (the BIOS
    // update's, when there is one) to `sPath`; a file that cannot be written is left out.
    void RecordScan(const std::string& sPath, const std::string& sBIOSPackageID);

    // ---- The results
    const CompatibleDriverPackageList& Drivers() const { return m_drivers; }
    const CompatibleApplicationPackageList& Applications() const { return m_applications; }
    const CompatibleHotfixPackageList& Hotfixes() const;
    const CompatibleDriverPackageList& DriversWithoutDependencies();
    const CompatibleApplicationPackageList& ApplicationsWithoutDependencies();
    CPackageDriver* FindDriver(const std::string& sPackageID) const;
    CPackageApplication* FindApplication(const std::string& sPackageID) const;
    CHotfix* FindHotfix(const std::string& sPackageID) const;
    CPackageEx* FindPackage(const std::string& sPackageID) const;
    const std::set<std::string>& InstalledPackageIDs() const { return m_installedPackageIDs; }
    const std::vector<DriverDescription>& DriverDescriptions() const { return m_descriptions; }
    // Why the packages of the catalog that the scan does not offer are not, in the order they
    // were found; a package ID once (its first reason). A package offered for one device may
    // stand here for another.
    const std::vector<PackageVerdict>& Verdicts() const { return m_verdicts; }
    // A dependency whose parent package is installed already stands on its own.
    void RemoveParentRefsDriver();
    void RemoveParentRefsApplication();
    void Clear();

private:
    bool OpenPackageFile(const std::string& sFile);
    void TakeDevices();
    // A driver package for `device`, or for no device (a static package) when it is null.
    void AddCompatibleDriver(const DriverDescription& description, size_t inf, size_t entry,
                             const tw::scan::ScanDevice* device, int nMatchLevel,
                             const std::string& sMatchedHardwareID);
    bool IsInternetMode() const;
    // Notes why a package is not offered; the first reason for an ID stays.
    void Note(PackageVerdict verdict);
    void NoteUnread(const std::string& sPackageID, eVerdict verdict, const std::string& sDetail);
    void NoteDriverVerdicts(const tw::scan::DriverMatchResult& result);

    CRunState& m_run;
    CTarnwellConfig* m_pConfig = nullptr;
    bool m_bInteractive = false;
    std::unique_ptr<CMainCatalog> m_pCatalog;
    std::unique_ptr<pugi::xml_document> m_pPackageDocument;
    std::vector<DriverDescription> m_descriptions;
    std::vector<std::unique_ptr<CApplication>> m_applicationDescriptions;
    std::vector<std::string> m_hotfixPackageIDs;
    // The present devices of the running scan, taken once at its start.
    std::vector<tw::scan::ScanDevice> m_devices;
    bool m_bDevicesTaken = false;
    tw::scan::IdSet m_presentIds;
    std::vector<std::unique_ptr<CPackageEx>> m_ownedPackages;
    std::set<std::string> m_installedPackageIDs;
    std::unique_ptr<CHotfixInstaller> m_pHotfixInstaller;
    CompatibleDriverPackageList m_drivers;
    CompatibleApplicationPackageList m_applications;
    CompatibleHotfixPackageList m_noHotfixes;
    CompatibleDriverPackageList m_driversWithoutDependencies;
    CompatibleApplicationPackageList m_applicationsWithoutDependencies;
    bool m_bDriversWithoutDependenciesBuilt = false;
    bool m_bApplicationsWithoutDependenciesBuilt = false;
    std::vector<PackageVerdict> m_verdicts;
    std::set<std::string> m_notedIds;
    // Whether the description just read was refused as not for this system.
    bool m_bNotForThisSystem = false;
};
