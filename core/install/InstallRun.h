#pragma once
// The install run: the install list with the dependencies that travel with each package, the
// download list that fetches their files, and the run that unpacks every package into its own
// folder and then installs them, each by its kind's installer.
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CoreApi.h"
#include "engine/RunState.h"
#include "install/DownloadList.h"
#include "model/BIOSPackage.h"
#include "model/InstallOutcome.h"
#include "model/PackageEx.h"

class CTarnwellConfig;
class CScanResults;
class CWebClient;
class CBIOSUpdate;
class CHttpDownload;

class CInstallRun {
public:
    CInstallRun(CRunState& run, CScanResults& scan, CWebClient& web);
    ~CInstallRun();
    CInstallRun(const CInstallRun&) = delete;
    CInstallRun& operator=(const CInstallRun&) = delete;

    // The engine's settings (none before it starts and after it ends) and whether a person
    // watches the run.
    void Configure(CTarnwellConfig* config, bool interactive);

    // ---- The install list: inputs packages of the scan's lists; outputs the list and the
    // download records of the files that come from the web.
    void AddPackageToInstall(CPackageEx* pPackage, bool bAddDependencies,
                             bool bSkipDependencyPackages);
    void AddPackagesToInstall(const std::set<CPackageEx*>& packages, bool bAddDependencies,
                              bool bSkipDependencyPackages);
    void AddBIOSUpdateToInstall(CBIOSPackage* pPackage);
    int Count() const { return static_cast<int>(m_installList.size()); }
    void ClearList() { m_installList.clear(); }
    // Drops dependencies whose parent package is not on the list.
    void RemoveUnneededAdditionalPackages();
    static std::string GetParentReference(const CPackageEx* pPackage);
    // The BIOS update the service offered for this machine (web mode).
    CBIOSUpdate* BIOSUpdate();

    // ---- Downloads: inputs the records; outputs the files, whole and checked, or none.
    const std::vector<std::unique_ptr<CDownloadPackage>>& Downloads() const {
        return m_downloads.records();
    }
    int DownloadCount() const { return m_downloads.Count(); }
    void ClearDownloads() { m_downloads.Clear(); }
    void StartDownload(bool bWaitForFinish);
    void CancelDownload();

    // ---- The run: inputs the list; outputs installed packages, status messages, the reboot
    // need, and the XML log and session reports of each package.
    void Install();
    // The package whose installation messages are under way.
    CPackageEx* Installing() const { return m_pInstalling; }
    // What became of each package the install runs since the engine started tried, in order,
    // dependencies included.
    const std::vector<InstallOutcome>& Outcomes() const { return m_outcomes; }
    bool SetSystemRestorePoint();
    // With `bReplaceFolder` the destination folder is replaced as a whole.
    static bool ExtractZip(const std::string& sZipFile, const std::string& sDestinationPath,
                           bool bReplaceFolder = false);
    bool WinZipExtractionPackage(CPackageEx* pPackage);
    bool CopyAndExtractPackageToTempFolder(CPackageEx* pPackage,
                                           const std::string& sDestinationBase);
    // Lets go of everything the run holds (the end of the engine).
    void Release();

private:
    bool Send(eStatusMessage message, std::initializer_list<StatusParam> parameters = {}) {
        return m_run.Send(message, parameters);
    }
    bool IsInternetMode() const;
    std::string GetExtractionPath() const;

    bool AddDownloadPackage(CPackageEx* pPackage, bool bAddDependencies,
                            bool bSkipDependencyPackages);
    void AddDownloadDependencies(CPackageEx* pPackage);
    // Appends the download record of a package's file unless the package has one; the file
    // name is the location's last part, the target path the record's. True when a record was
    // added.
    bool AddDownloadRecord(const std::string& sPackageID, const std::string& sLocation,
                           const CDownloadPackage::Checks& checks, std::string* pFileName,
                           std::string* pTargetPath);
    // False when the package's file was to be downloaded and did not arrive checked.
    bool DownloadArrived(const CPackageEx* pPackage) const;
    template <typename List, typename InstallOne>
    void HandleDependencies(const List& list, CPackageEx* pPackage, const std::string& sType,
                            bool bInstall, InstallOne installOne);
    void InstallApplicationDependencies(CPackageEx* pPackage, const std::string& sType,
                                        bool bInstall);
    void InstallDriverDependencies(CPackageEx* pPackage, const std::string& sType, bool bInstall);
    void PreparePackageForInstallation(CPackageEx* pPackage);
    // Notes the outcome of unpacking a package; a package that failed is not installed.
    void Prepared(CPackageEx* pPackage, bool bExtracted);
    void NotPrepared(CPackageEx* pPackage);
    // True when the package was prepared; otherwise logs why not and reports the failure.
    bool IsPrepared(CPackageEx* pPackage);
    struct PackageMessages {
        eStatusMessage init, finished, failed;
    };
    template <typename Package, typename InstallOne>
    bool InstallWithDependencies(Package* pPackage, int nNumber, int nCount,
                                 const PackageMessages& messages, InstallOne installOne);
    void InstallApplicationWithDependencies(CPackageApplication* pPackage, int nNumber, int nCount);
    void InstallDriverWithDependencies(CPackageDriver* pPackage, int nNumber, int nCount);
    bool InstallApplication(CPackageApplication* pPackage);
    // Runs a package's setup program (an ".msi" through msiexec.exe) and judges its exit code;
    // sets `*pReboot` when the installer service asks for a restart.
    bool RunSetup(const std::string& sPackageID, const std::string& sPath,
                  const std::string& sParameters, bool* pReboot);
    int SetupTimeoutSeconds() const;
    // Logs and reports a package whose description names a file outside its folder; false.
    bool RefuseOutsidePath(const std::string& sPackageID, const std::string& sName);
    bool InstallDriver(CPackageDriver* pPackage);
    bool InstallBIOS(CBIOSPackage* pPackage);
    bool PrepareHotfix(CHotfix* pHotfix, const std::string& sExtractionFolder);
    bool RunHotfixInstallation(CHotfix* pHotfix);
    void InstallHotfix(CHotfix* pHotfix, int nNumber, int nCount);

    // Runs one package's installer and notes its outcome; the installer adds what it learns
    // (its program's exit code, a reboot need, why it failed) through the Note functions.
    bool Recorded(CPackageEx* pPackage, const std::function<bool()>& install);
    void NoteExitCode(int64_t code);
    void NoteReboot();
    void NoteProblem(const std::string& problem);

    CRunState& m_run;
    CScanResults& m_scan;
    CWebClient& m_web;
    CTarnwellConfig* m_pConfig = nullptr;
    bool m_bInteractive = false;
    std::vector<CPackageEx*> m_installList;
    CDownloadList m_downloads;
    std::unique_ptr<CHttpDownload> m_pDownloader;
    std::unique_ptr<CBIOSUpdate> m_pBIOSUpdate;
    CPackageEx* m_pInstalling = nullptr;
    std::map<CPackageEx*, std::string> m_unprepared;  // of the running installation, with why
    std::vector<InstallOutcome> m_outcomes;
    InstallOutcome* m_pOutcome = nullptr;  // of the installer under way
};
