#include "install/DownloadList.h"

#include <algorithm>
#include <cstring>

namespace {

// The name a downloaded file gets on disk: the address's last part without anything the
// system could read as a folder, a drive or a pattern ("\\" is a folder separator on Windows).
std::string LocalFileName(const std::string& name) {
    std::string out = name.substr(name.find_last_of('\\') + 1);
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](char c) { return std::strchr("\":*?<>|", c) != nullptr; }),
              out.end());
    return out.empty() || out == "." || out == ".." ? "download" : out;
}

}  // namespace

bool CDownloadList::Add(const std::string& sPackageID, const std::string& sLocation,
                        const CDownloadPackage::Checks& checks, const std::string& filesFolder,
                        std::string* pFileName, std::string* pTargetPath) {
    size_t slash = sLocation.find_last_of('/');
    *pFileName = slash == std::string::npos ? sLocation : sLocation.substr(slash + 1);
    if (const CDownloadPackage* existing = Find(sPackageID)) {
        *pTargetPath = existing->TargetPath;
        return false;
    }
    // Each package's file gets a folder of its own: two packages whose files are named alike
    // (or alike but for case) must never install each other's content.
    *pTargetPath = filesFolder + "/" + sPackageID + "/" + LocalFileName(*pFileName);
    m_records.push_back(std::make_unique<CDownloadPackage>(sPackageID, sLocation, *pTargetPath));
    m_records.back()->CheckValue = checks.md5;
    m_records.back()->Sha256 = checks.sha256;
    return true;
}

const CDownloadPackage* CDownloadList::Find(const std::string& sPackageID) const {
    auto record = std::find_if(m_records.begin(), m_records.end(),
                               [&](const auto& r) { return r->PackageID == sPackageID; });
    return record == m_records.end() ? nullptr : record->get();
}

bool CDownloadList::Arrived(const std::string& packageId) const {
    const CDownloadPackage* record = Find(packageId);
    return !record || record->DownloadStatus == 1;
}

void CDownloadList::Remove(const std::string& packageId) {
    auto record = std::find_if(m_records.begin(), m_records.end(),
                               [&](const auto& r) { return r->PackageID == packageId; });
    if (record != m_records.end())
        m_records.erase(record);
}
