#pragma once
// The lowest BIOS version per board and major version from which a BIOS update may be offered
// while secure update is active.
#include <map>
#include <string>
#include <utility>

#include "CoreApi.h"

class CSecureUpdateMinimalBiosVersion {
public:
    // A board and a version text "major.minor".
    CSecureUpdateMinimalBiosVersion(const std::string& sBoardId,
                                    const std::string& sMajorAndMinorVersion);
    // The configuration's form: "board;major.minor". A text that does not end in the minor
    // version gives an empty board and version 0.0.
    explicit CSecureUpdateMinimalBiosVersion(const std::string& sBoardAndVersion);

    std::string m_sBoardId;
    int m_nMajorVersion = 0;
    int m_nMinorVersion = 0;
};

class CSecureUpdateMinimalBiosVersionLst {
public:
    using Key = std::pair<std::string, int>;  // upper-case board, major version

    // The maker's table.
    static CSecureUpdateMinimalBiosVersionLst BuiltIn();

    void Add(const CSecureUpdateMinimalBiosVersion& entry);
    // Entries of `other` are added, or replace the minor version of an entry with their key.
    void OverruleBy(const CSecureUpdateMinimalBiosVersionLst& other);
    // Whether the installed BIOS `version` is below the minimal one of its board and major;
    // `minimal` then names that one ("major.minor").
    bool IsBlockedVersion(const CSecureUpdateMinimalBiosVersion& version,
                          std::string* minimal = nullptr) const;
    size_t size() const { return m.size(); }

private:
    std::map<Key, CSecureUpdateMinimalBiosVersion> m;
};
