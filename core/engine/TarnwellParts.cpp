// The facade's forwards to the parts that own the work: the scan (CScanResults), the install run
// (CInstallRun) and the web client (CWebClient); and the person's permission for web scans.
#include <fstream>

#include "StringUtil.h"
#include "Utf8Path.h"
#include "engine/Tarnwell.h"
#include "engine/TarnwellConfig.h"
#include "scan/DriverHistory.h"
#include "web/BIOSUpdate.h"
#include "web/WebSession.h"

namespace {
constexpr const char* kWebStatusFile = "webstatus.dat";
}  // namespace

// ---- Catalog and scan

bool CTarnwell::FindXmlDB(const std::string& sFileName) {
    return m_scan.FindXmlDB(sFileName);
}
bool CTarnwell::OpenMainXMLFile() {
    return m_scan.OpenMainXMLFile();
}
bool CTarnwell::FindSystem_Win32BaseBoard() {
    return m_scan.FindSystem_Win32BaseBoard();
}
std::string CTarnwell::GetMarketingName() {
    return m_scan.GetMarketingName();
}
std::string CTarnwell::GetUniqueSystemID() {
    return m_scan.GetUniqueSystemID();
}
int CTarnwell::GetAllPackages(bool bSkipDescriptionLookup) {
    return m_scan.GetAllPackages(bSkipDescriptionLookup);
}
std::string CTarnwell::GetPackageIDForDownload(int index) {
    return m_scan.GetPackageIDForDownload(index);
}
bool CTarnwell::SearchForUpdates() {
    return m_scan.SearchForUpdates();
}
bool CTarnwell::ExtractPackageInfo(const std::string& sPackageDependency, const std::string& sType,
                                   const std::string& sMethod) {
    return m_scan.ExtractPackageInfo(sPackageDependency, sType, sMethod);
}

bool CTarnwell::ScanSystem() {
    // A scan that ran to its end in the installed program's web mode is what the notifier reads.
    if (m_scan.Scan() && m_bInstalledRunning && IsInternetMode()) {
        const CBIOSPackage* bios = GetBIOSUpdate()->GetPackage();
        m_scan.RecordScan(GetScanResultFilePath(), bios ? bios->GetID() : std::string());
    }
    return true;
}
void CTarnwell::ScanSystemForApplications() {
    m_scan.ScanApplications();
}
void CTarnwell::ScanSystemForDrivers() {
    m_scan.ScanDrivers();
}
void CTarnwell::ScanSystemForHotfixes() {
    m_scan.ScanHotfixes();
}
int CTarnwell::IsSpecificDeviceInstalled(CApplication* pApplication) {
    return m_scan.IsSpecificDeviceInstalled(pApplication);
}
bool CTarnwell::ForceInstallation() {
    return CScanResults::ForceInstallation();
}
bool CTarnwell::BlockDriverInstallByHistory(const std::string& sHardwareID,
                                            const std::string& sOldDriverDate,
                                            const std::string& sNewXmlDate) {
    return tw::scan::BlockDriverInstallByHistory(sHardwareID, sOldDriverDate, sNewXmlDate,
                                                 m_eExecutableType == ExecutableGui);
}
void CTarnwell::UpdateDriverInstallHistory(const std::string& sHardwareID,
                                           const std::string& sOldDriverDate,
                                           const std::string& sNewXmlDate) {
    tw::scan::UpdateDriverInstallHistory(sHardwareID, sOldDriverDate, sNewXmlDate);
}
const CompatibleDriverPackageList& CTarnwell::GetCompatibleDriverPackagesWithoutDependencies() {
    return m_scan.DriversWithoutDependencies();
}
const CompatibleApplicationPackageList&
CTarnwell::GetCompatibleApplicationPackagesWithoutDependencies() {
    return m_scan.ApplicationsWithoutDependencies();
}
const CompatibleHotfixPackageList& CTarnwell::GetCompatibleHotfixes() const {
    return m_scan.Hotfixes();
}
CPackageDriver* CTarnwell::FindCompatibleDriverPackage(const std::string& sPackageID) {
    return m_scan.FindDriver(sPackageID);
}
CPackageApplication* CTarnwell::FindCompatibleApplicationPackage(const std::string& sPackageID) {
    return m_scan.FindApplication(sPackageID);
}
CPackageEx* CTarnwell::FindPackage(const std::string& sPackageID) {
    return m_scan.FindPackage(sPackageID);
}
CHotfix* CTarnwell::FindHotfix(const std::string& sPackageID) {
    return m_scan.FindHotfix(sPackageID);
}
CPackageEx* CTarnwell::FindMessagePackage(const std::string& sPackageID) {
    CPackageEx* installing = m_install.Installing();
    return installing && installing->GetID() == sPackageID ? installing : FindPackage(sPackageID);
}
int CTarnwell::IsCompressed(const CPackageDriver* pPackage) {
    return pPackage && !pPackage->m_sSetupFile.empty() &&
                   tw::EqualsNoCase(pPackage->m_sSetupFile, pPackage->GetName())
               ? 1
               : 0;
}
std::string CTarnwell::GetScanResultFilePath() const {
    return m_pConfig ? m_pConfig->GetCommonDataFolder() + "/TarnwellScanResult.xml" : std::string();
}
void CTarnwell::RemoveParentRefsDriver() {
    m_scan.RemoveParentRefsDriver();
}
void CTarnwell::RemoveParentRefsApplication() {
    m_scan.RemoveParentRefsApplication();
}

// ---- Install list, downloads and the install run

std::string CTarnwell::GetParentReference(const CPackageEx* pPackage) {
    return CInstallRun::GetParentReference(pPackage);
}
void CTarnwell::AddPackageToInstall(CPackageEx* pPackage, bool bAddDependencies,
                                    bool bSkipDependencyPackages) {
    m_install.AddPackageToInstall(pPackage, bAddDependencies, bSkipDependencyPackages);
}
void CTarnwell::AddPackagesToInstall(const std::set<CPackageEx*>& packages, bool bAddDependencies,
                                     bool bSkipDependencyPackages) {
    m_install.AddPackagesToInstall(packages, bAddDependencies, bSkipDependencyPackages);
}
int CTarnwell::GetInstallPackageCount() const {
    return m_install.Count();
}
void CTarnwell::Install() {
    m_install.Install();
}
void CTarnwell::ResetInstallationFiles() {
    m_install.ClearList();
}
void CTarnwell::RemoveUnneededAdditionalPackages() {
    m_install.RemoveUnneededAdditionalPackages();
}
CBIOSUpdate* CTarnwell::GetBIOSUpdate() {
    return m_install.BIOSUpdate();
}
void CTarnwell::AddBIOSUpdateToInstall(CBIOSPackage* pPackage) {
    m_install.AddBIOSUpdateToInstall(pPackage);
}
void CTarnwell::StartDownload(bool bWaitForFinish) {
    m_install.StartDownload(bWaitForFinish);
}
void CTarnwell::CancelDownload() {
    m_install.CancelDownload();
}
void CTarnwell::ReportSessionStatus(const std::string& sPackageID, const char* sType,
                                    long long nCode) {
    tw::web::ReportSessionStatus(sPackageID, sType, nCode);
}
int CTarnwell::GetDownloadPackageCount() const {
    return m_install.DownloadCount();
}
void CTarnwell::ResetDownloadFiles() {
    m_install.ClearDownloads();
}
bool CTarnwell::SetSystemRestorePoint() {
    return m_install.SetSystemRestorePoint();
}
bool CTarnwell::ExtractZip(const std::string& sZipFile, const std::string& sDestinationPath,
                           bool bReplaceFolder) {
    return CInstallRun::ExtractZip(sZipFile, sDestinationPath, bReplaceFolder);
}
bool CTarnwell::WinZipExtractionPackage(CPackageEx* pPackage) {
    return m_install.WinZipExtractionPackage(pPackage);
}
bool CTarnwell::CopyAndExtractPackageToTempFolder(CPackageEx* pPackage,
                                                  const std::string& sDestinationBase) {
    return m_install.CopyAndExtractPackageToTempFolder(pPackage, sDestinationBase);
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
    m_web.LoadUrls(sDirectory,
                   m_pConfig ? m_pConfig->GetWebServiceUrlKey() : kDefaultWebServiceUrlKey);
}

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
    std::ofstream out(tw::FsPath(m_pConfig->GetCommonDataFolder() + "/" + kWebStatusFile),
                      std::ios::binary | std::ios::trunc);
    out << (status ? "1" : "0");
}

std::string CTarnwell::XmlDownloadFolder() const {
    return GetExtractionPath() + "/download/xml";
}
bool CTarnwell::IsHELog() {
    return m_web.IsHELog(XmlDownloadFolder());
}
std::string CTarnwell::GetTarnwellInstantUrl() {
    return m_web.InstantUrl(XmlDownloadFolder());
}
std::string CTarnwell::GetTarnwellSetupUrl() {
    return m_web.SetupUrl(XmlDownloadFolder());
}
std::string CTarnwell::GetHttpUserAgentString() {
    return m_web.UserAgent();
}

eResult CTarnwell::GetXMLFromInternet() {
    CWebClient::CatalogRequest request;
    request.config = m_pConfig.get();
    request.biosUpdate = m_pConfig ? GetBIOSUpdate() : nullptr;
    request.xmlFolder = XmlDownloadFolder();
    if (m_bInstalledRunning && IsInternetMode())
        request.blockedScanResultPath = GetScanResultFilePath();
    request.catalogArrived = [this] { FindXmlDB("twmain.xml"); };
    const eResult result = m_web.FetchCatalog(request);
    if (result == ResultCancelled)
        m_run.SetStatus(StatusIdle);  // as every cancel check of the engine leaves it
    return result;
}
