// The engine's catalog walk and system scan: catalog entries to descriptions, descriptions to
// packages that are newer than what the machine has.
#include <cstdio>
#include <cstdlib>

#include <pugixml.hpp>

#include "RegKey.h"
#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "engine/ProductKey.h"
#include "engine/Support.h"
#include "engine/Tarnwell.h"
#include "engine/TarnwellConfig.h"
#include "engine/XmlDocument.h"
#include "engine/XmlLog.h"
#include "web/BIOSUpdate.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "scan/ApplicationScan.h"
#include "scan/DescriptionReader.h"
#include "scan/DriverMatching.h"
#include "scan/HardwareScan.h"
#include "scan/HotfixInstaller.h"
#include "scan/MainCatalog.h"
#include "scan/OsDetect.h"
#include "scan/WMI.h"

namespace {

using tw::trace::kError;
using tw::trace::kVerbose;

// The retry budget is shared by the whole search. Once three retries have been used, any later
// failing open gives up at once.
constexpr int kOpenRetryBudget = 3;
constexpr uint32_t kHistoryDateChars = 50;
constexpr const char* kBlockedCaption = "Tarnwell: driver install blocked warning";

// Starts at -1 and is passed by address to ForceInstallSetting on every call. It is shared by
// every engine in the process.
int s_nForceInstall = -1;

// A missing key, a missing value and a stored zero all give 0, so every setting read this way
// defaults to off.
uint32_t ReadProductDword(const char* name) {
    CCRegKey key(kProductKey, tw::win::kKeyRead);
    uint32_t value = 0;
    return key.QueryDWORDValue(name, &value) ? value : 0;
}

// Backslashes become slashes so that the hardware ID forms one subkey name. For example, "PCI\X"
// becomes "<product key>\DriverHistory\PCI/X".
std::string HistoryKey(const std::string& hardwareId) {
    std::string id = hardwareId;
    for (char& c : id) {
        if (c == '\\')
            c = '/';
    }
    return std::string(kProductKey) + "\\DriverHistory\\" + id;
}

}  // namespace

// ---- Catalog ----------------------------------------------------------------------------------

bool CTarnwell::FindXmlDB(const std::string& sFileName) {
    // Without settings there is no files source to search. The catalog is created on the first
    // call and reused afterwards.
    if (!m_pConfig)
        return false;
    if (!m_pCatalog)
        m_pCatalog = std::make_unique<CMainCatalog>();
    return m_pCatalog->FindXmlDB(m_pConfig->GetXmlFilesSource(), sFileName);
}

bool CTarnwell::OpenMainXMLFile() {
    // False when FindXmlDB never created a catalog.
    return m_pCatalog && m_pCatalog->OpenMainXMLFile();
}

bool CTarnwell::FindSystem_Win32BaseBoard() {
    return m_pCatalog && m_pCatalog->FindSystem(CWMI::GetBaseBoardProduct());
}

std::string CTarnwell::GetUniqueSystemID() {
    return m_pCatalog ? m_pCatalog->GetUniqueSystemID() : std::string();
}

std::string CTarnwell::GetMarketingName() {
    // Opens the main file and finds the board on every call. The result is empty when either step
    // fails.
    if (!OpenMainXMLFile() || !FindSystem_Win32BaseBoard())
        return {};
    return m_pCatalog->MarketingName();
}

int CTarnwell::GetAllPackages(bool bSkipDescriptionLookup) {
    if (!m_pCatalog || !m_pConfig)
        return -1;
    // The lookup cache lives only for the duration of this read of the XML files source.
    CScopedLookupCache cache({&m_pConfig->GetXmlFilesSource()});
    return m_pCatalog->ReadPackages(m_pConfig->GetXmlFilesSource(), bSkipDescriptionLookup);
}

std::string CTarnwell::GetPackageIDForDownload(int index) {
    // A negative index or one past the end gives an empty ID rather than failing.
    if (!m_pCatalog || index < 0 || static_cast<size_t>(index) >= m_pCatalog->Entries().size())
        return {};
    return m_pCatalog->Entries()[static_cast<size_t>(index)].packageId;
}

bool CTarnwell::OpenPackageFile(const std::string& sFile) {
    // The previous document is dropped first, so a failed open leaves none, and ExtractPackageInfo
    // then returns false.
    m_pPackageDocument.reset();
    if (sFile.empty())
        return false;
    auto document = std::make_unique<pugi::xml_document>();
    std::string problem;
    if (!tw::xml::LoadFile(*document, sFile, &problem)) {
        TRACE_RECORD("CTarnwell::OpenPackageFile", "Internal", tw::trace::kWarning,
                     "Loading failed", "%s: %s", sFile.c_str(), problem.c_str());
        g_log.Write(XmlLogWarning, "Package description " + sFile + " cannot be read: " + problem);
        return false;
    }
    m_pPackageDocument = std::move(document);
    return true;
}

bool CTarnwell::ExtractPackageInfo(const std::string& sPackageDependency, const std::string& sType,
                                   const std::string& sMethod) {
    if (!m_pPackageDocument)
        return false;
    // Catalog-derived fields are empty when there is no catalog. The present-ID test stays null
    // unless a scan has taken the devices.
    tw::scan::ReadContext context{
        COsDetect::GetShortName(), m_pCatalog ? m_pCatalog->GetFieldName() : std::string(),
        m_pCatalog ? m_pCatalog->GetBoardValue() : std::string(), nullptr};
    if (m_bDevicesTaken) {
        // The predicate reads m_presentIds through `this`. It is used only while this call's
        // context lives, inside the read.
        context.isPresentId = [this](std::string_view id) {
            return m_presentIds.find(id) != m_presentIds.end();
        };
    }
    // The root document decides the kind. Unknown documents and failed reads add nothing and
    // return false.
    switch (tw::scan::KindOf(*m_pPackageDocument)) {
        case tw::scan::DescriptionKind::Driver: {
            DriverDescription description;
            if (!tw::scan::ReadDriverDescription(*m_pPackageDocument, context, sPackageDependency,
                                                 sType, sMethod, &description)) {
                return false;
            }
            m_driverDescriptions.push_back(std::move(description));
            return true;
        }
        case tw::scan::DescriptionKind::Hotfix: {
            std::string id;
            if (!tw::scan::ReadHotfixPackageId(*m_pPackageDocument, &id))
                return false;
            m_hotfixPackageIDs.push_back(id);
            return true;
        }
        case tw::scan::DescriptionKind::Application: {
            auto application = std::make_unique<CApplication>();
            if (!tw::scan::ReadApplicationDescription(*m_pPackageDocument, context,
                                                      sPackageDependency, sType, sMethod,
                                                      application.get())) {
                return false;
            }
            m_applications.push_back(std::move(application));
            return true;
        }
        case tw::scan::DescriptionKind::None:
            break;
    }
    return false;
}

bool CTarnwell::SearchForUpdates() {
    TRACE_FUNCTION("CTarnwell::SearchForUpdates");
    if (!m_pCatalog)
        return false;
    int retries = 0;
    // Opens a description, retrying from the budget the whole search shares.
    auto open = [&](const std::string& path) {
        while (true) {
            if (OpenPackageFile(path))
                return true;
            if (retries >= kOpenRetryBudget) {
                g_log.Write(XmlLogWarning,
                            "Could not open package xml description '" + path + "'.");
                return false;
            }
            ++retries;
        }
    };
    // A cancel stops the walk, but the method still returns true. Dependencies are read with the
    // entry's package ID as their parent, while the entry itself is read with an empty parent.
    for (const CatalogPackageEntry& entry : m_pCatalog->Entries()) {
        if (CheckCancel())
            break;
        if (entry.descriptionPath.empty()) {
            g_log.Write(XmlLogWarning,
                        "Could not find package xml description '" + entry.packageId + ".xml'.");
            continue;
        }
        if (!open(entry.descriptionPath))
            continue;
        // The result is ignored, so an entry refused for this system still has its dependencies
        // read.
        ExtractPackageInfo("", entry.type, entry.method);
        for (const CatalogDependencyEntry& dependency : entry.dependencies) {
            if (open(dependency.descriptionPath))
                ExtractPackageInfo(entry.packageId, dependency.type, dependency.method);
        }
    }
    // Each driver description gathered so far is traced, including those from earlier searches,
    // because this list is not cleared here.
    for (const DriverDescription& d : m_driverDescriptions) {
        TRACE_INTERNAL(
            kVerbose, "",
            "ID='%s', Name='%s', Type='%s', Method='%s', ParentPackage='%s', Sequence='%s'",
            d.packageId.c_str(), d.name.c_str(), d.type.c_str(), d.method.c_str(),
            d.parentPackage.c_str(), d.sequence.c_str());
    }
    return true;
}

// ---- Scan -------------------------------------------------------------------------------------

bool CTarnwell::ScanSystem() {
    TRACE_FUNCTION("CTarnwell::ScanSystem");
    // Without settings no cache is built and the scan proceeds uncached.
    std::unique_ptr<CScopedLookupCache> cache;
    if (m_pConfig) {
        cache = std::make_unique<CScopedLookupCache>(std::vector<const CFilesSource*>{
            &m_pConfig->GetXmlFilesSource(), &m_pConfig->GetDriverFilesSource(),
            &m_pConfig->GetApplicationFilesSource(), &m_pConfig->GetHotfixFilesSource()});
    }
    // The devices are taken once per scan, before the descriptions are read, so that reading can
    // leave out device entries no present device could ever match.
    TakeDevices();
    // The guard clears the devices on every return, including the early returns after a cancel, so
    // each scan takes them afresh.
    struct DevicesRelease {
        CTarnwell* engine;
        ~DevicesRelease() {
            engine->m_scanDevices.clear();
            engine->m_presentIds.clear();
            engine->m_bDevicesTaken = false;
        }
    } release{this};
    // Each cancel check ends the scan between steps; the remaining steps and the scan record are
    // skipped.
    SearchForUpdates();
    if (CheckCancel())
        return true;
    ScanSystemForApplications();
    if (CheckCancel())
        return true;
    ScanSystemForDrivers();
    if (CheckCancel())
        return true;
    ScanSystemForHotfixes();
    // Only an installed copy in internet mode creates the keys, stores the time zero-padded as
    // "YYYY-MM-DD hh:mm:ss" (month 3 becomes "03"), and writes the result file.
    if (m_bInstalledRunning && IsInternetMode()) {
        CCRegKey veyra("HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra", tw::win::kKeyAllAccess);
        veyra.Create();
        CCRegKey product(kProductKey, tw::win::kKeyAllAccess);
        product.Create();
        tw::port::LocalTime now = tw::port::Platform::Get().systemInfo().Now();
        product.SetStringValue("LastScanDate",
                               tw::Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", now.year, now.month,
                                          now.day, now.hour, now.minute, now.second));
        WriteScanResult();
    }
    return true;
}

std::string CTarnwell::GetScanResultFilePath() const {
    // Without settings the path is empty.
    return m_pConfig ? m_pConfig->GetCommonDataFolder() + "/TarnwellScanResult.xml" : std::string();
}

void CTarnwell::WriteScanResult() {
    std::string path = GetScanResultFilePath();
    TRACE_RECORD("CTarnwell::ScanSystem", "Internal", kVerbose, "", "sScanResultFilePath=%s",
                 path.c_str());
    // IDs are listed in this order: top-level drivers, top-level applications, hotfixes, then the
    // BIOS package when there is one. Dependencies are left out.
    std::vector<std::string> ids;
    for (const CPackageDriver* p : GetCompatibleDriverPackagesWithoutDependencies())
        ids.push_back(p->GetID());
    for (const CPackageApplication* p : GetCompatibleApplicationPackagesWithoutDependencies())
        ids.push_back(p->GetID());
    for (const CHotfix* p : GetCompatibleHotfixes())
        ids.push_back(p->GetID());
    if (const CBIOSPackage* bios = GetBIOSUpdate()->GetPackage())
        ids.push_back(bios->GetID());
    std::string text = tw::scan::FormatScanResult(ids);
    // Mode "wb" replaces any earlier result file in full.
    FILE* file = tw::OpenFile(path, "wb");
    if (!file)
        return;  // the scan still ends normally
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// The catalog's board value goes to the hardware scan. Devices are taken until GetNextDevice
// returns 0, and the present-ID set is built from all of them.
void CTarnwell::TakeDevices() {
    std::string board = m_pCatalog ? m_pCatalog->GetBoardValue() : std::string();
    CHardwareScan scan(board);
    m_scanDevices.clear();
    for (int more = scan.GetFirstDevice(); more; more = scan.GetNextDevice()) {
        m_scanDevices.push_back(tw::scan::ScanDevice{
            scan.HardwareIds(), scan.CompatibleIds(), scan.GetDriver(), scan.GetDriverDate(),
            scan.GetMatchingDeviceId(), scan.GetClassGuid(), scan.GetClassDescription()});
    }
    m_presentIds = tw::scan::PresentIds(m_scanDevices);
    m_bDevicesTaken = true;
}

void CTarnwell::ScanSystemForDrivers() {
    TRACE_FUNCTION("CTarnwell::ScanSystemForDrivers");
    // Called outside ScanSystem, this method takes the devices itself. They then stay, because
    // only ScanSystem's guard clears them.
    if (!m_bDevicesTaken)
        TakeDevices();
    const std::vector<tw::scan::ScanDevice>& devices = m_scanDevices;
    // The current year goes to the matcher along with the force-install setting and a cancel
    // callback.
    int year = tw::port::Platform::Get().systemInfo().Now().year;
    tw::scan::DriverMatchResult result = tw::scan::MatchDrivers(
        m_driverDescriptions, devices, ForceInstallation(), year, [this] { return CheckCancel(); });
    if (result.cancelled)
        TRACE_INTERNAL(kVerbose, "Cancel occured", "%s", "");
    // A candidate without a device is a static package. It is added with an empty registry path
    // and "Unknown device", with no history check.
    for (const tw::scan::DriverCandidate& c : result.candidates) {
        const DriverDescription& d = m_driverDescriptions[c.description];
        if (c.device == tw::scan::kNoDevice) {
            AddCompatibleDriver(d, 0, 0, "", "Unknown device", tw::scan::kNoDeviceLevel, "", "",
                                "");
            continue;
        }
        const tw::scan::ScanDevice& device = devices[c.device];
        TRACE_INTERNAL(kVerbose, "(AddCompatibleDriver)",
                       "%s, %d, %d, '%s', '%s', %d, HardwareID='%s', OldDate='%s'",
                       d.packageId.c_str(), static_cast<int>(c.inf), static_cast<int>(c.entry),
                       device.driver.c_str(), device.classDescription.c_str(), c.level,
                       c.matchedId.c_str(), device.driverDate.c_str());
        // The history check compares the device's installed driver date with the chosen INF's
        // date. A blocked candidate is skipped.
        if (BlockDriverInstallByHistory(c.matchedId, device.driverDate, d.infData[c.inf].date))
            continue;
        AddCompatibleDriver(d, c.inf, c.entry, device.driver, device.classDescription, c.level,
                            c.matchedId, device.driverDate, device.classGuid);
    }
    // Installed IDs accumulate across scans, because the set is only added to here.
    m_InstalledPackageIDs.insert(result.installedPackageIds.begin(),
                                 result.installedPackageIds.end());
    TRACE_INTERNAL(kVerbose, "", "m_InstalledPackageIDs=%s",
                   tw::scan::QuotedIdList(m_InstalledPackageIDs).c_str());
}

void CTarnwell::AddCompatibleDriver(const DriverDescription& d, size_t inf, size_t entry,
                                    const std::string& sRegistryPath,
                                    const std::string& sDeviceType, int nMatchLevel,
                                    const std::string& sMatchedHardwareID,
                                    const std::string& sOldDriverDate,
                                    const std::string& sClassGuid) {
    TRACE_FUNCTION_ARGS("CTarnwell::AddCompatibleDriver", "RegPath='%s', DeviceType='%s'",
                        sRegistryPath.c_str(), sDeviceType.c_str());
    // Internet mode keeps the package name as its path. Otherwise the file must be found in the
    // driver files source, or the package is skipped with a warning.
    std::string path = d.name;
    if (!IsInternetMode()) {
        path =
            m_pConfig ? m_pConfig->GetDriverFilesSource().FindFilesFullPath(d.name) : std::string();
        if (path.empty()) {
            g_log.Write(XmlLogWarning, "Driver package '" + d.name + "' not found");
            return;
        }
    }
    // `inf` and `entry` index the description without checks, so callers must pass indices valid
    // for `d`. Static packages use 0 and 0.
    const InfData& infData = d.infData[inf];
    const InfDevice& device = infData.devices[entry];
    auto package = std::make_unique<CPackageDriver>();
    package->SetID(d.packageId);
    package->SetPath(path);
    package->SetDescription(device.description);
    package->SetName(d.name);
    package->m_sCRC = d.crc;
    package->SetSha256(d.sha256);
    package->m_sReboot = d.reboot;
    package->m_sSequence = d.sequence;
    package->m_sInfDate = infData.date;
    package->m_sInfVersion = infData.version;
    package->m_sInstallationFile = infData.installationFile;
    package->m_sManufacturer = infData.manufacturer;
    package->m_sPCIID = device.hardwareId;
    package->m_sRegistryPath = sRegistryPath;
    package->m_sDeviceType = sDeviceType;
    package->m_sType = d.type;
    package->m_nMatchLevel = nMatchLevel;
    package->m_sClassGuid = sClassGuid;
    package->m_sSetupFile = d.setupFile;
    package->m_sSetupParameter = d.setupParameter;
    package->m_sParentPackage = d.parentPackage;
    package->m_sOldDriverDate = sOldDriverDate;
    package->m_sMatchedHardwareID = sMatchedHardwareID;
    // Ownership passes on; the list keeps only a raw pointer.
    InsertCompatibleDriver(std::move(package));
}

void CTarnwell::InsertCompatibleDriver(std::unique_ptr<CPackageDriver> p) {
    // A refused package is deleted when `p` goes out of scope. An accepted one moves to
    // m_ownedPackages, which keeps the list's pointer valid, and the top-level driver list is
    // marked for rebuilding.
    if (!tw::scan::InsertCompatibleDriver(m_compatibleDrivers, p.get()))
        return;
    m_ownedPackages.push_back(std::move(p));
    m_bDriversWithoutDependenciesBuilt = false;
}

bool CTarnwell::ForceInstallation() {
    return tw::scan::ForceInstallSetting(&s_nForceInstall, "CTarnwell::ForceInstallation");
}

bool CTarnwell::BlockDriverInstallByHistory(const std::string& sHardwareID,
                                            const std::string& sOldDriverDate,
                                            const std::string& sNewXmlDate) {
    TRACE_FUNCTION("CTarnwell::BlockDriverInstallByHistory");
    // With history off or unset, no driver is ever blocked and BlockedAtLastRuntime is left
    // untouched.
    if (ReadProductDword("EnableHistory") == 0)
        return false;
    uint32_t block = ReadProductDword("BlockDriverInstallByHistory");
    uint32_t popup = ReadProductDword("DisplayPopupIfBlocked");
    std::string keyPath = HistoryKey(sHardwareID);
    CCRegKey history(keyPath.c_str(), tw::win::kKeyRead | tw::win::kKeyWrite);
    // Without a history key for this hardware ID, nothing is blocked and BlockedAtLastRuntime is
    // not written.
    if (!history.Open(tw::win::kKeyRead | tw::win::kKeyWrite)) {
        TRACE_INTERNAL(kVerbose, "Regkey does not exist", "HKEY_LOCAL_MACHINE\\%s",
                       keyPath.substr(std::string("HKEY_LOCAL_MACHINE\\").size()).c_str());
        return false;
    }
    uint32_t counter = 0;
    std::string installed, updated;
    history.QueryDWORDValue("UpdateCheckCounter", &counter);
    history.QueryString("InstalledDriverDate", &installed, kHistoryDateChars);
    history.QueryString("NewDriverDate", &updated, kHistoryDateChars);
    CCRegKey product(kProductKey, tw::win::kKeyRead | tw::win::kKeyWrite);
    // Blocking needs the setting on, a nonzero counter, and both dates equal to the recorded pair.
    // Example: recorded "A" and "B" with counter 1, and a scan offering "B" over installed "A", is
    // blocked.
    if (block != 0 && sOldDriverDate == installed && sNewXmlDate == updated && counter != 0) {
        if (popup != 0) {
            const std::string text = tw::Format(
                "Installation of hardware ID '%s' will be blocked.\nInstalled driver "
                "date '%s' was already "
                "updated by date '%s'",
                sHardwareID.c_str(), sOldDriverDate.c_str(), sNewXmlDate.c_str());
            // Nobody may be at a console run (a scheduled scan): it must never wait for a click.
            if (m_eExecutableType == ExecutableGui)
                tw::port::Platform::Get().shell().MessageBox(text, kBlockedCaption,
                                                             tw::port::MessageBoxButtons::Ok);
            else
                g_log.Write(XmlLogWarning, text);
        }
        // Each call that reaches this point overwrites the flag, so it reflects the last candidate
        // checked.
        product.SetDWORDValue("BlockedAtLastRuntime", 1);
        return true;
    }
    product.SetDWORDValue("BlockedAtLastRuntime", 0);
    return false;
}

void CTarnwell::UpdateDriverInstallHistory(const std::string& sHardwareID,
                                           const std::string& sOldDriverDate,
                                           const std::string& sNewXmlDate) {
    TRACE_FUNCTION("CTarnwell::UpdateDriverInstallHistory");
    if (ReadProductDword("EnableHistory") == 0)
        return;
    // The key is created when it is missing, so the first update records the pair.
    CCRegKey history(HistoryKey(sHardwareID).c_str(), tw::win::kKeyAllAccess);
    if (!history.Create())
        return;
    uint32_t counter = 0;
    std::string installed, updated;
    history.QueryDWORDValue("UpdateCheckCounter", &counter);
    history.QueryString("InstalledDriverDate", &installed, kHistoryDateChars);
    history.QueryString("NewDriverDate", &updated, kHistoryDateChars);
    // The same pair counts up, for example 2 becomes 3. A different old or new date stores the new
    // pair and restarts the counter at 1.
    ++counter;
    if (sOldDriverDate != installed || sNewXmlDate != updated) {
        history.SetStringValue("InstalledDriverDate", sOldDriverDate);
        history.SetStringValue("NewDriverDate", sNewXmlDate);
        counter = 1;
    }
    history.SetDWORDValue("UpdateCheckCounter", counter);
}

// ---- Results ----------------------------------------------------------------------------------

const CompatibleDriverPackageList& CTarnwell::GetCompatibleDriverPackagesWithoutDependencies() {
    // Built on first use and cached until InsertCompatibleDriver accepts a package. A driver with
    // an empty parent package counts as top-level.
    if (!m_bDriversWithoutDependenciesBuilt) {
        m_compatibleDriversWithoutDependencies.clear();
        for (CPackageDriver* p : m_compatibleDrivers) {
            if (p->m_sParentPackage.empty())
                m_compatibleDriversWithoutDependencies.push_back(p);
        }
        m_bDriversWithoutDependenciesBuilt = true;
    }
    return m_compatibleDriversWithoutDependencies;
}

const CompatibleApplicationPackageList&
CTarnwell::GetCompatibleApplicationPackagesWithoutDependencies() {
    if (!m_bApplicationsWithoutDependenciesBuilt) {
        m_compatibleApplicationsWithoutDependencies.clear();
        for (CPackageApplication* p : m_compatibleApplications) {
            // An application package without application data counts as top-level.
            if (!p->Application() || p->Application()->m_sParentPackageID.empty()) {
                m_compatibleApplicationsWithoutDependencies.push_back(p);
            }
        }
        m_bApplicationsWithoutDependenciesBuilt = true;
    }
    return m_compatibleApplicationsWithoutDependencies;
}

CPackageDriver* CTarnwell::FindCompatibleDriverPackage(const std::string& sPackageID) {
    // A linear search returns the first package with this ID.
    for (CPackageDriver* p : m_compatibleDrivers) {
        if (p->GetID() == sPackageID)
            return p;
    }
    return nullptr;
}

CPackageApplication* CTarnwell::FindCompatibleApplicationPackage(const std::string& sPackageID) {
    for (CPackageApplication* p : m_compatibleApplications) {
        if (p->GetID() == sPackageID)
            return p;
    }
    return nullptr;
}

CHotfix* CTarnwell::FindHotfix(const std::string& sPackageID) {
    return m_pHotfixInstaller ? m_pHotfixInstaller->FindHotfix(sPackageID) : nullptr;
}

const CompatibleHotfixPackageList& CTarnwell::GetCompatibleHotfixes() const {
    // Before any hotfix scan, or without settings, the empty member list is returned.
    return m_pHotfixInstaller ? m_pHotfixInstaller->GetCompatibleHotfixes() : m_compatibleHotfixes;
}

void CTarnwell::ScanSystemForHotfixes() {
    TRACE_FUNCTION("CTarnwell::ScanSystemForHotfixes");
    if (!m_pConfig)
        return;
    // Each call builds a new installer from hotfixes.xml and the settings, replacing the one
    // before.
    m_pHotfixInstaller = std::make_unique<CHotfixInstaller>("hotfixes.xml", *m_pConfig);
    m_pHotfixInstaller->ScanSystem(m_hotfixPackageIDs);
}

CPackageEx* CTarnwell::FindPackage(const std::string& sPackageID) {
    // Applications are searched first, then drivers, then hotfixes; the first hit wins.
    if (CPackageEx* p = FindCompatibleApplicationPackage(sPackageID))
        return p;
    if (CPackageEx* p = FindCompatibleDriverPackage(sPackageID))
        return p;
    return FindHotfix(sPackageID);
}

CPackageEx* CTarnwell::FindMessagePackage(const std::string& sPackageID) {
    // The package being installed is checked first, so it is found even when the scan lists do not
    // hold it.
    if (m_pInstalling && m_pInstalling->GetID() == sPackageID)
        return m_pInstalling;
    return FindPackage(sPackageID);
}

int CTarnwell::IsCompressed(const CPackageDriver* pPackage) {
    // Gives 1 when the setup file is the package's own name, compared case-insensitively;
    // "PKG.EXE" against "pkg.exe" gives 1. A null package or an empty setup file gives 0.
    return pPackage && !pPackage->m_sSetupFile.empty() &&
                   tw::EqualsNoCase(pPackage->m_sSetupFile, pPackage->GetName())
               ? 1
               : 0;
}
