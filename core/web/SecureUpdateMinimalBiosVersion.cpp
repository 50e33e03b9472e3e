/*
 * Parses board and version texts into entries and keeps them in a map keyed by the upper-cased
 * board and the major version, so a lookup ignores the board's case. BuiltIn fills a list from the
 * compiled table, and OverruleBy lays the configured list over it. IsBlockedVersion then compares
 * the installed minor version against the entry with the same key. Both constructors share
 * ScanVersion, which reads digits into the major number until a dot and into the minor one after
 * it.
 */
#include "web/SecureUpdateMinimalBiosVersion.h"

#include <climits>

#include "StringUtil.h"
#include "Trace.h"
#include "web/data/MinimalBiosVersions.h"

namespace {

// The values show in traces as plain numbers, which is why the error text below names kMinor as
// 20.
enum State { kBoard = 0, kMajor = 10, kMinor = 20 };

// One step of the version scan; false for a character that has no place there.
bool ScanVersion(char c, State* state, int* major, int* minor) {
    if (c >= '0' && c <= '9') {
        int* number = *state == kMajor ? major : minor;
        // A number too long for the type stays at its largest value.
        *number = *number > (INT_MAX - 9) / 10 ? INT_MAX : *number * 10 + (c - '0');
        return true;
    }
    // Only the first dot is accepted; a second one, seen in kMinor, falls through as an unknown
    // character.
    if (c == '.' && *state == kMajor) {
        *state = kMinor;
        return true;
    }
    *major = 0;
    *minor = 0;
    return false;
}

std::string Text(const CSecureUpdateMinimalBiosVersion& e) {
    return tw::Format("\n{board='%s';major=%d;minor=%d}", e.m_sBoardId.c_str(), e.m_nMajorVersion,
                      e.m_nMinorVersion);
}

}  // namespace

// A text without a dot is not treated as an error here: "3" gives 3.0, and the board is kept as
// given.
CSecureUpdateMinimalBiosVersion::CSecureUpdateMinimalBiosVersion(
    const std::string& sBoardId, const std::string& sMajorAndMinorVersion)
    : m_sBoardId(sBoardId) {
    TRACE_FUNCTION("CSecureUpdateMinimalBiosVersion::Type#3");
    State state = kMajor;
    for (size_t i = 0; i < sMajorAndMinorVersion.size(); ++i) {
        if (!ScanVersion(sMajorAndMinorVersion[i], &state, &m_nMajorVersion, &m_nMinorVersion)) {
            TRACE_INTERNAL(tw::trace::kError, "Unknown character in string",
                           "i=%d, szMajorAndMinorVersion='%s'", static_cast<int>(i),
                           sMajorAndMinorVersion.c_str());
        }
    }
    TRACE_INTERNAL(tw::trace::kVerbose, "",
                   "m_sBoardId='%s', m_nMajorVersion=%d, m_nMinorVersion=%d", m_sBoardId.c_str(),
                   m_nMajorVersion, m_nMinorVersion);
}

CSecureUpdateMinimalBiosVersion::CSecureUpdateMinimalBiosVersion(
    const std::string& sBoardAndVersion) {
    TRACE_FUNCTION("CSecureUpdateMinimalBiosVersion::Type#4");
    State state = kBoard;
    for (size_t i = 0; i < sBoardAndVersion.size(); ++i) {
        char c = sBoardAndVersion[i];
        if (state == kBoard) {
            if (c == ';')
                state = kMajor;
            else
                m_sBoardId += c;
        } else if (!ScanVersion(c, &state, &m_nMajorVersion, &m_nMinorVersion)) {
            TRACE_INTERNAL(tw::trace::kError, "Unknown character in string",
                           "state=%d, i=%d, szBoardAndVersion='%s'", static_cast<int>(state),
                           static_cast<int>(i), sBoardAndVersion.c_str());
        }
    }
    // A dot must have been read. "ABC;12" stays in kMajor and is cleared to an empty board and
    // 0.0, while "ABC;1." reaches kMinor and keeps 1.0.
    if (sBoardAndVersion.empty() || state != kMinor) {
        m_sBoardId.clear();
        m_nMajorVersion = m_nMinorVersion = 0;
        TRACE_INTERNAL(tw::trace::kError, "The final state 20 had not been reached",
                       "state=%d, szBoardAndVersion='%s'", static_cast<int>(state),
                       sBoardAndVersion.c_str());
    }
    TRACE_INTERNAL(tw::trace::kVerbose, "",
                   "m_sBoardId='%s', m_nMajorVersion=%d, m_nMinorVersion=%d", m_sBoardId.c_str(),
                   m_nMajorVersion, m_nMinorVersion);
}

CSecureUpdateMinimalBiosVersionLst CSecureUpdateMinimalBiosVersionLst::BuiltIn() {
    CSecureUpdateMinimalBiosVersionLst list;
    for (const auto& [board, version] : tw::bios::kMinimalBiosVersions)
        list.Add(CSecureUpdateMinimalBiosVersion(board, version));
    return list;
}

void CSecureUpdateMinimalBiosVersionLst::Add(const CSecureUpdateMinimalBiosVersion& entry) {
    // A second entry with the same upper-cased board and major is not stored; the first one stays.
    bool added = m.emplace(Key{tw::ToUpper(entry.m_sBoardId), entry.m_nMajorVersion}, entry).second;
    TRACE_RECORD("CSecureUpdateMinimalBiosVersionLst::Add", "Internal", tw::trace::kVerbose, "",
                 "added=%s", added ? "true" : "false");
}

void CSecureUpdateMinimalBiosVersionLst::OverruleBy(const CSecureUpdateMinimalBiosVersionLst& t) {
    TRACE_FUNCTION_ARGS("CSecureUpdateMinimalBiosVersionLst::OverruleBy",
                        "m.size()=%d, t.m.size()=%d", static_cast<int>(m.size()),
                        static_cast<int>(t.m.size()));
    for (const auto& [key, entry] : t.m) {
        auto it = m.find(key);
        if (it == m.end()) {
            m.emplace(key, entry);
            TRACE_INTERNAL(tw::trace::kVerbose, "Branch 1", "%s", Text(entry).c_str());
        } else {
            // Only the minor version is taken over; the kept entry's board text, which may differ
            // in case, stays.
            it->second.m_nMinorVersion = entry.m_nMinorVersion;
            TRACE_INTERNAL(tw::trace::kVerbose, "Branch 2", "%s", Text(entry).c_str());
        }
    }
    std::string all;
    for (const auto& [key, entry] : m)
        all += Text(entry);
    TRACE_INTERNAL(tw::trace::kVerbose, "", "%s", all.c_str());
}

bool CSecureUpdateMinimalBiosVersionLst::IsBlockedVersion(const CSecureUpdateMinimalBiosVersion& v,
                                                          std::string* minimal) const {
    TRACE_FUNCTION("CSecureUpdateMinimalBiosVersionLst::IsBlockedVersion");
    bool blocked = false;
    auto it = m.find(Key{tw::ToUpper(v.m_sBoardId), v.m_nMajorVersion});
    // Only a strictly lower minor version blocks: against a minimum of 1.20, an installed 1.19 is
    // blocked and 1.20 is not. A board or major absent from the map is never blocked.
    if (it != m.end() && v.m_nMinorVersion < it->second.m_nMinorVersion) {
        blocked = true;
        if (minimal)
            *minimal = std::to_string(it->second.m_nMajorVersion) + "." +
                       std::to_string(it->second.m_nMinorVersion);
        TRACE_INTERNAL(tw::trace::kInfo, "Found blocked version", "%s", Text(it->second).c_str());
    }
    TRACE_LEAVE("ret=%s", blocked ? "true" : "false");
    return blocked;
}
