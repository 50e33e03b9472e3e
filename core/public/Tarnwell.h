#pragma once
// The engine of the update system: one object per process through which the front ends reach
// the scan, the install run, the web service and the settings.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CoreApi.h"
#include "model/BIOSPackage.h"
#include "model/DownloadPackage.h"
#include "model/InstallOutcome.h"
#include "model/PackageDescription.h"
#include "model/PackageEx.h"
#include "model/PackageVerdict.h"
#include "public/EngineTypes.h"
#include "public/StatusMessage.h"

class CTarnwellConfig;
class CBIOSUpdate;
// The parts that do the work, each with its own state.
class CRunState;
class CWebClient;
class CScanResults;
class CInstallRun;

class TW_CORE_API CTarnwell {
public:
    // Receivers of status messages (the front ends'), kept by the run's state.
    using CTarnwellMsgCallback = CStatusReceiver;
    template <typename T>
    using TTarnwellMsgCallback = TStatusReceiver<T>;

    static CTarnwell& Instance();

    // ---- Lifecycle and state
    void Init(eExecutableType eType);
    // Removes the rescan entry of an installation run that did not end. A front end calls it
    // once it holds the single-instance mutex: then no window's run is under way.
    static void RemoveLeftoverRescanEntry();
    void Finalize();
    void Reset();
    void CleanUp();
    eStatus GetTarnwellStatus() const;
    void SetTarnwellStatus(eStatus status);
    eExecutableType GetTarnwellExecutableType() const { return m_eExecutableType; }
    bool GetConfigStatus() const { return m_bConfigStatus; }
    bool IsInstalled() const { return m_bInstalled; }
    bool IsInstalledRunning() const { return m_bInstalledRunning; }
    static bool IsElevated();
    static std::string GetApplicationDirectory();
    std::string GetHttpUserAgentString();
    int GetInitialScanHoursToWait() const { return 48; }

    // ---- Status messages and cancel
    void AddMsgCallback(CTarnwellMsgCallback* pCallback);
    void RemoveMsgCallback(CTarnwellMsgCallback* pCallback);
    bool SendStatusMessage(eStatusMessage message,
                           std::initializer_list<StatusParam> parameters = {});
    void Cancel();
    void ResetCancel();
    bool IsCancel() const;
    void SetIgnoreCancel(bool bIgnore);
    // The check long operations make between their steps: true means stop.
    bool CheckCancel();

    // ---- Reboot flags
    bool IsRebootRequired() const;
    void SetRebootRequired(bool b = true);
    bool ForceReboot() const;
    void SetForceReboot(bool b);
    bool DoShutdownInsteadOfReboot() const;
    void SetShutdownInsteadOfReboot(bool b);
    // The run's shared state, for the engine's parts.
    CRunState& RunState();

    // ---- Settings
    bool IsInternetEnabled() const;
    bool IsInternetMode() const;
    void SetInternetMode(bool bEnabled);
    bool IsTWCmdSelfUpdateAllowed() const;
    std::string GetTWGuiLogFilePath() const;
    bool GetTWGuiLogEnabled() const;
    bool GetTWGuiLogAppend() const;
    std::string GetTWCmdLogFilePath() const;
    bool GetTWCmdLogEnabled() const;
    bool GetTWCmdLogAppend() const;
    bool SetProxyPassword(const std::string& sPassword);
    uint32_t GetInternetSecurityIgnoreFlags() const;
    // The GUI's question whether a certificate problem (a system error number and its text) may
    // be accepted; without one, none is.
    using CertificateQuestion = std::function<bool(long error, const std::string& text)>;
    void SetCertificateQuestion(CertificateQuestion question);
    bool AcceptCertificateProblem(long error, const std::string& text);
    void SetInternetSecurityIgnoreFlags(uint32_t flags);
    std::string GetExtractionPath() const;
    CTarnwellConfig* GetConfig() const { return m_pConfig.get(); }

    // ---- Web service
    eResult GetXMLFromInternet();
    // The service endpoints: the defaults, or those of a valid URL file in `sDirectory`.
    void LoadTarnwellWebServiceUrls(const std::string& sDirectory);
    // Where web mode keeps the catalog it downloaded.
    std::string XmlDownloadFolder() const;
    std::string GetLastFailureMessage() const;
    std::string GetTarnwellWebServiceUrl() const;
    std::string GetTarnwellWebServiceSessionUrl() const;
    bool IsTarnwellWebServiceCustomUrl() const;
    std::string GetTarnwellInstantUrl();
    std::string GetTarnwellSetupUrl();
    int GetWebPermissionStatus();
    void SetWebPermissionStatus(int status);
    bool IsHELog();

    // ---- Catalog
    bool FindXmlDB(const std::string& sFileName);
    bool OpenMainXMLFile();
    bool FindSystem_Win32BaseBoard();
    std::string GetMarketingName();
    std::string GetUniqueSystemID();
    // The main catalog file in use; empty when none was found.
    std::string GetMainCatalogPath() const;
    int GetAllPackages(bool bSkipDescriptionLookup);
    std::string GetPackageIDForDownload(int index);
    bool SearchForUpdates();
    bool ExtractPackageInfo(const std::string& sPackageDependency, const std::string& sType,
                            const std::string& sMethod);

    // ---- Scan results
    bool ScanSystem();
    void ScanSystemForApplications();
    void ScanSystemForDrivers();
    void ScanSystemForHotfixes();
    int IsSpecificDeviceInstalled(CApplication* pApplication);
    bool ForceInstallation();
    bool BlockDriverInstallByHistory(const std::string& sHardwareID,
                                     const std::string& sOldDriverDate,
                                     const std::string& sNewXmlDate);
    void UpdateDriverInstallHistory(const std::string& sHardwareID,
                                    const std::string& sOldDriverDate,
                                    const std::string& sNewXmlDate);
    const CompatibleDriverPackageList& GetCompatibleDriverPackages() const;
    const CompatibleDriverPackageList& GetCompatibleDriverPackagesWithoutDependencies();
    const CompatibleApplicationPackageList& GetCompatibleApplicationPackages() const;
    const CompatibleApplicationPackageList& GetCompatibleApplicationPackagesWithoutDependencies();
    const CompatibleHotfixPackageList& GetCompatibleHotfixes() const;
    CPackageDriver* FindCompatibleDriverPackage(const std::string& sPackageID);
    CPackageApplication* FindCompatibleApplicationPackage(const std::string& sPackageID);
    CPackageEx* FindPackage(const std::string& sPackageID);
    // The reference to the parent package that a dependency carries; empty for a package of
    // its own.
    static std::string GetParentReference(const CPackageEx* pPackage);
    // The package whose installation messages are under way: a driver package that fits two
    // devices is two packages of one ID, and the messages name the device of this one.
    CPackageEx* GetInstallingPackage() const;
    // The package of an installation message: the one under way when the ID is its, else the
    // first of that ID.
    CPackageEx* FindMessagePackage(const std::string& sPackageID);
    CHotfix* FindHotfix(const std::string& sPackageID);
    static int IsCompressed(const CPackageDriver* pPackage);
    const std::set<std::string>& GetInstalledPackageIDs() const;
    const std::vector<DriverDescription>& GetDriverDescriptions() const;
    std::string GetScanResultFilePath() const;
    // Why the packages of this model's catalog that the scan does not offer are not.
    const std::vector<PackageVerdict>& GetPackageVerdicts() const;

    // ---- Install list and download
    void AddPackageToInstall(CPackageEx* pPackage, bool bAddDependencies,
                             bool bSkipDependencyPackages);
    void AddPackagesToInstall(const std::set<CPackageEx*>& packages, bool bAddDependencies,
                              bool bSkipDependencyPackages);
    int GetInstallPackageCount() const;
    void Install();
    void ResetInstallationFiles();
    void RemoveParentRefsDriver();
    void RemoveParentRefsApplication();
    void RemoveUnneededAdditionalPackages();
    // The BIOS update the service offered for this machine (web mode), and queueing it.
    CBIOSUpdate* GetBIOSUpdate();
    void AddBIOSUpdateToInstall(CBIOSPackage* pPackage);
    const std::vector<std::unique_ptr<CDownloadPackage>>& GetDownloadPackages() const;
    void StartDownload(bool bWaitForFinish);
    void CancelDownload();
    // A package's status for the web session: "if" install finished, "ds"/"df" download
    // started/finished, with the code of the step.
    void ReportSessionStatus(const std::string& sPackageID, const char* sType, long long nCode);
    int GetDownloadPackageCount() const;
    void ResetDownloadFiles();
    bool SetSystemRestorePoint();
    // What became of each package the install runs since Init tried, dependencies included.
    const std::vector<InstallOutcome>& GetInstallOutcomes() const;

    // ---- Extraction
    // With `bReplaceFolder` the destination folder is replaced as a whole.
    bool ExtractZip(const std::string& sZipFile, const std::string& sDestinationPath,
                    bool bReplaceFolder = false);
    bool WinZipExtractionPackage(CPackageEx* pPackage);
    bool CopyAndExtractPackageToTempFolder(CPackageEx* pPackage,
                                           const std::string& sDestinationBase);

    // ---- Machine checks and operating system
    static bool IsSupportedOSVersion();
    bool IsNotebook();
    eACStatus CheckNotebookCondition();
    static bool IsSupportedBaseBoard();
    static bool IsSupportedComputerSystem();
    static bool IsBitLockerActive();

private:
    CTarnwell();
    ~CTarnwell();
    CTarnwell(const CTarnwell&) = delete;
    CTarnwell& operator=(const CTarnwell&) = delete;
    void ClearPackages();
    // Hands the parts the settings and who watches the run.
    void ConfigureParts();

    eExecutableType m_eExecutableType = ExecutableGui;
    std::unique_ptr<CTarnwellConfig> m_pConfig;
    bool m_bConfigStatus = true;
    bool m_bInstalled = false;
    bool m_bInstalledRunning = false;
    std::unique_ptr<CRunState> m_pRun;
    std::unique_ptr<CWebClient> m_pWeb;
    std::unique_ptr<CScanResults> m_pScan;
    std::unique_ptr<CInstallRun> m_pInstall;
};
