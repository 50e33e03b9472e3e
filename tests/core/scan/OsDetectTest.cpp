/*
 * Tests COsDetect, which turns version facts into a long and a short system name, an edition match
 * and a service-pack number. Facts builds the facts for each case. The fixture installs a platform
 * whose registry holds an administrator mapping from detected short names to replacement short
 * names, empty unless a test calls Mapping. The mapping changes only the short name, while edition
 * checks follow the mapped name.
 */
#include <gtest/gtest.h>

#include "ScopedPlatform.h"
#include "TestSupport.h"
#include "public/OsDetect.h"

namespace {

// Workstation is encoded as product type 1 and anything else as 3. The process is always reported
// as 32-bit, and platformId defaults to 2, the value every named case uses.
tw::port::OsVersionInfo Facts(int major, int minor, bool workstation, bool is64,
                              int platformId = 2) {
    tw::port::OsVersionInfo os;
    os.major = major;
    os.minor = minor;
    os.productType = workstation ? 1 : 3;
    os.is64Bit = is64;
    os.processIs64Bit = false;
    os.platformId = platformId;
    return os;
}

struct OsDetectFixture : ::testing::Test {
    twtest::TempDir dir;
    std::unique_ptr<twtest::ScopedPlatform> platform;
    // Writes the given registry values under the mapping key of a .reg text and installs a
    // platform built from it, always in the same directory.
    void Mapping(const std::string& values) {
        platform.reset();  // the previous platform goes back before the next one comes
        platform = std::make_unique<twtest::ScopedPlatform>(twtest::MakeProfile(
            dir / "m", "{}",
            "Windows Registry Editor Version "
            "5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell\\OSMapper]\r\n" +
                values));
    }
    // Every test starts with a platform whose mapping key is empty.
    OsDetectFixture() { Mapping(""); }
};

}  // namespace

TEST_F(OsDetectFixture, NamesOfEverySystem) {
    struct Case {
        tw::port::OsVersionInfo facts;
        const char* name;
        const char* shortName;
    } cases[] = {
        {Facts(4, 0, true, false), "Windows NT", "WinNT"},
        {Facts(5, 0, true, false), "Windows 2000", "Win2000"},
        {Facts(5, 1, true, false), "Windows XP", "WinXP"},
        {Facts(5, 2, false, false), "Windows 2003", "Win2003"},
        {Facts(5, 2, true, true), "Windows XP64", "WinXP64"},
        {Facts(5, 2, false, true), "Windows Server 2003 x64", "Win2003x64"},
        {Facts(6, 0, true, false), "Windows Vista", "WinV"},
        {Facts(6, 0, true, true), "Windows Vista x64", "WinV64"},
        {Facts(6, 0, false, false), "Windows Server 2008", "Win2008"},
        {Facts(6, 0, false, true), "Windows Server 2008 x64", "Win2008x64"},
        {Facts(6, 1, true, false), "Windows 7", "Win7"},
        {Facts(6, 1, true, true), "Windows 7 x64", "Win7x64"},
        {Facts(6, 1, false, false), "Windows Server 2008 R2", "Win2008"},
        {Facts(6, 1, false, true), "Windows Server 2008 R2 x64", "Win2008x64"},
        {Facts(6, 2, true, false), "Windows 8", "Win8"},
        {Facts(6, 2, true, true), "Windows 8 x64", "Win8x64"},
        {Facts(6, 2, false, false), "Windows Server 2012", "Win2012"},
        {Facts(6, 2, false, true), "Windows Server 2012 x64", "Win2012x64"},
        {Facts(6, 3, true, false), "Windows 8.1", "Win81"},
        {Facts(6, 3, true, true), "Windows 8.1 x64", "Win81x64"},
        {Facts(10, 0, true, false), "Windows 10", "Win10"},
        {Facts(10, 0, true, true), "Windows 10 x64", "Win10x64"},
        {Facts(6, 3, false, true), "", ""},     // Server 2012 R2
        {Facts(10, 0, false, true), "", ""},    // Server 2016
        {Facts(11, 0, true, true), "", ""},     // later versions
        {Facts(10, 0, true, true, 1), "", ""},  // not the NT family
    };
    // Combinations without a name, such as unlisted server versions, later major versions or
    // another platform ID, give empty long and short names.
    for (const Case& c : cases) {
        COsDetect os(c.facts);
        EXPECT_EQ(os.DetectedName(), c.name) << c.facts.major << "." << c.facts.minor;
        EXPECT_EQ(os.DetectedShortName(), c.shortName) << c.facts.major << "." << c.facts.minor;
    }
    // The tablet and media-center flags refine the XP short name only.
    tw::port::OsVersionInfo xp = Facts(5, 1, true, false);
    xp.tabletPC = true;
    EXPECT_EQ(COsDetect(xp).DetectedShortName(), "WinXPTab");
    xp.mediaCenter = true;
    EXPECT_EQ(COsDetect(xp).DetectedShortName(), "WinXPMCE") << "media center is tested first";
    // The same short name results whether or not the process itself is 64-bit.
    tw::port::OsVersionInfo native64 = Facts(6, 1, true, true);
    native64.processIs64Bit = true;
    EXPECT_EQ(COsDetect(native64).DetectedShortName(), "Win7x64")
        << "a 64-bit process runs only on 64-bit Windows";
    EXPECT_EQ(COsDetect(Facts(6, 1, true, false)).DetectedShortName(), "Win7");
}

TEST_F(OsDetectFixture, TheAdministratorsMappingReplacesOnlyTheShortName) {
    // The Win10x64 value is of hex(2) type and OTHER names no detected system. Only the string
    // value under a case-different spelling of Win81x64 applies.
    Mapping("\"Win10x64\"=hex(2):57,00,00,00\r\n\"OTHER\"=\"x\"\r\n\"win81X64\"=\"Win8x64\"\r\n");
    tw::port::OsVersionInfo facts = Facts(6, 3, true, true);
    // With this edition the mapped Win8 short name accepts win8pro, while the detected Win81 name
    // would not be consulted.
    facts.edition = 48;
    COsDetect os(facts);
    EXPECT_EQ(os.DetectedShortName(), "Win8x64") << "names match without case";
    EXPECT_EQ(os.DetectedName(), "Windows 8.1 x64");
    EXPECT_EQ(os.MappingMessage(), "'Win81x64' -> 'Win8x64'");
    EXPECT_TRUE(os.MatchesEdition("win8pro")) << "editions follow the mapped name";
    EXPECT_FALSE(os.MatchesEdition("win81pro"));
    COsDetect ten(Facts(10, 0, true, true));
    EXPECT_EQ(ten.DetectedShortName(), "Win10x64") << "a value of another type never maps";
    EXPECT_EQ(ten.MappingMessage(), "");
}

TEST_F(OsDetectFixture, Editions) {
    struct Case {
        int minor;
        uint32_t productType;
        const char* word;
        bool expected;
    } cases[] = {
        {1, 1, "Win7Ultimate", true},     {1, 1, "win7ultimate ", false},
        {1, 19, "win7homebasic", true},   {1, 19, "win7homepremium", true},
        {0, 19, "vistahomebasic", true},  {0, 19, "vistahomepremium", true},
        {1, 6, "win7professional", true}, {1, 6, "vistabusiness", false},
        {2, 101, "win8core", true},       {2, 48, "win8core", false},
        {3, 49, "win81pro", true},        {1, 11, "win7starter", true},
        {1, 27, "win7enterprise", true},  {1, 1, "win7deluxe", false},
    };
    for (const Case& c : cases) {
        tw::port::OsVersionInfo facts = Facts(6, c.minor, true, true);
        facts.edition = c.productType;
        EXPECT_EQ(COsDetect(facts).MatchesEdition(c.word), c.expected)
            << c.word << " " << c.productType;
    }
    // Version 5.1 facts never match an edition word, whatever their edition value.
    tw::port::OsVersionInfo xp = Facts(5, 1, true, false);
    xp.edition = 1;
    EXPECT_FALSE(COsDetect(xp).MatchesEdition("win7ultimate")) << "no edition query before Vista";
}

TEST_F(OsDetectFixture, ServicePackNumbers) {
    struct Case {
        const char* text;
        const char* number;
    } cases[] = {{"Service Pack 1", "1"},
                 {"Service Pack 2, v.3244", "2"},
                 {"Service Pack 10", "1"},
                 {"", ""},
                 {"S", ""},
                 {"Service Pack ", ""}};
    for (const Case& c : cases) {
        tw::port::OsVersionInfo facts = Facts(6, 1, true, true);
        facts.servicePack = c.text;
        EXPECT_EQ(COsDetect(facts).ServicePackNumber(), c.number) << c.text;
    }
}
