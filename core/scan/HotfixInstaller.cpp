/*
 * Works out which Windows updates to offer. ScanSystem first collects the installed update IDs,
 * from WMI on major version 6 and later and from the registry's Hotfix key otherwise. It then
 * takes package IDs from the list file and from the caller, finds each one's description XML, and
 * reads and filters those descriptions against the system, service pack, edition and language.
 * Last, it drops updates that are already installed and finds each remaining update's file.
 * CHotfix objects are owned in m_hotfixes, m_compatible holds non-owning pointers into them in
 * install order, and each candidate turned away keeps one reason in m_notOffered, which WhyNot
 * reports.
 */
#include "public/HotfixInstaller.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <pugixml.hpp>

#include "RegKey.h"
#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "engine/PathFunctions.h"
#include "engine/XmlDocument.h"
#include "platform/Platform.h"
#include "public/OsDetect.h"
#include "public/ProductKey.h"
#include "public/Support.h"
#include "public/TarnwellConfig.h"
#include "public/XmlLog.h"
#include "scan/ApplicationScan.h"
#include "scan/DescriptionReader.h"

namespace {

using tw::scan::AttributeText;
using tw::scan::Text;

// Opened with the 64-bit registry view on 64-bit systems; each subkey name counts as an installed
// update ID.
constexpr const char* kHotfixRegistryKey =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix";  // below HKLM
// File-wide, so whatever ForceInstallSetting keeps through this pointer is shared by every
// CHotfixInstaller.
int s_nForceInstall = -1;

// Base-10 strtol reads leading digits only, so "2" and "2b" both give 2, while empty or
// non-numeric text gives 0; service packs and sequences are compared through it.
long Number(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace

// Without a folder for the list file m_sListFile stays empty and ReadListFile adds nothing; IDs
// passed to ScanSystem still count.
CHotfixInstaller::CHotfixInstaller(const std::string& sFileName, const CTarnwellConfig& config)
    : m_config(config) {
    TRACE_FUNCTION_ARGS("CHotfixInstaller::CHotfixInstaller", "filename: %s", sFileName.c_str());
    std::string folder = config.GetXmlFilesSource().FindFilesFolder(sFileName);
    if (folder.empty()) {
        TRACE_INTERNAL(tw::trace::kWarning, "No folder found for the file", "filename='%s'",
                       sFileName.c_str());
    } else {
        m_sListFile = folder + "/" + sFileName;
    }
}

bool CHotfixInstaller::ForceInstallation() {
    return tw::scan::ForceInstallSetting(&s_nForceInstall, "CHotfixInstaller::ForceInstallation");
}

// The order matters: the installed set must exist before FindCompatibleHotfixes, list IDs come
// before the caller's, and paths are found before descriptions are read. The result is the number
// of updates to offer.
int CHotfixInstaller::ScanSystem(const std::vector<std::string>& packageIDs) {
    TRACE_FUNCTION("CHotfixInstaller::ScanSystem");
    if (COsDetect::GetMajorVersion() >= 6) {
        ReadHotfixFromWMI();
    } else {
        ScanRegistry();
    }
    ReadListFile();
    for (const std::string& id : packageIDs)
        m_packageFiles.emplace_back(id, std::string());
    FindPackageFiles();
    ReadAllHotfixes();
    FindCompatibleHotfixes();
    return static_cast<int>(m_compatible.size());
}

// IDs are trimmed and lower-cased so that an installed "KB123456 " matches a description's
// "kb123456". A failed query, or an instance whose HotFixID is missing or is not text, ends the
// read with what was gathered up to that point.
void CHotfixInstaller::ReadHotfixFromWMI() {
    TRACE_FUNCTION("CHotfixInstaller::ReadHotfixFromWMI");
    m_installed.clear();
    std::vector<tw::port::WmiInstance> instances;
    if (tw::port::Platform::Get().wmi().Instances("root\\cimv2", "Win32_QuickFixEngineering",
                                                  &instances) < 0) {
        TRACE_LEAVE("%s", "false");
        return;
    }
    for (const tw::port::WmiInstance& instance : instances) {
        const tw::port::WmiValue* id = instance.Find("HotFixID");
        std::string text;
        if (!id || !id->ToText(&text)) {
            TRACE_LEAVE("%s", "false");
            return;
        }
        m_installed.insert(tw::ToLower(tw::Trim(text)));
    }
    TRACE_LEAVE("%s", "true");
}

void CHotfixInstaller::ScanRegistry() {
    TRACE_FUNCTION("CHotfixInstaller::ScanRegistry");
    m_installed.clear();
    tw::port::Registry& registry = tw::port::Platform::Get().registry();
    uint32_t sam = tw::win::kKeyRead | (COsDetect::Is64() ? tw::win::kKeyWow64_64Key : 0);
    tw::win::RegHandle key = 0;
    if (registry.OpenKey(tw::win::kHkeyLocalMachine, kHotfixRegistryKey, sam, &key) !=
        tw::win::kErrorSuccess) {
        return;
    }
    std::string name;
    // Enumeration stops at the first index that does not return success, which includes the end of
    // the subkeys; names are lower-cased but not trimmed.
    for (uint32_t i = 0; registry.EnumKey(key, i, &name) == tw::win::kErrorSuccess; ++i)
        m_installed.insert(tw::ToLower(name));
    registry.CloseKey(key);
}

void CHotfixInstaller::ReadListFile() {
    std::error_code ec;
    // A missing or unparsable list file raises no error, and only the caller's IDs remain.
    if (m_sListFile.empty() || !std::filesystem::exists(tw::FsPath(m_sListFile), ec))
        return;
    pugi::xml_document document;
    std::string problem;
    if (!tw::xml::LoadFile(document, m_sListFile, &problem))
        return;
    // Each PACKAGEID under HOTFIXES becomes a candidate whose path is found later.
    for (pugi::xml_node id : document.child("HOTFIXES").children("PACKAGEID"))
        m_packageFiles.emplace_back(Text(id), "");
}

void CHotfixInstaller::FindPackageFiles() {
    for (auto& [id, path] : m_packageFiles) {
        // The path is searched by the ID plus ".xml". An empty result records the verdict here,
        // and ReadAllHotfixes then skips the candidate.
        path = m_config.GetXmlFilesSource().FindFilesFullPath(id + ".xml");
        if (path.empty()) {
            g_log.Write(XmlLogWarning, "Hotfix package '" + id + ".xml' not found");
            NotOffered(id, eVerdict::DescriptionMissing,
                       "its description " + id + ".xml is in no XML folder");
        }
    }
}

bool CHotfixInstaller::ReadAllHotfixes() {
    TRACE_FUNCTION("CHotfixInstaller::ReadAllHotfixes");
    // The system facts are read once and compared with every description.
    const std::string shortName = COsDetect::GetShortName();
    const long servicePack = Number(COsDetect::GetServicePackNumber());
    const bool vistaOrLater = COsDetect::GetMajorVersion() >= 6;
    const std::string language = CSupport::GetLanguageEx(true);
    for (const auto& [id, path] : m_packageFiles) {
        if (path.empty())
            continue;
        pugi::xml_document document;
        std::string problem;
        if (!tw::xml::LoadFile(document, path, &problem)) {
            NotOffered(id, eVerdict::DescriptionRefused, "its description cannot be read");
            continue;
        }
        pugi::xml_node root = document.child("HOTFIX");
        if (!root) {
            TRACE_LEAVE("%s", "false");
            return false;  // the remaining candidates are not read
        }
        auto hotfix = std::make_unique<CHotfix>();
        static const char* const kHeader[] = {"PACKAGEID",   "HOTFIXID",       "DESCRIPTION",
                                              "SERVICEPACK", "MINSERVICEPACK", "PARAMETER",
                                              "PREINSTALL",  "REBOOT"};
        std::string packageId, kb, description, maxServicePack, minServicePack, parameter,
            preInstall, reboot;
        tw::scan::ReadHeader(root, kHeader,
                             {&packageId, &kb, &description, &maxServicePack, &minServicePack,
                              &parameter, &preInstall, &reboot});
        if (!tw::scan::AcceptedPackageId(packageId)) {
            NotOffered(id, eVerdict::DescriptionRefused, "its package ID is not valid");
            continue;
        }
        hotfix->SetID(packageId);
        hotfix->SetKbId(kb);
        hotfix->SetDescription(description);
        hotfix->SetServicePack(maxServicePack);
        hotfix->SetMinServicePack(minServicePack);
        hotfix->SetParameter(parameter);
        hotfix->SetPreInstall(preInstall);
        hotfix->SetReboot(reboot);

        bool fits = false;
        // The first OS element that names this system (case ignored) and whose range holds the
        // service pack wins. MINSERVICEPACK 1 with SERVICEPACK 3 fits SP1 and SP2 but not SP3; an
        // empty SERVICEPACK reads as 0 and fits no service pack.
        for (pugi::xml_node os : root.child("OPERATINGSYSTEMS").children("OS")) {
            if (!tw::EqualsNoCase(Text(os), shortName))
                continue;
            if (!(Number(minServicePack) <= servicePack && servicePack < Number(maxServicePack)))
                continue;
            std::string sequence;
            AttributeText(os, 0, &sequence);  // an OS without attribute: no sequence
            // This sequence later decides where the update sits in m_compatible.
            hotfix->SetSequence(sequence);
            fits = true;
            break;
        }
        if (!fits) {
            NotOffered(packageId, eVerdict::NotForThisSystem,
                       "it is not for this operating system and service pack", hotfix.get());
            continue;
        }
        // This check applies only on version 6 and later, and only when FORCEOPERATINGSYSTEMS
        // lists at least one OS; then one of them must name this edition.
        if (vistaOrLater) {
            bool hasEditions = false, edition = false;
            for (pugi::xml_node os : root.child("FORCEOPERATINGSYSTEMS").children("OS")) {
                hasEditions = true;
                if (COsDetect::IsEdition(Text(os))) {
                    edition = true;
                    break;
                }
            }
            if (hasEditions && !edition) {
                NotOffered(packageId, eVerdict::NotForThisSystem,
                           "it is not for this edition of Windows", hotfix.get());
                continue;
            }
        }
        hotfix->SetLanguage(language);
        // On version 6 and later the English file is looked for whatever the UI language is, while
        // the hotfix still records the UI language.
        const std::string fileLanguage = vistaOrLater ? std::string("English") : language;
        std::string file;
        bool found = false;
        // An entry fits when any of its LANGNAME texts equals the language exactly, with case
        // counting. A fitting entry without FILE is passed over and the search goes on.
        for (pugi::xml_node entry : root.child("FILES").children("LANGUAGE")) {
            bool named = false;
            for (pugi::xml_node name : entry.children("LANGNAME"))
                named = named || Text(name) == fileLanguage;
            if (!named)
                continue;
            if (pugi::xml_node f = entry.child("FILE")) {
                file = Text(f);
                hotfix->SetSha256(tw::scan::ChildText(entry, "SHA256"));
                found = true;
                break;
            }
        }
        if (!found) {
            NotOffered(packageId, eVerdict::NotForThisLanguage,
                       "it has no file for the language " + fileLanguage, hotfix.get());
            continue;
        }
        hotfix->SetPath(file);
        m_hotfixes.push_back(std::move(hotfix));
    }
    TRACE_LEAVE("%s", "true");
    return true;
}

void CHotfixInstaller::FindCompatibleHotfixes() {
    TRACE_FUNCTION("CHotfixInstaller::FindCompatibleHotfixes");
    m_compatible.clear();
    for (const auto& hotfix : m_hotfixes) {
        // The KB ID is lower-cased to match the lower-cased installed set; when ForceInstallation
        // is true, installed updates are still offered.
        bool installed = m_installed.count(tw::ToLower(hotfix->GetKbId())) > 0;
        if (installed && !ForceInstallation()) {
            NotOffered(hotfix->GetID(), eVerdict::InstalledCurrent,
                       "the machine has " + hotfix->GetKbId(), hotfix.get());
            continue;
        }
        std::string relative = hotfix->GetPath();
        // Leading spaces and backslashes are removed, so " \net\x.exe" becomes "net\x.exe", which
        // is then joined to each folder as a relative name.
        size_t start = relative.find_first_not_of(" \\");
        relative = start == std::string::npos ? std::string() : relative.substr(start);
        if (m_config.IsInternetMode()) {
            // The service names each update's file by its address; a bare file name has
            // nowhere to be fetched from.
            const std::string lower = tw::ToLower(relative);
            if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0 &&
                lower.rfind("ftp://", 0) != 0) {
                g_log.Write(XmlLogError, "Windows update " + hotfix->GetID() +
                                             " names no download address in web mode ('" +
                                             relative + "'); it is not offered.");
                NotOffered(hotfix->GetID(), eVerdict::DescriptionRefused,
                           "it names no download address", hotfix.get());
                continue;
            }
            hotfix->SetPath(relative);
        } else {
            const auto& folders = m_config.GetHotfixFilesSource().GetPaths();
            std::string found;
            bool outside = false;
            // Folders are tried from last to first and the first existing file wins, so a later
            // folder overrides an earlier one.
            for (auto it = folders.rbegin(); it != folders.rend() && found.empty(); ++it) {
                std::string candidate = MscMakeAbsolutePath(*it, relative);
                // Only what lies in an update folder is run: never a file the name climbs to.
                if (!tw::IsInsideFolder(MscMakeAbsolutePath(*it, ""), candidate)) {
                    outside = true;
                    continue;
                }
                std::error_code ec;
                if (std::filesystem::is_regular_file(tw::FsPath(candidate), ec))
                    found = candidate;
            }
            // outside is set when any folder's candidate escapes, yet a file found through another
            // folder is still used.
            if (outside && found.empty()) {
                g_log.Write(XmlLogError, "Windows update " + hotfix->GetID() +
                                             " names a file outside its folder ('" + relative +
                                             "'); it is not offered.");
            }
            if (found.empty()) {
                NotOffered(hotfix->GetID(), eVerdict::FileMissing,
                           outside ? "its file lies outside the update folders"
                                   : "its file " + relative + " is in no update folder",
                           hotfix.get());
                continue;
            }
            hotfix->SetPath(found);
        }
        // A package ID that is already offered keeps its first entry.
        bool listed = std::any_of(m_compatible.begin(), m_compatible.end(),
                                  [&](const CHotfix* h) { return h->GetID() == hotfix->GetID(); });
        if (listed)
            continue;
        // The update goes before the first entry with a larger sequence, which puts it after equal
        // ones; with no sequence it goes last. Listed entries without a sequence count as 0.
        // Example: A(2), B(none), C(7) plus D(5) gives A, B, D, C.
        auto at = m_compatible.end();
        if (!hotfix->GetSequence().empty()) {
            long sequence = Number(hotfix->GetSequence());
            at = std::find_if(m_compatible.begin(), m_compatible.end(), [&](const CHotfix* h) {
                return Number(h->GetSequence()) > sequence;
            });
        }
        m_compatible.insert(at, hotfix.get());
    }
    TRACE_LEAVE("%s", "TRUE");
}

void CHotfixInstaller::NotOffered(const std::string& sID, eVerdict verdict,
                                  const std::string& sDetail, const CHotfix* pHotfix) {
    // Only the first verdict for an ID is kept, and later calls for it return at once. kindKnown
    // records whether a hotfix was at hand.
    auto [noted, added] = m_notOffered.try_emplace(sID);
    if (!added)
        return;
    PackageVerdict& why = noted->second;
    why.packageId = sID;
    why.kindKnown = pHotfix != nullptr;
    why.kind = PackageHotfix;
    if (pHotfix)
        why.description = pHotfix->GetDescription();
    why.verdict = verdict;
    why.detail = sDetail;
}

// Null when the ID was never turned away.
const PackageVerdict* CHotfixInstaller::WhyNot(const std::string& sID) const {
    auto noted = m_notOffered.find(sID);
    return noted == m_notOffered.end() ? nullptr : &noted->second;
}

// Searches only the offered list; the returned pointer is owned by m_hotfixes.
CHotfix* CHotfixInstaller::FindHotfix(const std::string& sID) const {
    for (CHotfix* h : m_compatible) {
        if (h->GetID() == sID)
            return h;
    }
    return nullptr;
}
