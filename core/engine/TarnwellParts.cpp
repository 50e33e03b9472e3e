// The facade's forwards to the parts that own the work: the scan (CScanResults), the install run
// (CInstallRun) and the web client (CWebClient); and the person's permission for web scans.
#include <fstream>

#include "StringUtil.h"
#include "Utf8Path.h"
#include "engine/RunState.h"
#include "install/InstallRun.h"
#include "public/BIOSUpdate.h"
#include "public/Tarnwell.h"
#include "public/TarnwellConfig.h"
#include "scan/DriverHistory.h"
#include "scan/MachineChecks.h"
#include "scan/ScanResults.h"
#include "web/WebClient.h"
#include "web/WebSession.h"

namespace {
// Holds the person's web scan permission as a single character, 1 or 0, in the shared data folder.
constexpr const char* kWebStatusFile = "webstatus.dat";
}  // namespace

// ---- Lifecycle, status messages and the run's state

CRunState& CTarnwell::RunState() {
    // The run-state accessors below forward to the one CRunState that the scan, web and install
    // parts were built with, so a cancel or reboot flag set here is seen by all of them.
    return *m_pRun;
}

eStatus CTarnwell::GetTarnwellStatus() const {
    return m_pRun->Status();
}

void CTarnwell::SetTarnwellStatus(eStatus status) {
    m_pRun->SetStatus(status);
}

void CTarnwell::Cancel() {
    m_pRun->Cancel();
}

void CTarnwell::ResetCancel() {
    m_pRun->ResetCancel();
}

bool CTarnwell::IsCancel() const {
    return m_pRun->IsCancel();
}

void CTarnwell::SetIgnoreCancel(bool bIgnore) {
    m_pRun->SetIgnoreCancel(bIgnore);
}

bool CTarnwell::CheckCancel() {
    return m_pRun->CheckCancel();
}

bool CTarnwell::IsRebootRequired() const {
    return m_pRun->IsRebootRequired();
}

void CTarnwell::SetRebootRequired(bool b) {
    m_pRun->SetRebootRequired(b);
}

bool CTarnwell::ForceReboot() const {
    return m_pRun->ForceReboot();
}

void CTarnwell::SetForceReboot(bool b) {
    m_pRun->SetForceReboot(b);
}

bool CTarnwell::DoShutdownInsteadOfReboot() const {
    return m_pRun->ShutdownInsteadOfReboot();
}

void CTarnwell::SetShutdownInsteadOfReboot(bool b) {
    m_pRun->SetShutdownInsteadOfReboot(b);
}

uint32_t CTarnwell::GetInternetSecurityIgnoreFlags() const {
    // Certificate handling belongs to the web client, which keeps the ignore flags and the
    // question callback.
    return m_pWeb->SecurityIgnoreFlags();
}

void CTarnwell::SetCertificateQuestion(CertificateQuestion question) {
    // Ownership of the callback passes to the web client.
    m_pWeb->SetCertificateQuestion(std::move(question));
}

bool CTarnwell::AcceptCertificateProblem(long error, const std::string& text) {
    return m_pWeb->AcceptCertificateProblem(error, text);
}

void CTarnwell::SetInternetSecurityIgnoreFlags(uint32_t flags) {
    m_pWeb->SetSecurityIgnoreFlags(flags);
}

std::string CTarnwell::GetLastFailureMessage() const {
    return m_pWeb->LastFailureMessage();
}

std::string CTarnwell::GetTarnwellWebServiceUrl() const {
    return m_pWeb->ServiceUrl();
}

std::string CTarnwell::GetTarnwellWebServiceSessionUrl() const {
    return m_pWeb->SessionUrl();
}

bool CTarnwell::IsTarnwellWebServiceCustomUrl() const {
    return m_pWeb->IsCustomUrl();
}

const CompatibleDriverPackageList& CTarnwell::GetCompatibleDriverPackages() const {
    // Returns a reference into the scan part's own list, not a copy.
    return m_pScan->Drivers();
}

const CompatibleApplicationPackageList& CTarnwell::GetCompatibleApplicationPackages() const {
    return m_pScan->Applications();
}

CPackageEx* CTarnwell::GetInstallingPackage() const {
    // Can be null; FindMessagePackage checks for that before comparing IDs.
    return m_pInstall->Installing();
}

const std::set<std::string>& CTarnwell::GetInstalledPackageIDs() const {
    return m_pScan->InstalledPackageIDs();
}

const std::vector<DriverDescription>& CTarnwell::GetDriverDescriptions() const {
    return m_pScan->DriverDescriptions();
}

const std::vector<std::unique_ptr<CDownloadPackage>>& CTarnwell::GetDownloadPackages() const {
    return m_pInstall->Downloads();
}

// ---- Catalog and scan

bool CTarnwell::FindXmlDB(const std::string& sFileName) {
    return m_pScan->FindXmlDB(sFileName);
}
bool CTarnwell::OpenMainXMLFile() {
    return m_pScan->OpenMainXMLFile();
}
bool CTarnwell::FindSystem_Win32BaseBoard() {
    return m_pScan->FindSystem_Win32BaseBoard();
}
std::string CTarnwell::GetMarketingName() {
    return m_pScan->GetMarketingName();
}
std::string CTarnwell::GetUniqueSystemID() {
    return m_pScan->GetUniqueSystemID();
}
std::string CTarnwell::GetMainCatalogPath() const {
    return m_pScan->CatalogPath();
}
int CTarnwell::GetAllPackages(bool bSkipDescriptionLookup) {
    return m_pScan->GetAllPackages(bSkipDescriptionLookup);
}
std::string CTarnwell::GetPackageIDForDownload(int index) {
    return m_pScan->GetPackageIDForDownload(index);
}
bool CTarnwell::SearchForUpdates() {
    return m_pScan->SearchForUpdates();
}
bool CTarnwell::ExtractPackageInfo(const std::string& sPackageDependency, const std::string& sType,
                                   const std::string& sMethod) {
    return m_pScan->ExtractPackageInfo(sPackageDependency, sType, sMethod);
}

bool CTarnwell::ScanSystem() {
    // A scan that ran to its end in the installed program's web mode is what the notifier reads.
    if (m_pScan->Scan() && m_bInstalledRunning && IsInternetMode()) {
        const CBIOSPackage* bios = GetBIOSUpdate()->GetPackage();
        m_pScan->RecordScan(GetScanResultFilePath(), bios ? bios->GetID() : std::string());
    }
    return true;
}
void CTarnwell::ScanSystemForApplications() {
    m_pScan->ScanApplications();
}
void CTarnwell::ScanSystemForDrivers() {
    m_pScan->ScanDrivers();
}
void CTarnwell::ScanSystemForHotfixes() {
    m_pScan->ScanHotfixes();
}
int CTarnwell::IsSpecificDeviceInstalled(CApplication* pApplication) {
    return m_pScan->IsSpecificDeviceInstalled(pApplication);
}
bool CTarnwell::ForceInstallation() {
    // Static on CScanResults; it does not use this instance's scan part.
    return CScanResults::ForceInstallation();
}
bool CTarnwell::BlockDriverInstallByHistory(const std::string& sHardwareID,
                                            const std::string& sOldDriverDate,
                                            const std::string& sNewXmlDate) {
    // The last argument tells the history check whether it runs in the GUI executable.
    return tw::scan::BlockDriverInstallByHistory(sHardwareID, sOldDriverDate, sNewXmlDate,
                                                 m_eExecutableType == ExecutableGui);
}
void CTarnwell::UpdateDriverInstallHistory(const std::string& sHardwareID,
                                           const std::string& sOldDriverDate,
                                           const std::string& sNewXmlDate) {
    tw::scan::UpdateDriverInstallHistory(sHardwareID, sOldDriverDate, sNewXmlDate);
}
const CompatibleDriverPackageList& CTarnwell::GetCompatibleDriverPackagesWithoutDependencies() {
    return m_pScan->DriversWithoutDependencies();
}
const CompatibleApplicationPackageList&
CTarnwell::GetCompatibleApplicationPackagesWithoutDependencies() {
    return m_pScan->ApplicationsWithoutDependencies();
}
const CompatibleHotfixPackageList& CTarnwell::GetCompatibleHotfixes() const {
    return m_pScan->Hotfixes();
}
CPackageDriver* CTarnwell::FindCompatibleDriverPackage(const std::string& sPackageID) {
    return m_pScan->FindDriver(sPackageID);
}
CPackageApplication* CTarnwell::FindCompatibleApplicationPackage(const std::string& sPackageID) {
    return m_pScan->FindApplication(sPackageID);
}
CPackageEx* CTarnwell::FindPackage(const std::string& sPackageID) {
    return m_pScan->FindPackage(sPackageID);
}
CHotfix* CTarnwell::FindHotfix(const std::string& sPackageID) {
    return m_pScan->FindHotfix(sPackageID);
}
CPackageEx* CTarnwell::FindMessagePackage(const std::string& sPackageID) {
    CPackageEx* installing = m_pInstall->Installing();
    // The package being installed takes precedence over a catalog match with the same ID, so
    // messages during installation refer to the live object. Otherwise the scan's lookup decides.
    return installing && installing->GetID() == sPackageID ? installing : FindPackage(sPackageID);
}
int CTarnwell::IsCompressed(const CPackageDriver* pPackage) {
    // Returns 1 when the driver's setup file name equals its package name, ignoring case, and 0
    // otherwise. A null package or an empty setup file gives 0. For example, setup "Drv.zip" with
    // name "drv.zip" gives 1.
    return pPackage && !pPackage->m_sSetupFile.empty() &&
                   tw::EqualsNoCase(pPackage->m_sSetupFile, pPackage->GetName())
               ? 1
               : 0;
}
const std::vector<PackageVerdict>& CTarnwell::GetPackageVerdicts() const {
    return m_pScan->Verdicts();
}
std::string CTarnwell::GetScanResultFilePath() const {
    // Empty without a configuration. Otherwise it is a fixed file name in the shared data folder,
    // used by ScanSystem to record a scan and by GetXMLFromInternet as the blocked scan result
    // path.
    return m_pConfig ? m_pConfig->GetCommonDataFolder() + "/TarnwellScanResult.xml" : std::string();
}
void CTarnwell::RemoveParentRefsDriver() {
    m_pScan->RemoveParentRefsDriver();
}
void CTarnwell::RemoveParentRefsApplication() {
    m_pScan->RemoveParentRefsApplication();
}

// ---- Install list, downloads and the install run

std::string CTarnwell::GetParentReference(const CPackageEx* pPackage) {
    // Static on CInstallRun; it does not use this instance's install run.
    return CInstallRun::GetParentReference(pPackage);
}
void CTarnwell::AddPackageToInstall(CPackageEx* pPackage, bool bAddDependencies,
                                    bool bSkipDependencyPackages) {
    m_pInstall->AddPackageToInstall(pPackage, bAddDependencies, bSkipDependencyPackages);
}
void CTarnwell::AddPackagesToInstall(const std::set<CPackageEx*>& packages, bool bAddDependencies,
                                     bool bSkipDependencyPackages) {
    m_pInstall->AddPackagesToInstall(packages, bAddDependencies, bSkipDependencyPackages);
}
int CTarnwell::GetInstallPackageCount() const {
    return m_pInstall->Count();
}
void CTarnwell::Install() {
    m_pInstall->Install();
}
void CTarnwell::ResetInstallationFiles() {
    // Clears only the install list; downloads have their own reset in ResetDownloadFiles.
    m_pInstall->ClearList();
}
void CTarnwell::RemoveUnneededAdditionalPackages() {
    m_pInstall->RemoveUnneededAdditionalPackages();
}
CBIOSUpdate* CTarnwell::GetBIOSUpdate() {
    return m_pInstall->BIOSUpdate();
}
void CTarnwell::AddBIOSUpdateToInstall(CBIOSPackage* pPackage) {
    m_pInstall->AddBIOSUpdateToInstall(pPackage);
}
void CTarnwell::StartDownload(bool bWaitForFinish) {
    m_pInstall->StartDownload(bWaitForFinish);
}
void CTarnwell::CancelDownload() {
    m_pInstall->CancelDownload();
}
void CTarnwell::ReportSessionStatus(const std::string& sPackageID, const char* sType,
                                    long long nCode) {
    // Goes straight to the web session function, not through this facade's web client.
    tw::web::ReportSessionStatus(sPackageID, sType, nCode);
}
int CTarnwell::GetDownloadPackageCount() const {
    return m_pInstall->DownloadCount();
}
void CTarnwell::ResetDownloadFiles() {
    m_pInstall->ClearDownloads();
}
bool CTarnwell::SetSystemRestorePoint() {
    return m_pInstall->SetSystemRestorePoint();
}
const std::vector<InstallOutcome>& CTarnwell::GetInstallOutcomes() const {
    return m_pInstall->Outcomes();
}
bool CTarnwell::ExtractZip(const std::string& sZipFile, const std::string& sDestinationPath,
                           bool bReplaceFolder) {
    // Static on CInstallRun; no instance state is involved.
    return CInstallRun::ExtractZip(sZipFile, sDestinationPath, bReplaceFolder);
}
bool CTarnwell::WinZipExtractionPackage(CPackageEx* pPackage) {
    return m_pInstall->WinZipExtractionPackage(pPackage);
}
bool CTarnwell::CopyAndExtractPackageToTempFolder(CPackageEx* pPackage,
                                                  const std::string& sDestinationBase) {
    return m_pInstall->CopyAndExtractPackageToTempFolder(pPackage, sDestinationBase);
}

// ---- Machine checks

bool CTarnwell::IsSupportedOSVersion() {
    return tw::machine::IsSupportedOSVersion();
}
bool CTarnwell::IsNotebook() {
    return tw::machine::IsNotebook();
}
eACStatus CTarnwell::CheckNotebookCondition() {
    return tw::machine::CheckNotebookCondition();
}
bool CTarnwell::IsSupportedBaseBoard() {
    return tw::machine::IsSupportedBaseBoard();
}
bool CTarnwell::IsSupportedComputerSystem() {
    return tw::machine::IsSupportedComputerSystem();
}
bool CTarnwell::IsBitLockerActive() {
    return tw::machine::IsBitLockerActive();
}

// ---- Web service

void CTarnwell::LoadTarnwellWebServiceUrls(const std::string& sDirectory) {
    // Before Init there is no configuration, so the built-in key is passed.
    m_pWeb->LoadUrls(sDirectory,
                     m_pConfig ? m_pConfig->GetWebServiceUrlKey() : kDefaultWebServiceUrlKey);
}

// Returns -1 when there is no configuration or the file cannot be opened. It returns 1 when the
// file starts with the number 1, and 0 otherwise, unreadable content included. For example, "1"
// gives 1, while "2" or "x" gives 0.
int CTarnwell::GetWebPermissionStatus() {
    if (!m_pConfig)
        return -1;
    std::ifstream in(tw::FsPath(m_pConfig->GetCommonDataFolder() + "/" + kWebStatusFile));
    if (!in)
        return -1;
    int value = 0;
    in >> value;
    return value == 1 ? 1 : 0;
}

void CTarnwell::SetWebPermissionStatus(int status) {
    if (!m_pConfig)
        return;
    // The file is truncated and rewritten on each call, and any non-zero status is stored as 1.
    std::ofstream out(tw::FsPath(m_pConfig->GetCommonDataFolder() + "/" + kWebStatusFile),
                      std::ios::binary | std::ios::trunc);
    out << (status ? "1" : "0");
}

std::string CTarnwell::XmlDownloadFolder() const {
    // Built from GetExtractionPath; with no configuration, the extraction path is empty and this
    // yields "/download/xml".
    return GetExtractionPath() + "/download/xml";
}
bool CTarnwell::IsHELog() {
    return m_pWeb->IsHELog(XmlDownloadFolder());
}
std::string CTarnwell::GetTarnwellInstantUrl() {
    return m_pWeb->InstantUrl(XmlDownloadFolder());
}
std::string CTarnwell::GetTarnwellSetupUrl() {
    return m_pWeb->SetupUrl(XmlDownloadFolder());
}
std::string CTarnwell::GetHttpUserAgentString() {
    return m_pWeb->UserAgent();
}

eResult CTarnwell::GetXMLFromInternet() {
    // The request bundles what the web client needs. The BIOS update is passed only when a
    // configuration exists.
    CWebClient::CatalogRequest request;
    request.config = m_pConfig.get();
    request.biosUpdate = m_pConfig ? GetBIOSUpdate() : nullptr;
    request.xmlFolder = XmlDownloadFolder();
    // Filled in only for the registered installation in internet mode, the same condition under
    // which ScanSystem writes that file.
    if (m_bInstalledRunning && IsInternetMode())
        request.blockedScanResultPath = GetScanResultFilePath();
    // Reruns the catalog lookup once a catalog has arrived, so that FindXmlDB sees the freshly
    // fetched file.
    request.catalogArrived = [this] { FindXmlDB("twmain.xml"); };
    const eResult result = m_pWeb->FetchCatalog(request);
    if (result == ResultCancelled)
        m_pRun->SetStatus(StatusIdle);  // as every cancel check of the engine leaves it
    return result;
}
