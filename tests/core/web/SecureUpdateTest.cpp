/*
 * Checks how CSecureUpdateMinimalBiosVersion parses a board and a BIOS version, given either as
 * two strings or as one "board;major.minor" text. It also checks how
 * CSecureUpdateMinimalBiosVersionLst lays a configured list over its built-in one and decides
 * whether an installed version is blocked. Each parsed value is turned into one
 * "board:major.minor" string by Show, so every expectation is a single comparison.
 */
#include <gtest/gtest.h>

#include "web/SecureUpdateMinimalBiosVersion.h"

namespace {
// The numbers are printed as plain integers, so a minor version written "08" shows as 8, as the
// second board case expects.
std::string Show(const CSecureUpdateMinimalBiosVersion& v) {
    return v.m_sBoardId + ":" + std::to_string(v.m_nMajorVersion) + "." +
           std::to_string(v.m_nMinorVersion);
}
}  // namespace

// In the two-string form the board is kept as given and only the version text is parsed. A version
// that cannot be read still yields 0 parts rather than failing, and an overlong number ends at
// INT_MAX.
TEST(SecureUpdate, VersionTextsInBothForms) {
    struct Case {
        std::string board, version, expected;
    } withBoard[] = {
        {"VB-4120", "1.18", "VB-4120:1.18"},
        {"VB-4120", "2.08", "VB-4120:2.8"},
        {"VB-4120", "1.x8", "VB-4120:0.8"},  // a stray character clears, the scan goes on
        {"VB-4120", "", "VB-4120:0.0"},
        {"VB-4120", "99999999999999.1", "VB-4120:2147483647.1"},  // too long: the largest
    };
    // The version text is streamed on failure so the failing case can be told apart.
    for (const Case& c : withBoard)
        EXPECT_EQ(Show(CSecureUpdateMinimalBiosVersion(c.board, c.version)), c.expected)
            << c.version;

    // In the single-text form the board must be followed by ';' and a full major.minor. Otherwise
    // the whole value, board included, stays empty, while an empty board before ';' is accepted.
    struct Single {
        std::string text, expected;
    } single[] = {
        {"VB-4120;1.20", "VB-4120:1.20"},
        {"vb-4120;2.5", "vb-4120:2.5"},
        {"VB-4120;1", ":0.0"},  // never reached the minor version
        {"VB-4120", ":0.0"},
        {"", ":0.0"},
        {";1.2", ":1.2"},
    };
    for (const Single& c : single)
        EXPECT_EQ(Show(CSecureUpdateMinimalBiosVersion(c.text)), c.expected) << c.text;
}

// The built-in table holds 36 entries here. The configured list adds one new board, so the merged
// list has 37, and replaces the minimum of a board it shares with the table.
TEST(SecureUpdate, TheBuiltInTableOverruledByTheConfigurationDecidesWhatIsBlocked) {
    CSecureUpdateMinimalBiosVersionLst list = CSecureUpdateMinimalBiosVersionLst::BuiltIn();
    EXPECT_EQ(list.size(), 36u);
    CSecureUpdateMinimalBiosVersionLst configured;
    // The lower-case key still replaces the built-in VB-4120 entry, so boards are matched
    // regardless of case.
    configured.Add(CSecureUpdateMinimalBiosVersion("vb-4120;1.30"));  // raises VB-4120's 1.18
    configured.Add(CSecureUpdateMinimalBiosVersion("VB-9000;3.05"));  // a board of its own
    configured.Add(CSecureUpdateMinimalBiosVersion("VB-9000;3.01"));  // same key: the first stays
    // Overruling replaces matching boards and appends new ones: 36 + 1 new board = 37, while the
    // VB-4120 entry is changed in place.
    list.OverruleBy(configured);
    EXPECT_EQ(list.size(), 37u);
    struct Case {
        const char* board;
        const char* installed;
        bool blocked;
    } cases[] = {
        {"VB-4120", "1.29", true},  {"vb-4120", "1.30", false}, {"VB-4120", "2.01", false},
        {"VB-9000", "3.04", true},  {"VB-9000", "3.05", false}, {"VB-3110", "1.00", false},
        {"VB-7777", "0.01", false},
    };
    for (const Case& c : cases) {
        // A version is blocked only when it is below its board's minimum, with the major compared
        // before the minor. For VB-4120 at 1.30, 1.29 is blocked and 2.01 is not; a board absent
        // from the list (VB-7777) is never blocked.
        EXPECT_EQ(list.IsBlockedVersion(CSecureUpdateMinimalBiosVersion(c.board, c.installed)),
                  c.blocked)
            << c.board << " " << c.installed;
    }
}
