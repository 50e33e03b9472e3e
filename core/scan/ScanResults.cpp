// The scan: catalog entries to descriptions, descriptions to packages that are newer than what
// the machine has.
#include "scan/ScanResults.h"

#include <cstdio>
#include <cstdlib>

#include <pugixml.hpp>

#include "RegKey.h"
#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "engine/XmlDocument.h"
#include "platform/Platform.h"
#include "public/HotfixInstaller.h"
#include "public/OsDetect.h"
#include "public/ProductKey.h"
#include "public/Support.h"
#include "public/TarnwellConfig.h"
#include "public/WMI.h"
#include "public/XmlLog.h"
#include "scan/ApplicationScan.h"
#include "scan/DescriptionReader.h"
#include "scan/DriverHistory.h"
#include "scan/HardwareScan.h"
#include "scan/MainCatalog.h"

namespace {

using tw::trace::kVerbose;

// The budget is shared by every open within one SearchForUpdates call. After three retries in
// total, each later failed open gets a single attempt.
constexpr int kOpenRetryBudget = 3;

// Shared by all instances. It is passed by address to ForceInstallSetting, which can keep its
// state there from call to call.
int s_nForceInstall = -1;

}  // namespace

// The run state is held by reference, so it must outlive this object.
CScanResults::CScanResults(CRunState& run) : m_run(run) {}

CScanResults::~CScanResults() = default;

// Without a config, FindXmlDB and GetAllPackages fail, ScanHotfixes does nothing, IsInternetMode
// is false and file lookups return empty paths, so found packages end as FileMissing.
void CScanResults::Configure(CTarnwellConfig* config, bool interactive) {
    m_pConfig = config;
    m_bInteractive = interactive;
}

std::string CScanResults::CatalogPath() const {
    return m_pCatalog ? m_pCatalog->GetDatabaseFileName() : std::string();
}

bool CScanResults::IsInternetMode() const {
    return m_pConfig && m_pConfig->IsInternetMode();
}

// Keeps the catalog object but drops its document and the loaded package description;
// ReleaseCatalog destroys the catalog as well.
void CScanResults::ReleaseDocuments() {
    if (m_pCatalog)
        m_pCatalog->ReleaseDocument();
    m_pPackageDocument.reset();
}

void CScanResults::ReleaseCatalog() {
    m_pCatalog.reset();
    m_pPackageDocument.reset();
}

// The first verdict noted for a package ID is kept and later ones are dropped. Whichever step
// notes a package first therefore decides what is reported for it.
void CScanResults::Note(PackageVerdict verdict) {
    if (m_notedIds.insert(verdict.packageId).second)
        m_verdicts.push_back(std::move(verdict));
}

void CScanResults::NoteUnread(const std::string& sPackageID, eVerdict verdict,
                              const std::string& sDetail) {
    PackageVerdict noted;
    noted.packageId = sPackageID;
    noted.verdict = verdict;
    noted.detail = sDetail;
    Note(std::move(noted));
}

// Gives a verdict to each description that produced no candidate at all. Candidates were already
// added, blocked or replaced in ScanDrivers. Every candidate's description index must be below
// m_descriptions.size().
void CScanResults::NoteDriverVerdicts(const tw::scan::DriverMatchResult& result) {
    std::vector<bool> matched(m_descriptions.size());
    for (const tw::scan::DriverCandidate& c : result.candidates)
        matched[c.description] = true;
    for (size_t i = 0; i < m_descriptions.size(); ++i) {
        const DriverDescription& d = m_descriptions[i];
        if (matched[i])
            continue;
        // The fields run ID, kind-known flag, kind, description, version, date, verdict and
        // detail, as in the other brace-built verdicts. NoDevice stays only if none of the checks
        // below applies.
        PackageVerdict verdict{
            d.packageId, true, PackageDriver,      "",
            "",          "",   eVerdict::NoDevice, "no present device reports one of its IDs"};
        // Version, date and description come from the first INF and its first device entry only.
        if (!d.infData.empty()) {
            verdict.version = d.infData[0].version;
            verdict.date = d.infData[0].date;
            if (!d.infData[0].devices.empty())
                verdict.description = d.infData[0].devices[0].description;
        }
        // The tests run in order: no INF for this OS, then an older driver than the installed one,
        // then the same driver already installed.
        if (d.infData.empty()) {
            verdict.verdict = eVerdict::NotForThisSystem;
            verdict.detail = "none of its INF files is for this operating system";
        } else if (result.olderPackageIds.count(d.packageId)) {
            verdict.verdict = eVerdict::OlderThanInstalled;
            verdict.detail = "a device it fits has a newer driver";
        } else if (result.installedPackageIds.count(d.packageId)) {
            verdict.verdict = eVerdict::InstalledCurrent;
            verdict.detail = "a device it fits has this driver";
        }
        Note(std::move(verdict));
    }
}

// Empties the results and the verdicts. Packages owned by m_ownedPackages go too, and with them
// the targets of the pointers in the driver and application lists. The catalog, config and device
// state are left as they are.
void CScanResults::Clear() {
    m_drivers.clear();
    m_driversWithoutDependencies.clear();
    m_applications.clear();
    m_applicationsWithoutDependencies.clear();
    m_bDriversWithoutDependenciesBuilt = false;
    m_bApplicationsWithoutDependenciesBuilt = false;
    m_descriptions.clear();
    m_applicationDescriptions.clear();
    m_hotfixPackageIDs.clear();
    m_pHotfixInstaller.reset();
    m_ownedPackages.clear();
    m_installedPackageIDs.clear();
    m_verdicts.clear();
    m_notedIds.clear();
}

// ---- Catalog ----------------------------------------------------------------------------------

bool CScanResults::FindXmlDB(const std::string& sFileName) {
    // The catalog is created on the first call and reused on later ones. Without a config, none is
    // created.
    if (!m_pConfig)
        return false;
    if (!m_pCatalog)
        m_pCatalog = std::make_unique<CMainCatalog>();
    return m_pCatalog->FindXmlDB(m_pConfig->GetXmlFilesSource(), sFileName);
}

bool CScanResults::OpenMainXMLFile() {
    return m_pCatalog && m_pCatalog->OpenMainXMLFile();
}

bool CScanResults::FindSystem_Win32BaseBoard() {
    return m_pCatalog && m_pCatalog->FindSystem(CWMI::GetBaseBoardProduct());
}

std::string CScanResults::GetUniqueSystemID() {
    return m_pCatalog ? m_pCatalog->GetUniqueSystemID() : std::string();
}

std::string CScanResults::GetMarketingName() {
    // Opens the main XML and looks up the board on every call; either failure gives an empty name.
    if (!OpenMainXMLFile() || !FindSystem_Win32BaseBoard())
        return {};
    return m_pCatalog->MarketingName();
}

// Returns -1 without a catalog or config. The lookup cache covers only the XML source and lasts
// for this one read.
int CScanResults::GetAllPackages(bool bSkipDescriptionLookup) {
    if (!m_pCatalog || !m_pConfig)
        return -1;
    CScopedLookupCache cache({&m_pConfig->GetXmlFilesSource()});
    return m_pCatalog->ReadPackages(m_pConfig->GetXmlFilesSource(), bSkipDescriptionLookup);
}

std::string CScanResults::GetPackageIDForDownload(int index) {
    // A negative or out-of-range index gives an empty ID.
    if (!m_pCatalog || index < 0 || static_cast<size_t>(index) >= m_pCatalog->Entries().size())
        return {};
    return m_pCatalog->Entries()[static_cast<size_t>(index)].packageId;
}

bool CScanResults::OpenPackageFile(const std::string& sFile) {
    // Dropping the previous document first means a failed open leaves none loaded, so
    // ExtractPackageInfo then returns false.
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

// The reader gets the OS short name, the catalog's field name, its board value and the address of
// m_bNotForThisSystem, where it can flag an OS mismatch. Each successful read is appended to the
// list for its kind; an unknown kind returns false.
bool CScanResults::ExtractPackageInfo(const std::string& sPackageDependency,
                                      const std::string& sType, const std::string& sMethod) {
    if (!m_pPackageDocument)
        return false;
    tw::scan::ReadContext context{
        COsDetect::GetShortName(), m_pCatalog ? m_pCatalog->GetFieldName() : std::string(),
        m_pCatalog ? m_pCatalog->GetBoardValue() : std::string(), nullptr, &m_bNotForThisSystem};
    // The present-ID filter is used only while a scan's devices are held. The lambda reads
    // m_presentIds, which Scan clears on exit.
    if (m_bDevicesTaken) {
        context.isPresentId = [this](std::string_view id) {
            return m_presentIds.find(id) != m_presentIds.end();
        };
    }
    switch (tw::scan::KindOf(*m_pPackageDocument)) {
        case tw::scan::DescriptionKind::Driver: {
            DriverDescription description;
            if (!tw::scan::ReadDriverDescription(*m_pPackageDocument, context, sPackageDependency,
                                                 sType, sMethod, &description)) {
                return false;
            }
            m_descriptions.push_back(std::move(description));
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
            m_applicationDescriptions.push_back(std::move(application));
            return true;
        }
        case tw::scan::DescriptionKind::None:
            break;
    }
    return false;
}

// Reads each catalog entry's description, then that entry's dependencies with the entry as parent.
// Cancellation is checked only between entries. Returns true whenever a catalog exists, cancelled
// or not.
bool CScanResults::SearchForUpdates() {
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
    for (const CatalogPackageEntry& entry : m_pCatalog->Entries()) {
        if (m_run.CheckCancel())
            break;
        // With no path, nothing is opened and the package is noted as DescriptionMissing.
        if (entry.descriptionPath.empty()) {
            g_log.Write(XmlLogWarning,
                        "Could not find package xml description '" + entry.packageId + ".xml'.");
            NoteUnread(entry.packageId, eVerdict::DescriptionMissing,
                       "its description " + entry.packageId + ".xml is in no XML folder");
            continue;
        }
        // Reads one description; one that cannot be read or is refused is noted with why.
        auto read = [&](const std::string& id, const std::string& path, const std::string& parent,
                        const std::string& type, const std::string& method) {
            if (!open(path)) {
                NoteUnread(id, eVerdict::DescriptionRefused, "its description cannot be read");
                return false;
            }
            // Reset before each extraction so the flag reflects only this description.
            m_bNotForThisSystem = false;
            if (ExtractPackageInfo(parent, type, method))
                return true;
            // The refused description is still the one loaded: its kind is read from it.
            const tw::scan::DescriptionKind kind = m_pPackageDocument
                                                       ? tw::scan::KindOf(*m_pPackageDocument)
                                                       : tw::scan::DescriptionKind::None;
            PackageVerdict refused;
            refused.packageId = id;
            refused.kindKnown = kind != tw::scan::DescriptionKind::None;
            refused.kind = kind == tw::scan::DescriptionKind::Driver   ? PackageDriver
                           : kind == tw::scan::DescriptionKind::Hotfix ? PackageHotfix
                                                                       : PackageApplication;
            refused.verdict =
                m_bNotForThisSystem ? eVerdict::NotForThisSystem : eVerdict::DescriptionRefused;
            refused.detail = m_bNotForThisSystem
                                 ? "it is not for this operating system"
                                 : "its description is refused (the XML log says why)";
            Note(std::move(refused));
            return false;
        };
        // If the main description fails, its dependencies are neither read nor noted.
        if (!read(entry.packageId, entry.descriptionPath, "", entry.type, entry.method))
            continue;
        for (const CatalogDependencyEntry& dependency : entry.dependencies) {
            read(dependency.packageId, dependency.descriptionPath, entry.packageId, dependency.type,
                 dependency.method);
        }
    }
    for (const DriverDescription& d : m_descriptions) {
        TRACE_INTERNAL(
            kVerbose, "",
            "ID='%s', Name='%s', Type='%s', Method='%s', ParentPackage='%s', Sequence='%s'",
            d.packageId.c_str(), d.name.c_str(), d.type.c_str(), d.method.c_str(),
            d.parentPackage.c_str(), d.sequence.c_str());
    }
    return true;
}

// ---- Scan -------------------------------------------------------------------------------------

bool CScanResults::Scan() {
    // Runs search, applications, drivers and hotfixes in that order, stopping early on cancel. The
    // lookup cache over all four file sources lasts for the whole scan.
    TRACE_FUNCTION("CTarnwell::ScanSystem");
    std::unique_ptr<CScopedLookupCache> cache;
    if (m_pConfig) {
        cache = std::make_unique<CScopedLookupCache>(std::vector<const CFilesSource*>{
            &m_pConfig->GetXmlFilesSource(), &m_pConfig->GetDriverFilesSource(),
            &m_pConfig->GetApplicationFilesSource(), &m_pConfig->GetHotfixFilesSource()});
    }
    // The devices are taken once per scan, before the descriptions are read, so that reading can
    // leave out device entries no present device could ever match.
    TakeDevices();
    // The destructor clears the device state on every return, early cancels included, so later
    // calls outside Scan take the devices afresh.
    struct DevicesRelease {
        CScanResults* engine;
        ~DevicesRelease() {
            engine->m_devices.clear();
            engine->m_presentIds.clear();
            engine->m_bDevicesTaken = false;
        }
    } release{this};
    // Its result is not checked; without a catalog nothing is read, and the later steps find empty
    // lists.
    SearchForUpdates();
    if (m_run.CheckCancel())
        return false;
    ScanApplications();
    if (m_run.CheckCancel())
        return false;
    ScanDrivers();
    if (m_run.CheckCancel())
        return false;
    ScanHotfixes();
    return true;
}

// The keys are created if absent. LastScanDate is written before the result file is tried, with a
// four-digit year and two-digit month, day and time fields.
void CScanResults::RecordScan(const std::string& path, const std::string& biosPackageId) {
    CCRegKey veyra("HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra", tw::win::kKeyAllAccess);
    veyra.Create();
    CCRegKey product(kProductKey, tw::win::kKeyAllAccess);
    product.Create();
    tw::port::LocalTime now = tw::port::Platform::Get().systemInfo().Now();
    product.SetStringValue("LastScanDate",
                           tw::Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", now.year, now.month, now.day,
                                      now.hour, now.minute, now.second));
    TRACE_RECORD("CTarnwell::ScanSystem", "Internal", kVerbose, "", "sScanResultFilePath=%s",
                 path.c_str());
    // The file lists IDs in this order: root drivers, root applications, hotfixes, and then the
    // BIOS package if one is given.
    std::vector<std::string> ids;
    for (const CPackageDriver* p : DriversWithoutDependencies())
        ids.push_back(p->GetID());
    for (const CPackageApplication* p : ApplicationsWithoutDependencies())
        ids.push_back(p->GetID());
    for (const CHotfix* p : Hotfixes())
        ids.push_back(p->GetID());
    if (!biosPackageId.empty())
        ids.push_back(biosPackageId);
    std::string text = tw::scan::FormatScanResult(ids);
    FILE* file = tw::OpenFile(path, "wb");
    // A file that cannot be opened leaves only the registry date written.
    if (!file)
        return;  // the scan still ends normally
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// Lists the devices for the catalog's board (empty without a catalog) and builds the present-ID
// set from them. Setting the flag lets later steps skip a second enumeration.
void CScanResults::TakeDevices() {
    std::string board = m_pCatalog ? m_pCatalog->GetBoardValue() : std::string();
    CHardwareScan scan(board);
    m_devices.clear();
    for (int more = scan.GetFirstDevice(); more; more = scan.GetNextDevice()) {
        m_devices.push_back(tw::scan::ScanDevice{
            scan.HardwareIds(), scan.CompatibleIds(), scan.GetDriver(), scan.GetDriverDate(),
            scan.GetMatchingDeviceId(), scan.GetClassGuid(), scan.GetClassDescription(),
            scan.GetDriverVersion(), scan.GetDescription()});
    }
    m_presentIds = tw::scan::PresentIds(m_devices);
    m_bDevicesTaken = true;
}

// Each candidate is added with no device, held back by install history, or added against its
// device. Descriptions left unmatched then get verdicts, and the installed IDs are merged for
// RemoveParentRefs.
void CScanResults::ScanDrivers() {
    TRACE_FUNCTION("CTarnwell::ScanSystemForDrivers");
    // Taken here when ScanDrivers runs outside Scan.
    if (!m_bDevicesTaken)
        TakeDevices();
    const std::vector<tw::scan::ScanDevice>& devices = m_devices;
    int year = tw::port::Platform::Get().systemInfo().Now().year;
    tw::scan::DriverMatchResult result = tw::scan::MatchDrivers(
        m_descriptions, devices, ForceInstallation(), year, [this] { return m_run.CheckCancel(); });
    if (result.cancelled)
        TRACE_INTERNAL(kVerbose, "Cancel occured", "%s", "");
    for (const tw::scan::DriverCandidate& c : result.candidates) {
        const DriverDescription& d = m_descriptions[c.description];
        // A candidate with no device uses INF 0 and entry 0, so that description needs at least
        // one INF with one device entry.
        if (c.device == tw::scan::kNoDevice) {
            AddCompatibleDriver(d, 0, 0, nullptr, tw::scan::kNoDeviceLevel, "");
            continue;
        }
        const tw::scan::ScanDevice& device = devices[c.device];
        TRACE_INTERNAL(kVerbose, "(AddCompatibleDriver)",
                       "%s, %d, %d, '%s', '%s', %d, HardwareID='%s', OldDate='%s'",
                       d.packageId.c_str(), static_cast<int>(c.inf), static_cast<int>(c.entry),
                       device.driver.c_str(), device.classDescription.c_str(), c.level,
                       c.matchedId.c_str(), device.driverDate.c_str());
        // The decision uses the matched hardware ID, the installed driver's date, the INF date and
        // whether the run is interactive.
        if (tw::scan::BlockDriverInstallByHistory(c.matchedId, device.driverDate,
                                                  d.infData[c.inf].date, m_bInteractive)) {
            PackageVerdict blocked{d.packageId,
                                   true,
                                   PackageDriver,
                                   d.infData[c.inf].devices[c.entry].description,
                                   d.infData[c.inf].version,
                                   d.infData[c.inf].date,
                                   eVerdict::BlockedByHistory,
                                   "the install history holds back its update of " + c.matchedId +
                                       " (installed driver of " + device.driverDate + ")"};
            Note(std::move(blocked));
            continue;
        }
        AddCompatibleDriver(d, c.inf, c.entry, &device, c.level, c.matchedId);
    }
    NoteDriverVerdicts(result);
    m_installedPackageIDs.insert(result.installedPackageIds.begin(),
                                 result.installedPackageIds.end());
    TRACE_INTERNAL(kVerbose, "", "m_installedPackageIDs=%s",
                   tw::scan::QuotedIdList(m_installedPackageIDs).c_str());
}

// In internet mode the path is the package name; otherwise it must be found in the driver folders,
// or the package is noted as FileMissing and not added. InsertCompatibleDriver decides whether the
// package enters m_drivers.
void CScanResults::AddCompatibleDriver(const DriverDescription& d, size_t inf, size_t entry,
                                       const tw::scan::ScanDevice* device, int nMatchLevel,
                                       const std::string& sMatchedHardwareID) {
    // Built once and shared by every call that has no device.
    static const tw::scan::ScanDevice kNoDevice = [] {
        tw::scan::ScanDevice none;
        none.classDescription = "Unknown device";
        return none;
    }();
    const tw::scan::ScanDevice& present = device ? *device : kNoDevice;
    TRACE_FUNCTION_ARGS("CTarnwell::AddCompatibleDriver", "RegPath='%s', DeviceType='%s'",
                        present.driver.c_str(), present.classDescription.c_str());
    std::string path = d.name;
    if (!IsInternetMode()) {
        path =
            m_pConfig ? m_pConfig->GetDriverFilesSource().FindFilesFullPath(d.name) : std::string();
        if (path.empty()) {
            g_log.Write(XmlLogWarning, "Driver package '" + d.name + "' not found");
            Note({d.packageId, true, PackageDriver, d.infData[inf].devices[entry].description,
                  d.infData[inf].version, d.infData[inf].date, eVerdict::FileMissing,
                  "its file " + d.name + " is in no driver folder"});
            return;
        }
    }
    const InfData& infData = d.infData[inf];
    const InfDevice& entryDevice = infData.devices[entry];
    auto package = std::make_unique<CPackageDriver>();
    package->SetID(d.packageId);
    package->SetPath(path);
    package->SetDescription(entryDevice.description);
    package->SetName(d.name);
    package->m_sCRC = d.crc;
    package->SetSha256(d.sha256);
    package->m_sReboot = d.reboot;
    package->m_sSequence = d.sequence;
    package->m_sInfDate = infData.date;
    package->m_sInfVersion = infData.version;
    package->m_sInstallationFile = infData.installationFile;
    package->m_sManufacturer = infData.manufacturer;
    package->m_sPCIID = entryDevice.hardwareId;
    package->m_sRegistryPath = present.driver;
    package->m_sDeviceType = present.classDescription;
    package->m_sDeviceDescription = present.description;
    // Only the device's first hardware ID is kept.
    if (!present.hardwareIds.empty())
        package->m_sDeviceHardwareID = present.hardwareIds.front();
    package->m_sType = d.type;
    package->m_nMatchLevel = nMatchLevel;
    package->m_sClassGuid = present.classGuid;
    package->m_sSetupFile = d.setupFile;
    package->m_sSetupParameter = d.setupParameter;
    package->m_sParentPackage = d.parentPackage;
    package->m_sOldDriverDate = present.driverDate;
    package->m_sOldDriverVersion = present.driverVersion;
    package->m_sMatchedHardwareID = sMatchedHardwareID;
    // On refusal the package is destroyed when this function returns, and ReplacedByNewer is
    // noted.
    if (!tw::scan::InsertCompatibleDriver(m_drivers, package.get())) {
        Note({d.packageId, true, PackageDriver, package->GetDescription(), infData.version,
              infData.date, eVerdict::ReplacedByNewer,
              "a newer or better-matching package is offered for " + sMatchedHardwareID});
        return;
    }
    // m_drivers holds only the raw pointer, so the package must stay owned here for as long as it
    // is listed.
    m_ownedPackages.push_back(std::move(package));
    // Forces DriversWithoutDependencies to rebuild its list.
    m_bDriversWithoutDependenciesBuilt = false;
}

bool CScanResults::ForceInstallation() {
    return tw::scan::ForceInstallSetting(&s_nForceInstall, "CTarnwell::ForceInstallation");
}

// ---- Results ----------------------------------------------------------------------------------

const CompatibleDriverPackageList& CScanResults::DriversWithoutDependencies() {
    // The list is rebuilt only after Clear or an added driver resets the flag; until then the
    // stored list is returned.
    if (!m_bDriversWithoutDependenciesBuilt) {
        m_driversWithoutDependencies.clear();
        for (CPackageDriver* p : m_drivers) {
            if (p->m_sParentPackage.empty())
                m_driversWithoutDependencies.push_back(p);
        }
        m_bDriversWithoutDependenciesBuilt = true;
    }
    return m_driversWithoutDependencies;
}

const CompatibleApplicationPackageList& CScanResults::ApplicationsWithoutDependencies() {
    if (!m_bApplicationsWithoutDependenciesBuilt) {
        m_applicationsWithoutDependencies.clear();
        for (CPackageApplication* p : m_applications) {
            // An application package with no CApplication counts as a root.
            if (!p->Application() || p->Application()->m_sParentPackageID.empty()) {
                m_applicationsWithoutDependencies.push_back(p);
            }
        }
        m_bApplicationsWithoutDependenciesBuilt = true;
    }
    return m_applicationsWithoutDependencies;
}

CPackageDriver* CScanResults::FindDriver(const std::string& sPackageID) const {
    // A linear search that returns the first package with the ID.
    for (CPackageDriver* p : m_drivers) {
        if (p->GetID() == sPackageID)
            return p;
    }
    return nullptr;
}

CPackageApplication* CScanResults::FindApplication(const std::string& sPackageID) const {
    for (CPackageApplication* p : m_applications) {
        if (p->GetID() == sPackageID)
            return p;
    }
    return nullptr;
}

CHotfix* CScanResults::FindHotfix(const std::string& sPackageID) const {
    return m_pHotfixInstaller ? m_pHotfixInstaller->FindHotfix(sPackageID) : nullptr;
}

const CompatibleHotfixPackageList& CScanResults::Hotfixes() const {
    // Before any hotfix scan, an empty member list is returned.
    return m_pHotfixInstaller ? m_pHotfixInstaller->GetCompatibleHotfixes() : m_noHotfixes;
}

void CScanResults::ScanHotfixes() {
    TRACE_FUNCTION("CTarnwell::ScanSystemForHotfixes");
    if (!m_pConfig)
        return;
    // Each call replaces the installer, so earlier hotfix results are discarded.
    m_pHotfixInstaller = std::make_unique<CHotfixInstaller>("hotfixes.xml", *m_pConfig);
    m_pHotfixInstaller->ScanSystem(m_hotfixPackageIDs);
    // Each ID the installer does not offer is noted with its reason, or as NotNeeded when it gives
    // none.
    for (const std::string& id : m_hotfixPackageIDs) {
        if (m_pHotfixInstaller->FindHotfix(id))
            continue;
        if (const PackageVerdict* why = m_pHotfixInstaller->WhyNot(id))
            Note(*why);
        else
            Note({id, true, PackageHotfix, "", "", "", eVerdict::NotNeeded,
                  "the update scan does not offer it"});
    }
}

CPackageEx* CScanResults::FindPackage(const std::string& sPackageID) const {
    // Applications are searched first, then drivers, then hotfixes, so an ID found in two lists
    // resolves to the application.
    if (CPackageEx* p = FindApplication(sPackageID))
        return p;
    if (CPackageEx* p = FindDriver(sPackageID))
        return p;
    return FindHotfix(sPackageID);
}

// ---- Applications ------------------------------------------------------------------------------

void CScanResults::ScanApplications() {
    TRACE_FUNCTION("CTarnwell::ScanSystemForApplications");
    const std::string systemLanguage = CSupport::GetLanguageEx(true);
    const bool forced = ForceInstallation();
    const bool is64 = COsDetect::Is64();
    // Each description passes in turn the language filter, the registry checks (skipped when
    // forced), the device check and the file lookup. The first test it fails is noted, and it is
    // skipped.
    for (const auto& application : m_applicationDescriptions) {
        if (m_run.CheckCancel())
            break;
        CApplication& a = *application;
        auto note = [&](eVerdict verdict, const std::string& detail) {
            Note({a.m_sPackageID, true, PackageApplication, a.m_sDescription, a.m_sVersion,
                  a.m_sReleaseDate, verdict, detail});
        };
        // A language of "*" matches any system language.
        if (a.m_sLanguage != "*" && a.m_sLanguage != systemLanguage) {
            note(eVerdict::NotForThisLanguage,
                 "it is for " + a.m_sLanguage + "; the system's language is " + systemLanguage);
            TRACE_INTERNAL(tw::trace::kVerbose, "Other language",
                           "ID=%s, language='%s', system='%s'", a.m_sPackageID.c_str(),
                           a.m_sLanguage.c_str(), systemLanguage.c_str());
            continue;
        }
        if (!forced) {
            const RegKeyCheck* met = nullptr;
            std::string value;
            // The first check that reports the package installed decides, and value receives what
            // it read.
            for (const RegKeyCheck& check : a.m_registryChecks) {
                if (tw::scan::RegistryCheckInstalled(check, is64, &value)) {
                    met = &check;
                    break;
                }
            }
            if (met) {
                // These IDs let RemoveParentRefs free dependants of packages already installed.
                m_installedPackageIDs.insert(a.m_sPackageID);
                // The check's own comparison tells the same version from a later one.
                if (value == met->keyValue)
                    note(eVerdict::InstalledCurrent, "its registry check finds it installed");
                else
                    note(eVerdict::OlderThanInstalled,
                         "its registry check finds a later version installed (" + met->keyName +
                             " is '" + value + "', the package's is '" + met->keyValue + "')");
                continue;
            }
        }
        // Method "static" is matched in any case and skips the device check, as does an empty
        // dependency list.
        if (tw::ToLower(a.m_sMethod) != "static" && !a.m_deviceDependencies.empty() &&
            !IsSpecificDeviceInstalled(&a)) {
            note(eVerdict::NoDevice, "no present device has the driver it belongs to");
            continue;
        }
        std::string path = a.m_sName;
        if (!IsInternetMode()) {
            path = m_pConfig ? m_pConfig->GetApplicationFilesSource().FindFilesFullPath(a.m_sName)
                             : std::string();
            if (path.empty()) {
                g_log.Write(XmlLogWarning, "Application package '" + a.m_sName + "' not found");
                note(eVerdict::FileMissing,
                     "its file " + a.m_sName + " is in no application folder");
                continue;
            }
        }
        // The package points at the CApplication held in m_applicationDescriptions, which must
        // outlive it.
        auto package = std::make_unique<CPackageApplication>(&a);
        package->SetID(a.m_sPackageID);
        package->SetName(a.m_sName);
        package->SetDescription(a.m_sDescription);
        package->SetPath(path);
        tw::scan::InsertCompatibleApplication(m_applications, package.get());
        m_ownedPackages.push_back(std::move(package));
        m_bApplicationsWithoutDependenciesBuilt = false;
    }
    TRACE_INTERNAL(tw::trace::kVerbose, "", "m_installedPackageIDs=%s",
                   tw::scan::QuotedIdList(m_installedPackageIDs).c_str());
}

// Returns 1 if any device's matching ID equals an INF entry's hardware ID, ignoring case, and that
// INF's date compares equal to the device's driver date; otherwise returns 0. A null application
// gives 0. The loops do not stop at the first hit.
int CScanResults::IsSpecificDeviceInstalled(CApplication* pApplication) {
    TRACE_FUNCTION("CTarnwell::IsSpecificDeviceInstalled");
    if (!pApplication)
        return 0;
    if (!m_bDevicesTaken)
        TakeDevices();
    CSupport support;
    int result = 0;
    for (const tw::scan::ScanDevice& device : m_devices) {
        std::string matching = tw::ToUpper(device.matchingDeviceId);
        for (const InfData& inf : pApplication->m_deviceDependencies) {
            for (const InfDevice& entry : inf.devices) {
                if (tw::ToUpper(entry.hardwareId) == matching &&
                    support.CompareDate(inf.date, device.driverDate) == 0) {
                    result = 1;
                }
            }
        }
    }
    TRACE_LEAVE("ret=%d", result);
    return result;
}

// For each driver whose parent part names an installed package, the parent is cleared so the
// driver becomes a root. This needs m_installedPackageIDs, which is filled by the application and
// driver scans.
void CScanResults::RemoveParentRefsDriver() {
    TRACE_FUNCTION_ARGS("CTarnwell::RemoveParentRefsDriver", "size=%d",
                        static_cast<int>(m_drivers.size()));
    for (CPackageDriver* p : m_drivers) {
        if (p->m_sParentPackage.empty())
            continue;
        std::string parent = tw::scan::ParentPackagePart(p->m_sParentPackage);
        if (parent.empty() || !m_installedPackageIDs.count(parent))
            continue;
        p->m_sParentPackage.clear();
        TRACE_INTERNAL(tw::trace::kVerbose, "Removed parent from driver package", "ID=%s",
                       p->GetID().c_str());
    }
}

// Same rule for applications. The freed IDs are joined with ", " for the trace only.
void CScanResults::RemoveParentRefsApplication() {
    TRACE_FUNCTION("CTarnwell::RemoveParentRefsApplication");
    std::string freed;
    for (CPackageApplication* p : m_applications) {
        CApplication* a = p->Application();
        if (!a || a->m_sParentPackageID.empty())
            continue;
        std::string parent = tw::scan::ParentPackagePart(a->m_sParentPackageID);
        if (parent.empty() || !m_installedPackageIDs.count(parent))
            continue;
        a->m_sParentPackageID.clear();
        freed += (freed.empty() ? "" : ", ") + p->GetID();
    }
    TRACE_LEAVE("Removed ParentPackageID from %s", freed.c_str());
}
