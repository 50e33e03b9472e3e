#pragma once
// The main catalog: which model this machine is, and which packages belong to it.
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "CoreApi.h"

class CFilesSource;

struct CatalogDependencyEntry {
    std::string packageId, type, method, descriptionPath;
};

struct CatalogPackageEntry {
    std::string packageId, type, method, descriptionPath;
    std::vector<CatalogDependencyEntry> dependencies;
};

class CMainCatalog {
public:
    bool FindXmlDB(const CFilesSource& xmlSource, const std::string& sFilename);
    bool OpenMainXMLFile();
    // Identifies the model by the base-board product; false when it is not in the catalog.
    bool FindSystem(const std::string& boardProduct);
    std::string ReadUniqueID();
    std::string MarketingName();
    // The model's package entries; -1 when the catalog cannot be opened.
    int ReadPackages(const CFilesSource& xmlSource, bool bSkipLookup);
    static void RemoveDuplicatePackages(std::vector<CatalogPackageEntry>& entries);

    const std::string& GetDatabaseFileName() const { return m_DatabaseFileName; }
    const std::string& GetBoardValue() const { return m_sBoardValue; }
    const std::string& GetFieldName() const { return m_sFieldName; }
    const std::string& GetUniqueSystemID() const { return m_UniqueSystemID; }
    std::vector<CatalogPackageEntry>& Entries() { return m_PackageIDs; }
    // Frees the document during an installation; the next open reads it again.
    void ReleaseDocument() {
        m_pCatalog.reset();
        m_sLoadedPath.clear();
    }

private:
    // The SYSTEM elements whose identifying field equals the product, in document order.
    std::vector<pugi::xml_node> Systems(const std::string& field, const std::string& product) const;
    bool ExtractPackageID(const std::vector<pugi::xml_node>& packages,
                          const CFilesSource& xmlSource, bool bLookup);

    std::string m_DatabaseFileName;
    std::unique_ptr<pugi::xml_document> m_pCatalog;
    // What the loaded document was read from; an unchanged file is not parsed again.
    std::string m_sLoadedPath;
    long long m_nLoadedSize = -1;
    long long m_nLoadedTime = 0;
    std::string m_sBoardValue;
    std::string m_sFieldName;
    std::string m_UniqueSystemID;
    std::vector<CatalogPackageEntry> m_PackageIDs;
};

// The full path of a package's description file (its ID + ".xml") in the XML source, or empty.
std::string FindXmlFiles(const CFilesSource& xmlSource, const std::string& sPackageID);
