#include "scan/MainCatalog.h"

#include "StringUtil.h"
#include "Trace.h"
#include "engine/FilesSource.h"
#include "engine/XmlLog.h"
#include "scan/DescriptionReader.h"

using tw::scan::AttributeText;
using tw::scan::Text;

namespace {

constexpr const char* kFieldNames[] = {"WMI1", "WMI2", "WMI3"};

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
    if (!m_pCatalog)
        m_pCatalog = std::make_unique<pugi::xml_document>();
    pugi::xml_parse_result parsed = m_pCatalog->load_file(m_DatabaseFileName.c_str());
    if (!parsed) {
        TRACE_INTERNAL(tw::trace::kError, "Loading the catalog failed", "%s at offset %lld",
                       parsed.description(), static_cast<long long>(parsed.offset));
        m_pCatalog.reset();
        g_log.Write(XmlLogError, "Error opening " + m_DatabaseFileName);
        return false;
    }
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
    if (!OpenMainXMLFile())
        return -1;
    std::vector<pugi::xml_node> packages;
    for (const pugi::xml_node& system : Systems(m_sFieldName, m_sBoardValue)) {
        for (pugi::xml_node package : system.children("PACKAGE"))
            packages.push_back(package);
    }
    if (packages.empty())
        return 0;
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
        if (!complete)
            break;
        m_PackageIDs.push_back(std::move(entry));
    }
    TRACE_INTERNAL(tw::trace::kVerbose, "", "PackageID count: %d",
                   static_cast<int>(m_PackageIDs.size()));
    return true;
}

void CMainCatalog::RemoveDuplicatePackages(std::vector<CatalogPackageEntry>& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
        bool iDeleted = false;
        for (size_t j = i + 1; j < entries.size();) {
            if (BaseId(entries[i].packageId) != BaseId(entries[j].packageId)) {
                ++j;
                continue;
            }
            bool deleteJ = true;
            if (!tw::Trim(entries[j].type).empty()) {
                deleteJ = true;
            } else if (!tw::Trim(entries[i].type).empty()) {
                deleteJ = false;
            } else if (tw::ToLower(entries[i].method) == "dynamic" &&
                       tw::ToLower(entries[j].method) == "static") {
                deleteJ = false;
            }
            if (deleteJ) {
                entries.erase(entries.begin() + static_cast<long>(j));
            } else {
                entries.erase(entries.begin() + static_cast<long>(i));
                iDeleted = true;
                break;
            }
        }
        // The entry that moved into i's place is compared with everything after it.
        if (iDeleted)
            --i;
    }
}
