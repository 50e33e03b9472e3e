// The install and download lists, with the dependencies that travel with a package, and the
// install run: a preparation pass that unpacks every package, then an installation pass.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "StringUtil.h"
#include "Trace.h"
#include "install/InstallRun.h"
#include "install/RestartManager.h"
#include "model/DownloadPackage.h"
#include "public/BIOSUpdate.h"
#include "public/TarnwellConfig.h"
#include "public/XmlLog.h"
#include "scan/DriverHistory.h"
#include "scan/ScanResults.h"
#include "web/HttpDownload.h"
#include "web/WebSession.h"

namespace {

// The reference to the parent package a dependency carries; empty for a stand-alone package.
std::string ParentReference(const CPackageEx* package) {
    // Only drivers and applications carry a reference, so any other kind, such as a hotfix or BIOS
    // package, counts as stand-alone.
    if (auto* driver = dynamic_cast<const CPackageDriver*>(package))
        return driver->m_sParentPackage;
    if (auto* application = dynamic_cast<const CPackageApplication*>(package))
        return application->Application() ? application->Application()->m_sParentPackageID : "";
    return {};
}

// Read from the same fields as ParentReference; HandleDependencies lowercases the result before
// comparing it with "pre" or "post".
std::string DependencyType(const CPackageEx* package) {
    if (auto* driver = dynamic_cast<const CPackageDriver*>(package))
        return driver->m_sType;
    if (auto* application = dynamic_cast<const CPackageApplication*>(package))
        return application->Application() ? application->Application()->m_sType : "";
    return {};
}

// The check values a package description carries for its file: MD5 ("CRC") and SHA-256.
CDownloadPackage::Checks CheckValuesOf(const CPackageEx* package) {
    // A driver supplies its MD5 from m_sCRC. Other non-application kinds get an empty MD5 and
    // their SHA-256, and an application without details gets both checks empty.
    if (auto* driver = dynamic_cast<const CPackageDriver*>(package))
        return {driver->m_sCRC, driver->GetSha256()};
    if (auto* application = dynamic_cast<const CPackageApplication*>(package)) {
        const CApplication* details = application->Application();
        return details ? CDownloadPackage::Checks{details->m_sCRC, details->m_sSha256}
                       : CDownloadPackage::Checks{};
    }
    return {"", package->GetSha256()};
}

// A package file fetched from the web rather than taken from a local folder.
bool IsWebLocation(const std::string& lowerCaseLocation) {
    return lowerCaseLocation.rfind("http", 0) == 0 || lowerCaseLocation.rfind("ftp", 0) == 0;
}

bool IsDependencyPackage(const CPackageEx* package) {
    return !ParentReference(package).empty();
}

// A dependency names its parent by the first seven characters of its reference.
bool BelongsTo(const CPackageEx* dependency, const CPackageEx* parent) {
    std::string reference = ParentReference(dependency);
    if (reference.empty())
        return false;
    // For example, a reference "AB12345_2" yields "ab12345" and matches a parent whose ID is
    // "Ab12345" in any case. A parent ID longer than seven characters can never match.
    return tw::ToLower(reference.substr(0, 7)) == tw::ToLower(parent->GetID());
}

// The package part of a parent reference: the text before the first "_", or empty.
std::string ReferencedPackage(const std::string& reference) {
    // "AB12345_2" gives "AB12345". Unlike BelongsTo, this part has no fixed length and its later
    // comparison is case-sensitive.
    size_t underscore = reference.find('_');
    return underscore == std::string::npos ? std::string() : reference.substr(0, underscore);
}

}  // namespace

// Only references are kept, so the run state, scan results and web client must outlive this
// object.
CInstallRun::CInstallRun(CRunState& run, CScanResults& scan, CWebClient& web)
    : m_run(run), m_scan(scan), m_web(web) {}

CInstallRun::~CInstallRun() = default;

void CInstallRun::Configure(CTarnwellConfig* config, bool interactive) {
    m_pConfig = config;
    m_bInteractive = interactive;
}

// The downloader was built over the download records, so it is dropped before those records are
// cleared. The BIOS update object is not reset here.
void CInstallRun::Release() {
    m_outcomes.clear();
    m_pDownloader.reset();
    m_installList.clear();
    m_downloads.Clear();
}

// The outcome is filled from the package and its download record before the installer runs.
// m_pOutcome then points at it, so Note calls made during install() land there. The previous
// pointer is restored afterwards, which lets a nested Recorded call fill its own outcome and then
// resume the outer one.
bool CInstallRun::Recorded(CPackageEx* pPackage, const std::function<bool()>& install) {
    InstallOutcome outcome;
    outcome.packageId = pPackage->GetID();
    outcome.kind = pPackage->GetPackageType();
    if (auto* driver = dynamic_cast<const CPackageDriver*>(pPackage))
        outcome.device = driver->m_sMatchedHardwareID;
    if (const CDownloadPackage* record = m_downloads.Find(outcome.packageId)) {
        outcome.downloaded = true;
        outcome.url = record->DownloadUrl;
        // Size and accepted check are copied only for records whose DownloadStatus is 1. Other
        // records keep the defaults, though downloaded and url are still set.
        if (record->DownloadStatus == 1) {
            outcome.bytes = record->FileSize;
            outcome.transferCheck = record->AcceptedBy;
        }
    }
    InstallOutcome* outer = m_pOutcome;  // a dependency installs within its package
    m_pOutcome = &outcome;
    const auto start = std::chrono::steady_clock::now();
    outcome.installed = install();
    outcome.durationSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The pointer is restored before the local outcome is moved into m_outcomes, so no Note call
    // can reach the moved-from object.
    m_pOutcome = outer;
    // A failing installer that gave no reason through NoteProblem gets a generic one.
    if (!outcome.installed && outcome.problem.empty())
        outcome.problem = "its installer failed";
    m_outcomes.push_back(std::move(outcome));
    // The result is read back from the moved copy, because the local outcome has been moved.
    return m_outcomes.back().installed;
}

void CInstallRun::NoteExitCode(int64_t code) {
    // Note calls made while no installer runs under Recorded are dropped.
    if (m_pOutcome) {
        m_pOutcome->hasExitCode = true;
        m_pOutcome->exitCode = code;
    }
}

void CInstallRun::NoteReboot() {
    if (m_pOutcome)
        m_pOutcome->rebootRequired = true;
}

void CInstallRun::NoteProblem(const std::string& problem) {
    // Only the first reason is kept, so a later, more general message cannot hide the specific
    // one.
    if (m_pOutcome && m_pOutcome->problem.empty())
        m_pOutcome->problem = problem;
}

bool CInstallRun::IsInternetMode() const {
    // With no configuration, as before the engine starts and after it ends, the run counts as not
    // in internet mode.
    return m_pConfig && m_pConfig->IsInternetMode();
}

std::string CInstallRun::GetExtractionPath() const {
    return m_pConfig ? m_pConfig->GetExtractionPath() : std::string();
}

void CInstallRun::StartDownload(bool bWaitForFinish) {
    TRACE_FUNCTION_ARGS("CTarnwell::StartDownload", "bWaitForFinish: %s",
                        bWaitForFinish ? "true" : "false");
    // The downloader is created on first start and reused by later starts.
    if (!m_pDownloader)
        m_pDownloader = std::make_unique<CHttpDownload>(m_run, m_web, m_downloads.records());
    m_pDownloader->StartDownload(bWaitForFinish);
}

void CInstallRun::CancelDownload() {
    // Cancel is static on the downloader class and is called only once this run has created a
    // downloader.
    if (m_pDownloader)
        CHttpDownload::Cancel();
}

std::string CInstallRun::GetParentReference(const CPackageEx* pPackage) {
    return ParentReference(pPackage);
}

bool CInstallRun::AddDownloadPackage(CPackageEx* pPackage, bool bAddDependencies,
                                     bool bSkipDependencyPackages) {
    TRACE_FUNCTION_ARGS("CTarnwell::AddDownloadPackage", "ID='%s'", pPackage->GetID().c_str());
    // With bSkipDependencyPackages set, a dependency gets no record here. It then gets one only
    // through its parent's AddDownloadDependencies, which passes false.
    if (bSkipDependencyPackages && IsDependencyPackage(pPackage)) {
        TRACE_LEAVE("%s", "false");
        return false;
    }
    const bool hotfix = pPackage->GetPackageType() == PackageHotfix;
    // A hotfix keeps its web address in its path, while other kinds keep it in their name.
    const std::string location = tw::ToLower(hotfix ? pPackage->GetPath() : pPackage->GetName());
    // A package with a local location returns before its dependencies are visited, so none of them
    // get download records from this call.
    if (!IsWebLocation(location)) {
        TRACE_LEAVE("%s", "false");
        return false;  // installed from its local file source
    }
    std::string fileName, target;
    const bool added =
        AddDownloadRecord(pPackage->GetID(), location, CheckValuesOf(pPackage), &fileName, &target);
    // For a hotfix only the path, which held the address, is replaced by the target. For other
    // kinds the name, which held the address, becomes the file name and the path becomes the
    // target.
    if (!hotfix)
        pPackage->SetName(fileName);
    pPackage->SetPath(target);
    if (bAddDependencies)
        AddDownloadDependencies(pPackage);
    TRACE_LEAVE("%s", added ? "true" : "false");
    // The result tells whether a new record was added, not whether the package will be downloaded.
    return added;
}

bool CInstallRun::AddDownloadRecord(const std::string& sPackageID, const std::string& sLocation,
                                    const CDownloadPackage::Checks& checks, std::string* pFileName,
                                    std::string* pTargetPath) {
    // Every file lands under the configured extraction path. With no configuration the base is
    // empty, which yields "/download/files".
    return m_downloads.Add(sPackageID, sLocation, checks, GetExtractionPath() + "/download/files",
                           pFileName, pTargetPath);
}

CBIOSUpdate* CInstallRun::BIOSUpdate() {
    // Created on first use and kept until the run is destroyed, so the returned pointer stays
    // valid across Release.
    if (!m_pBIOSUpdate)
        m_pBIOSUpdate = std::make_unique<CBIOSUpdate>();
    return m_pBIOSUpdate.get();
}

void CInstallRun::AddBIOSUpdateToInstall(CBIOSPackage* pPackage) {
    TRACE_FUNCTION("CTarnwell::AddBIOSUpdateToInstall");
    if (!pPackage)
        return;
    // The download location is the offer's address; its Name stays the offer's name.
    const std::string location = tw::ToLower(pPackage->GetUrl());
    // A BIOS package with a local location gets no record and keeps its path. It is listed either
    // way.
    if (IsWebLocation(location)) {
        std::string fileName, target;
        AddDownloadRecord(pPackage->GetID(), location, {"", pPackage->GetSha256()}, &fileName,
                          &target);
        pPackage->SetPath(target);
    }
    // Duplicates are checked by pointer, so adding the same package twice leaves a single entry.
    if (std::find(m_installList.begin(), m_installList.end(), pPackage) == m_installList.end())
        m_installList.push_back(pPackage);
}

void CInstallRun::AddDownloadDependencies(CPackageEx* pPackage) {
    TRACE_FUNCTION("CTarnwell::AddDownloadDependencies");
    for (CPackageApplication* application : m_scan.Applications()) {
        if (BelongsTo(application, pPackage))
            AddDownloadPackage(application, true, false);
    }
    for (CPackageDriver* driver : m_scan.Drivers()) {
        if (BelongsTo(driver, pPackage))
            AddDownloadPackage(driver, true, false);
    }
}

void CInstallRun::AddPackageToInstall(CPackageEx* pPackage, bool bAddDependencies,
                                      bool bSkipDependencyPackages) {
    TRACE_FUNCTION("CTarnwell::AddPackageToInstall");
    // A null package is ignored.
    if (!pPackage)
        return;
    // The download record is added before the dependency check. A dependency refused for the list
    // below therefore still gets its file recorded, unless bSkipDependencyPackages is set.
    AddDownloadPackage(pPackage, bAddDependencies, bSkipDependencyPackages);
    // Dependencies never enter the install list through this function; HandleDependencies installs
    // them along with their parent.
    if (IsDependencyPackage(pPackage)) {
        TRACE_INTERNAL(tw::trace::kWarning, "Tried adding dependency package to install list.",
                       "Package ID: %s", pPackage->GetID().c_str());
        return;
    }
    if (std::find(m_installList.begin(), m_installList.end(), pPackage) == m_installList.end())
        m_installList.push_back(pPackage);
}

void CInstallRun::AddPackagesToInstall(const std::set<CPackageEx*>& packages, bool bAddDependencies,
                                       bool bSkipDependencyPackages) {
    TRACE_FUNCTION("CTarnwell::AddPackagesToInstall");
    // Generic lambda, because the scan's lists hold different package types.
    auto addFrom = [&](const auto& list) {
        for (CPackageEx* package : list) {
            if (packages.count(package))
                AddPackageToInstall(package, bAddDependencies, bSkipDependencyPackages);
        }
    };
    // The list follows the scan's order: hotfixes, then drivers, then applications. It does not
    // follow the set's order, which is by pointer value.
    addFrom(m_scan.Hotfixes());
    addFrom(m_scan.Drivers());
    addFrom(m_scan.Applications());
}

void CInstallRun::RemoveUnneededAdditionalPackages() {
    TRACE_FUNCTION("CTarnwell::RemoveUnneededAdditionalPackages");
    if (m_installList.empty()) {
        TRACE_LEAVE("%s", "m_pInstallPackageList == NULL");
        return;
    }
    std::vector<std::string> unneeded;
    for (CPackageEx* package : m_installList) {
        std::string reference = ParentReference(package);
        if (reference.empty())
            continue;
        // Here the parent is matched by the exact text before "_", while BelongsTo compares the
        // first seven characters without regard to case.
        std::string parent = ReferencedPackage(reference);
        if (std::none_of(m_installList.begin(), m_installList.end(),
                         [&](CPackageEx* p) { return p->GetID() == parent; })) {
            unneeded.push_back(package->GetID());
        }
    }
    // IDs are collected first and erased afterwards, so erasing never runs during the loop over
    // m_installList. Each ID's download record is removed even when its entry was not found.
    for (const std::string& id : unneeded) {
        auto entry = std::find_if(m_installList.begin(), m_installList.end(),
                                  [&](CPackageEx* p) { return p->GetID() == id; });
        if (entry != m_installList.end())
            m_installList.erase(entry);
        m_downloads.Remove(id);
    }
}

template <typename List, typename InstallOne>
void CInstallRun::HandleDependencies(const List& list, CPackageEx* pPackage,
                                     const std::string& sType, bool bInstall,
                                     InstallOne installOne) {
    for (auto* dependency : list) {
        // sType must already be lowercase ("pre" or "post"), because only the dependency's type is
        // lowered.
        if (!BelongsTo(dependency, pPackage) || tw::ToLower(DependencyType(dependency)) != sType)
            continue;
        // Preparation pass: each matching dependency is unpacked and any failure is noted. Nothing
        // is installed and no dependency messages are sent.
        if (!bInstall) {
            Send(PreparingInstallation, {dependency->GetDescription()});
            Prepared(dependency,
                     CopyAndExtractPackageToTempFolder(dependency, GetExtractionPath()));
            continue;
        }
        Send(Dependencies_PrePackageFound, {dependency->GetID()});
        // A failed dependency does not stop its parent or the remaining dependencies; only the
        // message sent differs.
        if (installOne(dependency))
            Send(Dependencies_Finished);
        else
            Send(Dependencies_Failed);
    }
}

void CInstallRun::InstallApplicationDependencies(CPackageEx* pPackage, const std::string& sType,
                                                 bool bInstall) {
    TRACE_FUNCTION_ARGS("CTarnwell::InstallApplicationDependencies", "ID='%s', sType='%s'",
                        pPackage->GetID().c_str(), sType.c_str());
    HandleDependencies(m_scan.Applications(), pPackage, sType, bInstall,
                       [this](CPackageApplication* a) {
                           // Each dependency gets its own outcome, appended to the outcome list in
                           // the order it finishes.
                           return Recorded(a, [&] { return InstallApplication(a); });
                       });
}

void CInstallRun::InstallDriverDependencies(CPackageEx* pPackage, const std::string& sType,
                                            bool bInstall) {
    TRACE_FUNCTION_ARGS("CTarnwell::InstallDriverDependencies", "ID='%s', sType='%s'",
                        pPackage->GetID().c_str(), sType.c_str());
    HandleDependencies(m_scan.Drivers(), pPackage, sType, bInstall, [this](CPackageDriver* d) {
        return Recorded(d, [&] { return InstallDriver(d); });
    });
}

void CInstallRun::Prepared(CPackageEx* pPackage, bool bExtracted) {
    if (bExtracted) {
        Send(PreparingFinished);
    } else {
        // The package is noted before the failure message is sent.
        NotPrepared(pPackage);
        Send(PreparingExtractionFailed);
    }
}

void CInstallRun::NotPrepared(CPackageEx* pPackage) {
    // A package whose download arrived, or which had none to make, failed while being unpacked or
    // copied. Otherwise its file never arrived checked.
    m_unprepared[pPackage] = DownloadArrived(pPackage)
                                 ? "it could not be unpacked or copied"
                                 : "its download failed or did not pass the transfer check";
}

bool CInstallRun::DownloadArrived(const CPackageEx* pPackage) const {
    return m_downloads.Arrived(pPackage->GetID());
}

bool CInstallRun::IsPrepared(CPackageEx* pPackage) {
    // A package that is not in m_unprepared counts as prepared.
    auto entry = m_unprepared.find(pPackage);
    if (entry == m_unprepared.end())
        return true;
    // NoteProblem reaches an outcome only while Recorded runs an installer.
    NoteProblem(entry->second);
    // Whatever lies in its folder (an older version, a part of this one) is not this package.
    g_log.Write(XmlLogError,
                "Package " + pPackage->GetID() + " was not installed: " + entry->second + ".");
    tw::web::ReportSessionStatus(pPackage->GetID(), "if", 1);
    return false;
}

// Preparation follows the install order: pre-dependencies, the package itself, then
// post-dependencies.
void CInstallRun::PreparePackageForInstallation(CPackageEx* pPackage) {
    TRACE_FUNCTION("CTarnwell::PreparePackageForInstallation");
    InstallApplicationDependencies(pPackage, "pre", false);
    InstallDriverDependencies(pPackage, "pre", false);
    Send(PreparingInstallation, {pPackage->GetDescription()});
    Prepared(pPackage, CopyAndExtractPackageToTempFolder(pPackage, GetExtractionPath()));
    InstallApplicationDependencies(pPackage, "post", false);
    InstallDriverDependencies(pPackage, "post", false);
}

void CInstallRun::Install() {
    TRACE_FUNCTION("CTarnwell::Install");
    m_run.SetStatus(StatusPreparingInstall);
    RestartManager(IsInternetMode(), m_bInteractive).Enable();
    m_scan.ReleaseDocuments();

    // Both passes stop at the next package once a cancel is pending; the rescan entry stays.
    auto eachPackage = [this](auto&& step) {
        for (CPackageEx* package : m_installList) {
            if (m_run.CheckCancel()) {
                m_run.SetStatus(StatusIdle);
                return false;
            }
            step(package);
        }
        return true;
    };
    // Cleared so that failures from an earlier run cannot block packages in this one.
    m_unprepared.clear();
    // These counts give the "n of count" in each install message. BIOS packages are not counted.
    int drivers = 0, applications = 0, hotfixes = 0;
    bool completed = eachPackage([&](CPackageEx* package) {
        switch (package->GetPackageType()) {
            case PackageHotfix:
                ++hotfixes;
                // A hotfix is prepared by its own routine. Its failure is noted without
                // preparation messages, and its dependencies are not visited.
                if (!PrepareHotfix(static_cast<CHotfix*>(package), GetExtractionPath()))
                    NotPrepared(package);
                break;
            case PackageDriver:
                ++drivers;
                PreparePackageForInstallation(package);
                break;
            case PackageApplication:
                ++applications;
                PreparePackageForInstallation(package);
                break;
            case PackageBios:
                PreparePackageForInstallation(package);
                break;
        }
    });
    // A cancel during preparation returns before any package is installed.
    if (!completed)
        return;

    m_run.SetStatus(StatusInstalling);
    // Each counter is incremented before the call, so with two drivers the messages carry 1 of 2,
    // then 2 of 2.
    int driver = 0, application = 0, hotfix = 0;
    completed = eachPackage([&](CPackageEx* package) {
        switch (package->GetPackageType()) {
            case PackageHotfix:
                InstallHotfix(static_cast<CHotfix*>(package), ++hotfix, hotfixes);
                break;
            case PackageDriver:
                InstallDriverWithDependencies(static_cast<CPackageDriver*>(package), ++driver,
                                              drivers);
                break;
            case PackageApplication:
                InstallApplicationWithDependencies(static_cast<CPackageApplication*>(package),
                                                   ++application, applications);
                break;
            case PackageBios:
                // A BIOS package installs under its own outcome, with no dependencies and no
                // numbered messages.
                Recorded(package, [&] { return InstallBIOS(static_cast<CBIOSPackage*>(package)); });
                break;
        }
    });
    // Cleared whether the pass completed or was cancelled.
    m_pInstalling = nullptr;
    if (!completed)
        return;
    // Reached only when both passes complete; a cancel returns earlier without disabling the
    // restart manager.
    m_run.SetStatus(StatusIdle);
    RestartManager::Disable();
}

template <typename Package, typename InstallOne>
bool CInstallRun::InstallWithDependencies(Package* pPackage, int nNumber, int nCount,
                                          const PackageMessages& messages, InstallOne installOne) {
    // Pre-dependencies install even if the package itself later fails.
    InstallApplicationDependencies(pPackage, "pre", true);
    InstallDriverDependencies(pPackage, "pre", true);
    m_pInstalling = pPackage;
    Send(messages.init, {pPackage->GetID(), nNumber, nCount});
    // On failure the post-dependencies are skipped.
    if (!installOne(pPackage)) {
        Send(messages.failed);
        return false;
    }
    Send(messages.finished);
    InstallApplicationDependencies(pPackage, "post", true);
    InstallDriverDependencies(pPackage, "post", true);
    return true;
}

void CInstallRun::InstallApplicationWithDependencies(CPackageApplication* pPackage, int nNumber,
                                                     int nCount) {
    InstallWithDependencies(
        pPackage, nNumber, nCount,
        {SoftwareInstallationInit, SoftwareInstallationFinished, SoftwareInstallationFailed},
        [this](CPackageApplication* a) {
            return Recorded(a, [&] { return InstallApplication(a); });
        });
}

void CInstallRun::InstallDriverWithDependencies(CPackageDriver* pPackage, int nNumber, int nCount) {
    // The install history is updated only when the driver itself installed.
    if (InstallWithDependencies(
            pPackage, nNumber, nCount,
            {DriverInstallationInit, DriverInstallationFinished, DriverInstallationFailed},
            [this](CPackageDriver* d) { return Recorded(d, [&] { return InstallDriver(d); }); })) {
        tw::scan::UpdateDriverInstallHistory(pPackage->m_sMatchedHardwareID,
                                             pPackage->m_sOldDriverDate, pPackage->m_sInfDate);
    }
}
