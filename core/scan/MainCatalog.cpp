/*
 * Identifies the machine's model in the main catalog XML and lists that model's packages.
 * FindXmlDB sets the file, and OpenMainXMLFile loads it, reusing the parsed document while path,
 * size and write time are unchanged. FindSystem picks the identifying field and product that later
 * calls use. ReadPackages gathers the package and dependency entries of every matching SYSTEM
 * element, removes duplicates and finds description paths. The catalog must be open before
 * FindSystem, because Systems finds nothing without a document.
 */
#include "scan/MainCatalog.h"

#include <filesystem>
#include <unordered_map>

#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "engine/XmlDocument.h"
#include "public/FilesSource.h"
#include "public/XmlLog.h"
#include "scan/DescriptionReader.h"

using tw::scan::AttributeText;
using tw::scan::Text;

namespace {

constexpr const char* kFieldNames[] = {"WMI1", "WMI2", "WMI3"};

// Returns the ID up to the first underscore after its first character: "ABC_2" gives "ABC", "_X_1"
// gives "_X", and an ID without one is returned unchanged.
std::string BaseId(const std::string& id) {
    size_t underscore = id.find('_', 1);
    return underscore == std::string::npos ? id : id.substr(0, underscore);
}

// The n-th child element (0-based), skipping text and comments.
pugi::xml_node ChildElement(const pugi::xml_node& node, size_t n) {
    size_t i = 0;
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (i++ == n)
            return child;
    }
    return {};
}

// Package ID, type and method of an entry element: its text and its first two attributes.
bool ReadEntry(const pugi::xml_node& node, std::string* id, std::string* type,
               std::string* method) {
    *id = Text(node);
    // The ID is always set; the result is false when either attribute cannot be read.
    return AttributeText(node, 0, type) && AttributeText(node, 1, method);
}

}  // namespace

std::string FindXmlFiles(const CFilesSource& xmlSource, const std::string& sPackageID) {
    return xmlSource.FindFilesFullPath(sPackageID + ".xml");
}

bool CMainCatalog::FindXmlDB(const CFilesSource& xmlSource, const std::string& sFilename) {
    TRACE_FUNCTION_ARGS("CTarnwell::FindXmlDB", "sFilename: %s", sFilename.c_str());
    std::string path = xmlSource.FindFilesFullPath(sFilename);
    if (path.empty()) {
        g_log.Write(XmlLogWarning, "XML file '" + sFilename + "' not found");
        return false;
    }
    m_DatabaseFileName = path;
    return true;
}

bool CMainCatalog::OpenMainXMLFile() {
    TRACE_FUNCTION("CTarnwell::OpenMainXMLFile");
    if (m_DatabaseFileName.empty())
        return false;
    std::error_code ec;
    long long size =
        static_cast<long long>(std::filesystem::file_size(tw::FsPath(m_DatabaseFileName), ec));
    // When the size cannot be read the time stays 0 and the cache test below fails, so the file is
    // parsed again.
    long long time = ec ? 0
                        : std::filesystem::last_write_time(tw::FsPath(m_DatabaseFileName), ec)
                              .time_since_epoch()
                              .count();
    if (m_pCatalog && !ec && m_sLoadedPath == m_DatabaseFileName && size == m_nLoadedSize &&
        time == m_nLoadedTime) {
        return true;  // the same file as before: the document already holds it
    }
    if (!m_pCatalog)
        m_pCatalog = std::make_unique<pugi::xml_document>();
    // Cleared before loading, so a failed load can never match the cache later.
    m_sLoadedPath.clear();
    std::string problem;
    if (!tw::xml::LoadFile(*m_pCatalog, m_DatabaseFileName, &problem)) {
        TRACE_INTERNAL(tw::trace::kError, "Loading the catalog failed", "%s", problem.c_str());
        m_pCatalog.reset();
        g_log.Write(XmlLogError, "Error opening " + m_DatabaseFileName + ": " + problem);
        return false;
    }
    m_sLoadedPath = m_DatabaseFileName;
    m_nLoadedSize = ec ? -1 : size;
    m_nLoadedTime = time;
    return true;
}

std::vector<pugi::xml_node> CMainCatalog::Systems(const std::string& field,
                                                  const std::string& product) const {
    std::vector<pugi::xml_node> out;
    // A product with an apostrophe cannot be written into the catalog's query form: no match.
    if (!m_pCatalog || field.empty() || product.find('\'') != std::string::npos)
        return out;
    for (pugi::xml_node system :
         m_pCatalog->child("TARNWELL").child("SYSTEMS").children("SYSTEM")) {
        // A system is listed once even when several of its field elements hold the product; the
        // text must match exactly, case included.
        for (pugi::xml_node value : system.children(field.c_str())) {
            if (Text(value) == product) {
                out.push_back(system);
                break;
            }
        }
    }
    return out;
}

bool CMainCatalog::FindSystem(const std::string& product) {
    TRACE_FUNCTION("CTarnwell::FindSystem_Win32BaseBoard");
    if (product.empty()) {
        TRACE_INTERNAL(tw::trace::kWarning, "Win32_BaseBoard.Product is empty.", "%s", "");
        return false;
    }
    // WMI1, WMI2 and WMI3 are tried in that order. The first field with any matching system fixes
    // m_sFieldName and m_sBoardValue for later reads.
    for (const char* field : kFieldNames) {
        if (Systems(field, product).empty())
            continue;
        m_sBoardValue = product;
        m_sFieldName = field;
        g_log.Write(XmlLogInformation,
                    "Identified system: " + product + " (WMI string: " + field + ")");
        ReadUniqueID();
        return true;
    }
    g_log.Write(XmlLogInformation,
                "Identified system (" + product + ") could not be found in twmain.xml.");
    return false;
}

std::string CMainCatalog::ReadUniqueID() {
    // The first matching system that has a UNIQUEID sets it; when none has one, the previous value
    // stays and is returned.
    for (const pugi::xml_node& system : Systems(m_sFieldName, m_sBoardValue)) {
        if (pugi::xml_node id = system.child("UNIQUEID")) {
            m_UniqueSystemID = Text(id);
            break;
        }
    }
    g_log.Write(XmlLogInformation, "Unique system ID: " + m_UniqueSystemID);
    return m_UniqueSystemID;
}

std::string CMainCatalog::MarketingName() {
    std::string name;
    for (const pugi::xml_node& system : Systems(m_sFieldName, m_sBoardValue)) {
        // Every MARKETINGNAME of every matching system is joined by newlines.
        for (pugi::xml_node marketing : system.children("MARKETINGNAME")) {
            if (!name.empty())
                name += "\n";
            name += Text(marketing);
        }
    }
    g_log.Write(XmlLogInformation, "System marketing name: " + name);
    return name;
}

int CMainCatalog::ReadPackages(const CFilesSource& xmlSource, bool bSkipLookup) {
    TRACE_FUNCTION("CTarnwell::GetAllPackages");
    m_PackageIDs.clear();
    // Reuses the loaded document when the file is unchanged.
    if (!OpenMainXMLFile())
        return -1;
    std::vector<pugi::xml_node> packages;
    for (const pugi::xml_node& system : Systems(m_sFieldName, m_sBoardValue)) {
        for (pugi::xml_node package : system.children("PACKAGE"))
            packages.push_back(package);
    }
    if (packages.empty())
        return 0;
    // Dependency paths are found here. Top-level paths are found only after duplicates are
    // removed, so dropped entries cost no search.
    ExtractPackageID(packages, xmlSource, !bSkipLookup);
    RemoveDuplicatePackages(m_PackageIDs);
    if (!bSkipLookup) {
        for (CatalogPackageEntry& entry : m_PackageIDs)
            entry.descriptionPath = FindXmlFiles(xmlSource, entry.packageId);
    }
    return static_cast<int>(m_PackageIDs.size());
}

bool CMainCatalog::ExtractPackageID(const std::vector<pugi::xml_node>& packages,
                                    const CFilesSource& xmlSource, bool bLookup) {
    TRACE_FUNCTION("CTarnwell::ExtractPackageID");
    for (const pugi::xml_node& package : packages) {
        CatalogPackageEntry entry;
        // The first element child is the package entry and the second holds its dependencies.
        pugi::xml_node first = ChildElement(package, 0), second = ChildElement(package, 1);
        // A malformed entry ends the list: it and every later one are left out.
        if (!first || !second || !ReadEntry(first, &entry.packageId, &entry.type, &entry.method))
            break;
        bool complete = true;
        for (pugi::xml_node child : second.children()) {
            if (child.type() != pugi::node_element)
                continue;
            CatalogDependencyEntry dependency;
            if (!ReadEntry(child, &dependency.packageId, &dependency.type, &dependency.method)) {
                complete = false;
                break;
            }
            if (bLookup)
                dependency.descriptionPath = FindXmlFiles(xmlSource, dependency.packageId);
            entry.dependencies.push_back(std::move(dependency));
        }
        // A malformed dependency ends the list just as a malformed entry does, and this entry is
        // not added either.
        if (!complete)
            break;
        m_PackageIDs.push_back(std::move(entry));
    }
    TRACE_INTERNAL(tw::trace::kVerbose, "", "PackageID count: %d",
                   static_cast<int>(m_PackageIDs.size()));
    // Always true; the entries read so far are in m_PackageIDs.
    return true;
}

void CMainCatalog::RemoveDuplicatePackages(std::vector<CatalogPackageEntry>& entries) {
    // Only entries with one base ID meet each other, so each group is settled on its own, in
    // list order, exactly as the pairwise walk over the whole list would settle it.
    std::unordered_map<std::string, std::vector<size_t>> groups;
    for (size_t i = 0; i < entries.size(); ++i)
        groups[BaseId(entries[i].packageId)].push_back(i);
    // Deletions are marked by original index, so removals inside a group never shift the main
    // list.
    std::vector<bool> deleted(entries.size(), false);
    for (auto& [base, members] : groups) {
        if (members.size() < 2)
            continue;
        std::vector<size_t>& group = members;
        for (size_t i = 0; i < group.size(); ++i) {
            bool iDeleted = false;
            for (size_t j = i + 1; j < group.size();) {
                const CatalogPackageEntry& a = entries[group[i]];
                const CatalogPackageEntry& b = entries[group[j]];
                // For an earlier a and a later b: a typed b is dropped; otherwise a typed a is
                // dropped; otherwise a dynamic a loses to a static b; otherwise b is dropped.
                // Example: P_1 typed followed by P_2 untyped keeps only P_2.
                bool deleteJ = true;
                if (!tw::Trim(b.type).empty()) {
                    deleteJ = true;
                } else if (!tw::Trim(a.type).empty()) {
                    deleteJ = false;
                } else if (tw::ToLower(a.method) == "dynamic" &&
                           tw::ToLower(b.method) == "static") {
                    deleteJ = false;
                }
                if (deleteJ) {
                    deleted[group[j]] = true;
                    group.erase(group.begin() + static_cast<long>(j));
                } else {
                    deleted[group[i]] = true;
                    // When i is 0 the decrement below wraps and the loop's ++i brings it back to
                    // 0.
                    group.erase(group.begin() + static_cast<long>(i));
                    iDeleted = true;
                    break;
                }
            }
            // The entry that moved into i's place is compared with everything after it.
            if (iDeleted)
                --i;
        }
    }
    // Survivors move forward in their original order, and then the tail is cut off.
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (deleted[i])
            continue;
        if (kept != i)
            entries[kept] = std::move(entries[i]);
        ++kept;
    }
    entries.resize(kept);
}
