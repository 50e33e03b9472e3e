#pragma once
// The files a run fetches before it installs: one record per package, each with its own target
// folder, and whether it arrived whole and checked.
#include <memory>
#include <string>
#include <vector>

#include "CoreApi.h"
#include "model/DownloadPackage.h"

class CDownloadList {
public:
    using Records = std::vector<std::unique_ptr<CDownloadPackage>>;

    // Appends the record of a package's file unless the package has one; the file name is the
    // location's last part, the target `<filesFolder>/<package ID>/<file name>`. True when a
    // record was added; the name and the target are the record's either way.
    bool Add(const std::string& packageId, const std::string& location,
             const CDownloadPackage::Checks& checks, const std::string& filesFolder,
             std::string* fileName, std::string* targetPath);
    const CDownloadPackage* Find(const std::string& packageId) const;
    // False when the package's file was to be downloaded and did not arrive checked.
    bool Arrived(const std::string& packageId) const;
    // Drops the package's record, when it has one.
    void Remove(const std::string& packageId);
    int Count() const { return static_cast<int>(m_records.size()); }
    void Clear() { m_records.clear(); }
    // The records, for the downloader that fills in their outcome.
    Records& records() { return m_records; }
    const Records& records() const { return m_records; }

private:
    Records m_records;
};
