/*
 * Builds and writes the JSON run report. TakeScanFindings is called right after a scan, while the
 * engine still holds its results: it notes the catalog path, starts hashing the catalog, and
 * builds the package list and the BIOS offer. BuildRunReport later adds the program, the run's
 * facts, the machine, the catalog, the installs and the result, and moves those findings in;
 * findings whose taken flag is false stand for a run that did not scan. WriteRunReport turns the
 * report into indented text and replaces the file with it.
 */
#include "RunReport.h"

#include <future>
#include <unordered_map>

#include "FileText.h"
#include "public/BIOSUpdate.h"
#include "public/MD5.h"
#include "public/OsDetect.h"
#include "public/Support.h"
#include "public/Tarnwell.h"
#include "public/WMI.h"

using json = nlohmann::ordered_json;

namespace {

// A kind outside the switch is named driver.
const char* KindName(ePackageType kind) {
    switch (kind) {
        case PackageDriver:
            return "driver";
        case PackageApplication:
            return "application";
        case PackageHotfix:
            return "windows-update";
        case PackageBios:
            return "bios";
    }
    return "driver";
}

// A verdict outside the switch falls back to description-refused.
const char* VerdictName(eVerdict verdict) {
    switch (verdict) {
        case eVerdict::InstalledCurrent:
            return "installed-current";
        case eVerdict::OlderThanInstalled:
            return "older-than-installed";
        case eVerdict::NotForThisSystem:
            return "not-for-this-system";
        case eVerdict::NotForThisLanguage:
            return "not-for-this-language";
        case eVerdict::NoDevice:
            return "no-device";
        case eVerdict::BlockedByHistory:
            return "blocked-by-history";
        case eVerdict::FileMissing:
            return "file-missing";
        case eVerdict::ReplacedByNewer:
            return "replaced-by-newer";
        case eVerdict::DescriptionMissing:
            return "description-missing";
        case eVerdict::DescriptionRefused:
            return "description-refused";
        case eVerdict::NotNeeded:
            return "not-needed";
    }
    return "description-refused";
}

// ACStatusUnknown and any value outside the switch both give unknown.
const char* PowerName(eACStatus status) {
    switch (status) {
        case ACStatusSufficient:
            return "sufficient";
        case ACStatusBatteryLow:
            return "battery-low";
        case ACStatusUnknown:
            break;
    }
    return "unknown";
}

// The system's "yyyymmddHHMMSS.ffffff+zzz" as "yyyy-mm-dd"; other text as it is.
std::string ReportDate(const std::string& text) {
    // find_first_not_of gives npos for an all-digit text, and npos is not below 8, so such a text
    // is converted; a non-digit among the first eight characters leaves the text unchanged.
    // Example: 20190314120000.000000+060 becomes 2019-03-14.
    if (text.size() < 8 || text.find_first_not_of("0123456789") < 8)
        return text;
    return text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2);
}

json Machine(CTarnwell& engine) {
    // The power state is asked for only on a notebook; any other machine gets null.
    const bool notebook = engine.IsNotebook();
    return {
        {"maker", CWMI::GetComputerSystemManufacturer()},
        {"model", CWMI::GetComputerSystemProductName()},
        {"board", CWMI::GetBaseBoardProduct()},
        {"serial", CWMI::GetSerialNumber()},
        {"biosVersion", CWMI::GetBIOSReleaseFromSMBIOS()},
        {"biosDate", ReportDate(CWMI::GetBIOSReleaseDate())},
        {"os",
         {{"shortName", COsDetect::GetShortName()},
          {"version", COsDetect::GetVersion()},
          {"servicePack", COsDetect::GetServicePackNumber()},
          {"is64Bit", COsDetect::Is64()}}},
        {"language", CSupport::GetLanguageEx(true)},
        {"notebook", notebook},
        {"power", notebook ? json(PowerName(engine.CheckNotebookCondition())) : json(nullptr)},
    };
}

std::string CatalogMd5(const std::string& path) {
    std::string md5;
    // An empty path or a failed hash gives an empty string, which Catalog writes as null.
    if (path.empty() || !MD5::CalculateFromFile(path, md5))
        md5.clear();
    return md5;
}

json Catalog(CTarnwell& engine, bool web, ScanFindings& findings) {
    std::string path, md5;
    // With findings, the path is the one noted at scan time, and get() either waits for the hash
    // started then or runs it now if it was deferred. A future gives its value once, so Catalog is
    // called once per findings. Without findings, the current catalog is hashed here.
    if (findings.taken) {
        path = findings.catalogPath;
        md5 = findings.catalogMd5.get();
    } else {
        path = engine.GetMainCatalogPath();
        md5 = CatalogMd5(path);
    }
    return {{"source", web ? "web" : "local"},
            {"path", path.empty() ? json(nullptr) : json(path)},
            {"md5", md5.empty() ? json(nullptr) : json(md5)}};
}

// An object of `size` members built member by member: the catalog's thousands of entries are
// built without copying each text twice.
json Object(size_t size) {
    json object(json::value_t::object);
    // ordered_json keeps an object's members in a vector, so reserve here and emplace_back in Put
    // work on it directly. Put appends without looking for an existing key, so each key must be
    // put only once.
    object.get_ref<json::object_t&>().reserve(size);
    return object;
}
void Put(json& object, const char* key, json value) {
    object.get_ref<json::object_t&>().emplace_back(key, std::move(value));
}

// One entry per package ID: a driver package that fits two devices is one package with two.
class PackageList {
public:
    explicit PackageList(size_t expected) {
        m_index.reserve(expected);
        m_entries.get_ref<json::array_t&>().reserve(expected);
    }
    json& Entry(const CPackageEx& package, const std::string& version, const std::string& date,
                const std::string& parent) {
        // The ID is mapped to the index the new entry will get before the entry is pushed. When
        // the ID is already there, the entry made first is returned, and this call's version, date
        // and parent go unused.
        auto [it, added] = m_index.try_emplace(package.GetID(), m_entries.size());
        if (added) {
            // Nine members at most: the seven common ones, parent for a dependency, and devices,
            // which Packages adds.
            json entry = Object(9);
            Put(entry, "id", package.GetID());
            Put(entry, "kind", KindName(package.GetPackageType()));
            Put(entry, "description", package.GetDescription());
            Put(entry, "version", version);
            Put(entry, "date", date);
            if (parent.empty()) {
                Put(entry, "verdict", "offered");
                Put(entry, "reason", "newer than what the machine has");
            } else {
                Put(entry, "verdict", "dependency");
                Put(entry, "reason", "installed together with the package it belongs to");
                Put(entry, "parent", parent);
            }
            m_entries.push_back(std::move(entry));
        }
        // The reference holds only until the next push_back, which can move the array; Packages
        // uses it before its next call.
        return m_entries[it->second];
    }
    // A package the scan does not offer, unless it offers it (for another device).
    void NotOffered(const PackageVerdict& verdict) {
        // Packages calls this only after every offered package, so an offered ID is never replaced
        // by a verdict; of several verdicts for one ID, the first is kept.
        if (!m_index.try_emplace(verdict.packageId, m_entries.size()).second)
            return;
        json entry = Object(7);
        Put(entry, "id", verdict.packageId);
        Put(entry, "kind", verdict.kindKnown ? KindName(verdict.kind) : "unknown");
        Put(entry, "description", verdict.description);
        Put(entry, "version", verdict.version);
        Put(entry, "date", verdict.date);
        Put(entry, "verdict", VerdictName(verdict.verdict));
        Put(entry, "reason", verdict.detail);
        m_entries.push_back(std::move(entry));
    }
    // Moves the array out, so the list holds nothing afterwards.
    json Take() { return std::move(m_entries); }

private:
    json m_entries = json::array();
    std::unordered_map<std::string, size_t> m_index;
};

json Packages(CTarnwell& engine) {
    // Each call adds at most one entry, so the sum of the four lists is an upper bound on the
    // number of entries.
    PackageList list(
        engine.GetPackageVerdicts().size() + engine.GetCompatibleDriverPackages().size() +
        engine.GetCompatibleApplicationPackages().size() + engine.GetCompatibleHotfixes().size());
    for (const CPackageDriver* driver : engine.GetCompatibleDriverPackages()) {
        json& entry = list.Entry(*driver, driver->m_sInfVersion, driver->m_sInfDate,
                                 CTarnwell::GetParentReference(driver));
        json device = {{"description", driver->m_sDeviceDescription},
                       {"class", driver->m_sDeviceType},
                       {"hardwareId", driver->m_sDeviceHardwareID},
                       {"catalogId", driver->m_sPCIID},
                       {"matchedId", driver->m_sMatchedHardwareID},
                       {"matchLevel", driver->m_nMatchLevel},
                       {"installedDate", driver->m_sOldDriverDate},
                       {"installedVersion", driver->m_sOldDriverVersion},
                       {"packageDate", driver->m_sInfDate},
                       {"packageVersion", driver->m_sInfVersion}};
        // The first push_back turns the new null devices member into an array; each compatible
        // driver adds one device to its package's entry.
        entry["devices"].push_back(std::move(device));
    }
    for (const CPackageApplication* application : engine.GetCompatibleApplicationPackages()) {
        const CApplication* details = application->Application();
        // An application without details gets an empty version and date.
        list.Entry(*application, details ? details->m_sVersion : std::string(),
                   details ? details->m_sReleaseDate : std::string(),
                   CTarnwell::GetParentReference(application));
    }
    for (const CHotfix* hotfix : engine.GetCompatibleHotfixes())
        list.Entry(*hotfix, "", "", "");
    for (const PackageVerdict& verdict : engine.GetPackageVerdicts())
        list.NotOffered(verdict);
    return list.Take();
}

// The BIOS offer's verdict and reason when there is none.
std::pair<const char*, std::string> NoBiosOffer(const CBIOSUpdate& update, bool web) {
    const std::string& detail = update.NoOfferDetail();
    switch (update.WhyNoOffer()) {
        case eNoBiosOffer::NotAsked:
            // A run outside web mode never asks, so the reason says so rather than not-asked.
            if (!web)
                return {"web-mode-only", "BIOS updates are offered in web mode only"};
            return {"not-asked", "the run did not ask the web service"};
        case eNoBiosOffer::QueryFailed:
            return {"query-failed", "the query for a BIOS offer failed" +
                                        (detail.empty() ? std::string() : ": " + detail)};
        case eNoBiosOffer::NoOffer:
            return {"no-offer", "the web service offers no BIOS update for this machine"};
        case eNoBiosOffer::Unreadable:
            return {"offer-unreadable", "the web service's offer cannot be read: " + detail};
        case eNoBiosOffer::BelowSecureUpdateMinimum:
            return {"below-secure-update-minimum", detail};
        case eNoBiosOffer::DownloadDenied:
            return {"download-denied", "the web service denies downloads for this machine"};
    }
    // A value outside the switch is reported as a failed query, with the engine's detail.
    return {"query-failed", detail};
}

json Bios(CTarnwell& engine, bool web) {
    // Expects the engine to return a BIOS update object; only that object's offer may be absent.
    const CBIOSUpdate& update = *engine.GetBIOSUpdate();
    const CBIOSPackage* offer = update.GetPackage();
    if (!offer) {
        auto [verdict, reason] = NoBiosOffer(update, web);
        return {{"offered", false}, {"verdict", verdict}, {"reason", reason}};
    }
    std::string version = offer->GetVersionMajor();
    // Major and minor are joined with a space when both are set: 1.20 and B give 1.20 B, and an
    // empty major with minor B gives B.
    if (!offer->GetVersionMinor().empty())
        version += (version.empty() ? "" : " ") + offer->GetVersionMinor();
    return {{"offered", true},      {"verdict", "offered"},
            {"id", offer->GetID()}, {"description", offer->GetDescription()},
            {"version", version},   {"date", offer->GetDate()}};
}

json Installs(CTarnwell& engine) {
    json installs = json::array();
    for (const InstallOutcome& outcome : engine.GetInstallOutcomes()) {
        json entry = {{"id", outcome.packageId},
                      {"kind", KindName(outcome.kind)},
                      {"device", outcome.device.empty() ? json(nullptr) : json(outcome.device)},
                      {"result", outcome.installed ? "installed" : "failed"},
                      {"exitCode", outcome.hasExitCode ? json(outcome.exitCode) : json(nullptr)},
                      {"rebootRequired", outcome.rebootRequired},
                      {"durationSeconds", outcome.durationSeconds}};
        // problem becomes a member only when there is one.
        if (!outcome.problem.empty())
            entry["problem"] = outcome.problem;
        entry["download"] = nullptr;  // taken from a local folder
        if (outcome.downloaded) {
            entry["download"] = {
                {"url", outcome.url},
                {"bytes", outcome.bytes},
                {"transferCheck",
                 outcome.transferCheck.empty() ? json(nullptr) : json(outcome.transferCheck)}};
        }
        installs.push_back(std::move(entry));
    }
    return installs;
}

}  // namespace

ScanFindings TakeScanFindings(CTarnwell& engine, bool web) {
    ScanFindings findings;
    // taken tells BuildRunReport that the packages and bios filled in below are real.
    findings.taken = true;
    findings.catalogPath = engine.GetMainCatalogPath();
    // A catalog of thousands of packages takes as long to hash as its list takes to note; where
    // no thread can be had, it is hashed when the report asks.
    findings.catalogMd5 =
        std::async(std::launch::async | std::launch::deferred, CatalogMd5, findings.catalogPath);
    findings.packages = Packages(engine);
    findings.bios = Bios(engine, web);
    return findings;
}

json BuildRunReport(CTarnwell& engine, const RunFacts& facts, ScanFindings findings) {
    // Built member by member into room made first: a member added later never moves (and
    // copies) the catalog's list that an earlier one holds.
    json report = Object(9);
    // Nine members follow, matching the room made above.
    Put(report, "schemaVersion", kRunReportSchemaVersion);
    Put(report, "program", {{"name", "twcmd"}, {"version", CSupport().GetProductVersionString()}});
    Put(report, "run",
        {{"start", facts.start},
         {"end", facts.end},
         {"durationSeconds", facts.durationSeconds},
         {"mode", facts.mode},
         {"web", facts.web},
         {"arguments", facts.arguments}});
    Put(report, "machine", Machine(engine));
    Put(report, "catalog", Catalog(engine, facts.web, findings));
    // Without findings the run did not scan: packages is an empty array and bios says not-scanned.
    Put(report, "packages", findings.taken ? std::move(findings.packages) : json::array());
    Put(report, "bios",
        findings.taken ? std::move(findings.bios)
                       : json{{"offered", false},
                              {"verdict", "not-scanned"},
                              {"reason", "the run did not scan"}});
    Put(report, "installs", Installs(engine));
    Put(report, "result", {{"exitCode", facts.exitCode}, {"text", facts.exitText}});
    return report;
}

// Returns false with problem set when the report cannot be turned into text or the file cannot be
// replaced; problem is written only on failure, and must point to a string.
bool WriteRunReport(const std::string& path, const json& report, std::string* problem) {
    std::string text;
    try {
        // Text from the machine or the catalog may hold broken UTF-8: it is replaced, never a
        // reason to write nothing. The strict form is the quicker, and mostly all it takes.
        try {
            // The indent is two spaces, and ensure_ascii is false, so non-ASCII text is written as
            // UTF-8 rather than escaped. The strict handler throws type_error on invalid UTF-8;
            // the replace handler then writes U+FFFD in its place.
            text = report.dump(2, ' ', false, json::error_handler_t::strict);
        } catch (const json::type_error&) {
            text = report.dump(2, ' ', false, json::error_handler_t::replace);
        }
        text += "\n";
    } catch (const std::exception& e) {
        *problem = e.what();
        return false;
    }
    if (!tw::ReplaceWholeFile(path, text)) {
        *problem = "the file cannot be written";
        return false;
    }
    return true;
}
