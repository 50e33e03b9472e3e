/*
 * Tests helpers of the tw::scan application scan. RegistryCheckInstalled reads a value from the
 * test profile's registry and compares its text with the expected version.
 * InsertCompatibleApplication keeps a list of package applications ordered by sequence, and
 * ParentPackagePart takes the part of a package reference before its underscore.
 */
#include <gtest/gtest.h>

#include "ScopedPlatform.h"
#include "TestSupport.h"
#include "scan/ApplicationScan.h"

using namespace tw::scan;

TEST(ApplicationScan, RegistryChecksCompareTextByteWise) {
    twtest::TempDir dir;
    twtest::ScopedPlatform platform(twtest::MakeProfile(
        dir / "m", "{}",
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tool]\r\n"
        "\"Text\"=\"1.10.0\"\r\n\"Two\"=\"2.1\"\r\n\"Seven\"=dword:00000007\r\n\"Minus\"=dword:"
        "ffffffff\r\n"
        "\"Long\"=\"" +
            std::string(300, '9') + "\"\r\n\"Expand\"=hex(2):33,00,2e,00,30,00,00,00\r\n"));
    // installed is 1 when the value's text is at least the expected text, compared byte by byte.
    // So "2.1" passes for "2.0" and "2.1", but "1.10.0" fails against "1.2.0" because its third
    // byte '1' is below '2'. A DWORD is turned into signed decimal text first, so 0xffffffff reads
    // "-1".
    struct Case {
        RegKeyCheck check;
        int installed;
    } cases[] = {
        {{"REG_SZ", "SOFTWARE\\Tool", "Text", "1.2.0"}, 0},  // byte-wise "1.2.0" > "1.10.0"
        {{"REG_SZ", "SOFTWARE\\Tool", "Two", "2.0"}, 1},
        {{"REG_SZ", "SOFTWARE\\Tool", "Two", "2.1"}, 1},
        {{"REG_DWORD", "SOFTWARE\\Tool", "Seven", "7"}, 1},
        {{"REG_DWORD", "SOFTWARE\\Tool", "Seven", "10"}, 1},  // "10" < "7"
        {{"REG_DWORD", "SOFTWARE\\Tool", "Seven", "8"}, 0},
        {{"REG_DWORD", "SOFTWARE\\Tool", "Minus", "-1"}, 1},  // signed decimal
        {{"REG_SZ", "SOFTWARE\\Tool", "Seven", "7"}, 1},      // the actual type decides the text
        {{"REG_SZ", "SOFTWARE\\Tool", "Long", "1"}, 0},       // larger than the 255-byte buffer
        {{"REG_EXPAND_SZ", "SOFTWARE\\Tool", "Expand", "3.0"}, 1},
        {{"OTHER", "SOFTWARE\\Tool", "Two", "2.1"}, 1},
        {{"REG_SZ", "SOFTWARE\\Tool", "Missing", ""}, 0},
        {{"REG_SZ", "SOFTWARE\\Nothing", "Two", ""}, 0},
    };
    for (const Case& c : cases) {
        // Every case must give the same result in both the 32-bit and the 64-bit registry view.
        for (bool is64 : {false, true}) {
            EXPECT_EQ(RegistryCheckInstalled(c.check, is64), c.installed)
                << c.check.keyName << " " << c.check.keyValue;
        }
    }
}

TEST(ApplicationScan, SequenceOrderWithoutDuplicateCheck) {
    std::vector<std::unique_ptr<CApplication>> applications;
    std::vector<std::unique_ptr<CPackageApplication>> packages;
    std::vector<CPackageApplication*> list;
    // "abc" holds no number, reads as 0 and sorts first. The empty sequence ends up last, and both
    // "10" entries are kept, because insertion never checks for duplicates.
    for (const char* sequence : {"30", "", "10", "abc", "10"}) {
        applications.push_back(std::make_unique<CApplication>());
        applications.back()->m_sSequence = sequence;
        packages.push_back(std::make_unique<CPackageApplication>(applications.back().get()));
        packages.back()->SetID(std::string("S") + sequence);
        InsertCompatibleApplication(list, packages.back().get());
    }
    std::string order;
    for (auto* p : list)
        order += p->GetID() + " ";
    EXPECT_EQ(order, "Sabc S10 S10 S30 S ") << "text without a number reads as 0";
    // The parent is the text before the underscore; with no underscore the result is empty.
    EXPECT_EQ(ParentPackagePart("1001010_A"), "1001010");
    EXPECT_EQ(ParentPackagePart("1001010"), "") << "a reference without \"_\" is never freed";
}
