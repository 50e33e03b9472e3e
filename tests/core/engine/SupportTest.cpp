/*
 * Checks helpers outside the engine: CSupport's date parsing and comparison, size formatting,
 * version texts, language lookup and reboot requests, together with text and file digests, the
 * password scrambler and path functions. Tests that touch the machine run inside a ScopedPlatform
 * built from a temporary profile. Their languages are therefore read from the profile's JSON, and
 * their reboot requests show up in its events.log.
 */
#include <gtest/gtest.h>

#include "ScopedPlatform.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "engine/Digest.h"
#include "engine/PasswordScrambler.h"
#include "engine/PathFunctions.h"
#include "public/MD5.h"
#include "public/Support.h"

TEST(Support, ConvertDateWritesTheUsShortForm) {
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"03/07/2012", "3/7/2012"},
        {"3-7-2012", "3/7/2012"},
        {"2012-03-07", "3/7/2012"},
        {"March 7, 2012", "3/7/2012"},
        {"7 Mar 2012", "3/7/2012"},
        {"Wednesday, March 7, 2012", "3/7/2012"},
        {"3/7/12", "3/7/2012"},
        {"12/31/99", "12/31/1999"},
        {"2012-03-07T10:20:30", "3/7/2012"},
        {"3/7/2012 10:20:30 PM", "3/7/2012"},
        {"2/29/2012", "2/29/2012"},
        {"", ""},
        {"2/30/2012", ""},
        {"13/1/2012", "1/13/2012"},
        {"13/13/2012", ""},
        {"not a date", ""},
        {"1.2.3.4", ""},
    };
    // Answers are month/day/year without leading zeros. The two-digit years 12 and 99 become 2012
    // and 1999, and '13/1/2012' is read day first because 13 cannot be a month. Impossible dates
    // such as 2/30 or 13/13, and text that is not a date, give an empty string.
    CSupport support;
    for (const Case& c : cases)
        EXPECT_EQ(support.ConvertDate(c.input), c.expected) << c.input;
}

TEST(Support, CompareDateComparesCalendarDays) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"3/7/2012", "", 1},
        {"3/7/2012", "garbage", 1},
        {"3/7/2012", "12/30/1899", 1},
        {"", "3/7/2012", -1},
        {"", "", -1},
        {"12/30/1899", "1/1/2000", -1},
        {"3/7/2012", "2012-03-07", 0},
        {"March 7, 2012", "03/07/12", 0},
        {"3/8/2012", "3/7/2012", 1},
        {"3/6/2012", "3/7/2012", -1},
        {"1/1/1800", "1/2/1800", -1},
        {"1/2/1800", "1/1/1800", 1},
    };
    // An empty or unreadable date counts as earlier than any real one, and two empty dates give -1
    // rather than 0. Different forms of the same day compare equal, and dates back to 1800 are
    // still ordered.
    CSupport support;
    for (const Case& c : cases)
        EXPECT_EQ(support.CompareDate(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(Support, FormatFileSize) {
    struct Case {
        uint32_t size;
        const char* expected;
    } cases[] = {{0, "0.00 Byte"},  {1023, "1023.00 Byte"}, {1024, "1.00 KB"},
                 {1536, "1.50 KB"}, {1048576, "1.00 MB"},   {4294967295u, "4.00 GB"}};
    // Steps are powers of 1024 shown with two decimals. 1536 bytes is 1.50 KB, and 4294967295
    // bytes is 3.99999999977 GB, which rounds to 4.00 GB.
    for (const Case& c : cases)
        EXPECT_EQ(CSupport::FormatFileSize(c.size), c.expected);
}

TEST(Support, VersionTextsComeFromTheBuild) {
    CSupport support;
    // The expected texts are the version numbers built into the program.
    EXPECT_EQ(support.GetFileVersionString(), "4.15");
    EXPECT_EQ(support.GetProductVersionString(), "4.15.0148");
}

TEST(Support, LanguagesOfTheMachine) {
    struct Case {
        int systemLanguage, userLanguage;
        const char* systemName;
        const char* userCode;
        const char* suffix;
    } cases[] = {
        {1044, 1031, "Norwegian", "de", "de"},  // Norwegian system, German user
        {1081, 2070, "English", "en", "com"},   // Hindi system, Portuguese user
        {1033, 3082, "English", "es", "es"},
        {1036, 1040, "French", "it", "it"},
    };
    for (const Case& c : cases) {
        twtest::TempDir dir;
        std::string json =
            "{\"os\": {\"systemDefaultUILanguage\": " + std::to_string(c.systemLanguage) +
            ", \"userDefaultUILanguage\": " + std::to_string(c.userLanguage) + "}}";
        // Each profile's JSON gives only the system and user UI language numbers. In the
        // Hindi/Portuguese case, neither language has a code of its own, so the answers are
        // English, 'en' and the 'com' suffix.
        twtest::ScopedPlatform platform(twtest::MakeProfile(dir / "m", json));
        EXPECT_EQ(CSupport::GetLanguageEx(true), c.systemName) << c.systemLanguage;
        EXPECT_EQ(CSupport::GetSupportedLanguageCodeISO_639_1(), c.userCode) << c.userLanguage;
        EXPECT_EQ(CSupport::GetDomainSuffix(), c.suffix) << c.userLanguage;
    }
    EXPECT_EQ(CSupport::LanguageName(7), "German");
    EXPECT_EQ(CSupport::LanguageName(9), "English");
}

TEST(Support, RebootRequestsReachTheMachine) {
    twtest::TempDir dir;
    std::string profile = twtest::MakeProfile(dir / "m");
    twtest::ScopedPlatform platform(profile);
    EXPECT_TRUE(CSupport::Reboot());
    EXPECT_TRUE(CSupport::InitiateReboot("Restarting for drivers", 60, false));
    // Both requests reach events.log as tab-separated lines, which the test finds by substring.
    std::string events = twtest::ReadFile(profile + "/events.log");
    EXPECT_NE(events.find("\tReboot\trestart now"), std::string::npos) << events;
    EXPECT_NE(events.find("\tShutdown\ttimeout=60\treason=0x80010001\tRestarting for drivers"),
              std::string::npos);
}

TEST(Digest, Sha256OfTextsAndFiles) {
    using tw::digest::Kind;
    const std::string abc = "abc";
    // A null pointer with length 0 is hashed as empty input rather than refused.
    EXPECT_EQ(tw::digest::Of(Kind::Sha256, nullptr, 0),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(tw::digest::Of(Kind::Sha256, reinterpret_cast<const unsigned char*>(abc.data()), 3),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    twtest::TempDir dir;
    // 3 MiB plus 17 bytes make the file span more than one read, with a partial last piece.
    std::string big(3 * 1024 * 1024 + 17, 'x');
    twtest::WriteFile(dir / "f.bin", big);
    std::string digest;
    ASSERT_TRUE(tw::digest::OfFile(Kind::Sha256, dir / "f.bin", &digest));
    EXPECT_EQ(digest,
              tw::digest::Of(Kind::Sha256, reinterpret_cast<const unsigned char*>(big.data()),
                             big.size()));
    // Matches ignores surrounding whitespace and letter case but not length; the empty and
    // one-character-short digests below fail.
    EXPECT_TRUE(tw::digest::Matches(" " + tw::ToUpper(digest) + "\n", digest));
    // Both digests from one reading equal each from its own.
    std::string md5, sha256, md5Alone;
    // One reading fills both outputs, and each must equal the digest computed on its own.
    ASSERT_TRUE(tw::digest::OfFile(dir / "f.bin", {{Kind::Md5, &md5}, {Kind::Sha256, &sha256}}));
    ASSERT_TRUE(tw::digest::OfFile(Kind::Md5, dir / "f.bin", &md5Alone));
    EXPECT_EQ(md5, md5Alone);
    EXPECT_EQ(sha256, digest);
    EXPECT_FALSE(tw::digest::OfFile(dir / "missing.bin", {{Kind::Md5, &md5}}));
    EXPECT_FALSE(tw::digest::Matches("", digest));
    EXPECT_FALSE(tw::digest::Matches(digest.substr(1), digest));
}

TEST(MD5, DigestsOfTextsAndFiles) {
    EXPECT_EQ(MD5::Calculate(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5::Calculate("The quick brown fox jumps over the lazy dog"),
              "9e107d9d372bb6826bd81d3542a419d6");
    twtest::TempDir dir;
    std::string big(3 * 1024 * 1024 + 17, 'x');  // more than one piece
    twtest::WriteFile(dir / "f.bin", big);
    // The preset 'unchanged' shows that a failed read leaves the output string alone.
    std::string digest = "unchanged";
    ASSERT_TRUE(MD5::CalculateFromFile(dir / "f.bin", digest));
    EXPECT_EQ(digest, MD5::Calculate(big));
    digest = "unchanged";
    EXPECT_FALSE(MD5::CalculateFromFile(dir / "missing.bin", digest));
    EXPECT_EQ(digest, "unchanged");
}

TEST(PasswordScrambler, EveryShiftGivesTheSameTextBack) {
    const std::string passwords[] = {"",
                                     "a",
                                     "#7quark482%",
                                     "p\xC3\xA4ss w\xC3\xB6rd; \"x\"",
                                     std::string(255, '\xFF'),
                                     std::string("\x01\x01\x01", 3)};
    for (const std::string& password : passwords) {
        // Every shift from 0 to 89 must round-trip each password, including the empty one,
        // non-ASCII text, 255 bytes of 0xFF and repeated control bytes.
        for (int shift = 0; shift < 90; ++shift) {
            std::string scrambled = tw::ScramblePassword(password, shift);
            EXPECT_EQ(tw::UnscramblePassword(scrambled), password) << "shift " << shift;
            EXPECT_EQ(scrambled.find_first_of("\"';\\ "), std::string::npos) << scrambled;
            // Only passwords longer than three bytes are checked for appearing in clear, since a
            // shorter one could turn up in the scrambled text by chance.
            if (password.size() > 3) {
                EXPECT_EQ(scrambled.find(password), std::string::npos);
            }
        }
    }
    // UnscramblePassword takes no shift, so the shift chosen by the one-argument ScramblePassword
    // must be recoverable from the scrambled text itself.
    EXPECT_EQ(tw::UnscramblePassword(tw::ScramblePassword("random shift")), "random shift");
    EXPECT_EQ(tw::UnscramblePassword(""), "");
}

TEST(PathFunctions, AbsolutePathsResolveAgainstTheBaseWithoutMovingTheProcess) {
    twtest::TempDir dir;
    std::string profile = twtest::MakeProfile(dir / "m");
    twtest::ScopedPlatform platform(profile);
    std::string cwd = platform->shell().CurrentDirectory();
    // A drive base maps into the profile's drives folder, and a backslashed '..' climbs one level,
    // so C:\app\bin with ..\driver becomes <profile>/drives/C/app/driver. A POSIX base resolves in
    // place, and an absolute drive path ignores the base.
    EXPECT_EQ(MscMakeAbsolutePath("C:\\app\\bin", "..\\driver"), profile + "/drives/C/app/driver");
    EXPECT_EQ(MscMakeAbsolutePath("/opt/app/bin", "..\\driver"), "/opt/app/driver");
    EXPECT_EQ(MscMakeAbsolutePath("/opt/app/bin", "D:\\drv"), profile + "/drives/D/drv");
    // Resolving paths must not change the process's current directory, so the shell reports the
    // same one before and after.
    EXPECT_EQ(platform->shell().CurrentDirectory(), cwd);
    EXPECT_EQ(MscExpandEnvironmentStrings("%ProgramData%\\Veyra"), "C:\\ProgramData\\Veyra");
    EXPECT_TRUE(MscDirectoryExists(dir.path()));
    EXPECT_FALSE(MscDirectoryExists(profile + "/machine.json"));
    EXPECT_FALSE(MscDirectoryExists(dir / "absent"));
}
