/*
 * Checks SimRegistry, which keeps a registry in a .reg text file guarded by a lock file and
 * answers handle-based calls with Windows error codes. The fixture creates keys under
 * HKEY_LOCAL_MACHINE and writes DWORDs low byte first. The tests check that a change reaches the
 * file at once and a second SimRegistry on the same file sees it. They also check the error code
 * for each misuse, enumeration order, refusal to use or overwrite a file that does not parse, and
 * that duplicated handles keep their rights.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/sim/SimRegistry.h"

using namespace tw::port::sim;
using namespace tw::win;
using twtest::TempDir;

namespace {

struct RegistryFixture : ::testing::Test {
    TempDir dir;
    std::string file = dir / "registry.reg";
    // Every instance in a test is given the same file and lock path, so they all share one
    // registry.
    SimRegistry reg{file, dir / ".lock"};

    // Creates or opens a key under HKEY_LOCAL_MACHINE with the given access and returns its
    // handle; a failure is reported through the test.
    RegHandle Create(const std::string& path, uint32_t sam = kKeyAllAccess) {
        RegHandle h = 0;
        bool created = false;
        EXPECT_EQ(reg.CreateKey(kHkeyLocalMachine, path, sam, &h, &created), kErrorSuccess) << path;
        return h;
    }
    // Packs the value into 4 bytes low byte first, as REG_DWORD data is stored; for example, 1
    // becomes {1,0,0,0}.
    long SetDword(RegHandle h, const std::string& name, uint32_t value) {
        uint8_t data[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                           static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        return reg.SetValue(h, name, kRegDword, data, 4);
    }
};

}  // namespace

TEST_F(RegistryFixture, ValuesReachTheFileAtOnceAndAnotherReaderSeesThem) {
    RegHandle h = Create("SOFTWARE\\Veyra\\Tarnwell");
    EXPECT_EQ(SetDword(h, "EnableHistory", 1), kErrorSuccess);
    EXPECT_NE(twtest::ReadFile(file).find("\"EnableHistory\"=dword:00000001"), std::string::npos);

    // A separate instance on the same file, which opens the key and the value with different
    // letter case.
    SimRegistry other(file, dir / ".lock");
    RegHandle o = 0;
    ASSERT_EQ(other.OpenKey(kHkeyLocalMachine, "software\\veyra\\tarnwell", kKeyRead, &o),
              kErrorSuccess);
    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(other.QueryValue(o, "enablehistory", &type, &data), kErrorSuccess);
    EXPECT_EQ(type, kRegDword);
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 0, 0, 0}));

    // A change by the other process is seen without reopening.
    EXPECT_EQ(SetDword(h, "EnableHistory", 0), kErrorSuccess);
    // The same handle o reads the new value without a new SimRegistry being made.
    ASSERT_EQ(other.QueryValue(o, "EnableHistory", &type, &data), kErrorSuccess);
    EXPECT_EQ(data[0], 0);
}

TEST_F(RegistryFixture, WindowsErrorCodes) {
    RegHandle readOnly = 0;
    RegHandle h = Create("SOFTWARE\\A");
    ASSERT_EQ(reg.OpenKey(kHkeyLocalMachine, "SOFTWARE\\A", kKeyRead, &readOnly), kErrorSuccess);
    RegHandle missing = 0;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    std::string name;

    EXPECT_EQ(reg.OpenKey(kHkeyLocalMachine, "SOFTWARE\\Nothing", kKeyRead, &missing),
              kErrorFileNotFound);
    EXPECT_EQ(reg.QueryValue(h, "absent", &type, &data), kErrorFileNotFound);
    // A handle opened with kKeyRead refuses writes and deletes with kErrorAccessDenied.
    EXPECT_EQ(SetDword(readOnly, "x", 1), kErrorAccessDenied);
    EXPECT_EQ(reg.DeleteValue(readOnly, "x"), kErrorAccessDenied);
    // 12345 was never handed out, so it is not a handle.
    EXPECT_EQ(reg.QueryValue(12345, "x", &type, &data), kErrorInvalidHandle);
    // The key has no values yet, so index 0 is already past the end.
    EXPECT_EQ(reg.EnumValue(h, 0, &name, &type, &data), kErrorNoMoreItems);
    EXPECT_EQ(reg.DeleteValue(h, "absent"), kErrorFileNotFound);

    Create("SOFTWARE\\A\\Child");
    EXPECT_EQ(reg.DeleteKey(kHkeyLocalMachine, "SOFTWARE\\A"), kErrorAccessDenied)
        << "a key with subkeys stays";
    // DeleteTree removes the key with its subkeys; h, still open on it, then gets
    // kErrorKeyDeleted.
    EXPECT_EQ(reg.DeleteTree(kHkeyLocalMachine, "SOFTWARE\\A"), kErrorSuccess);
    EXPECT_EQ(SetDword(h, "x", 1), kErrorKeyDeleted);
    // Closing a handle to a deleted key still succeeds; a second close finds the handle gone.
    EXPECT_EQ(reg.CloseKey(h), kErrorSuccess);
    EXPECT_EQ(reg.CloseKey(h), kErrorInvalidHandle);
}

TEST_F(RegistryFixture, EnumeratesValuesAndSubkeysInOrder) {
    RegHandle h = Create("SOFTWARE\\Veyra\\Tarnwell");
    Create("SOFTWARE\\Veyra\\Tarnwell\\OSMapper");
    Create("SOFTWARE\\Veyra\\Tarnwell\\InstalledPackages");
    SetDword(h, "b", 2);
    SetDword(h, "a", 1);
    std::vector<std::string> values, keys;
    std::string name;
    uint32_t type;
    std::vector<uint8_t> data;
    // Enumeration stops at the first index that does not return success.
    for (uint32_t i = 0; reg.EnumValue(h, i, &name, &type, &data) == kErrorSuccess; ++i)
        values.push_back(name);
    for (uint32_t i = 0; reg.EnumKey(h, i, &name) == kErrorSuccess; ++i)
        keys.push_back(name);
    // Values come back in the order they were set, b before a. Subkeys come back sorted by name,
    // not in the order they were created.
    EXPECT_EQ(values, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(keys, (std::vector<std::string>{"InstalledPackages", "OSMapper"}));
}

TEST_F(RegistryFixture, ABrokenFileIsReportedWithItsLineAndNeverOverwritten) {
    const std::string broken =
        "Windows Registry Editor Version "
        "5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\r\n\"x\"=dword:zz\r\n";
    // The file is replaced without going through this registry, and the next calls must notice it.
    twtest::WriteFile(file, broken);
    // StoreProblem names the file and the line of the bad dword.
    EXPECT_NE(reg.StoreProblem().find("registry.reg line 4"), std::string::npos)
        << reg.StoreProblem();
    RegHandle h = 0;
    bool created = false;
    // While the file does not parse, both creating and opening fail with kErrorBadDb, and the file
    // is left as it was.
    EXPECT_EQ(reg.CreateKey(kHkeyLocalMachine, "SOFTWARE\\B", kKeyAllAccess, &h, &created),
              kErrorBadDb);
    EXPECT_EQ(reg.OpenKey(kHkeyLocalMachine, "SOFTWARE\\A", kKeyRead, &h), kErrorBadDb);
    EXPECT_EQ(twtest::ReadFile(file), broken);

    // Once the administrator mends it, the registry works again.
    twtest::WriteFile(
        file, "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\r\n");
    EXPECT_EQ(reg.StoreProblem(), "");
    EXPECT_EQ(reg.OpenKey(kHkeyLocalMachine, "SOFTWARE\\A", kKeyRead, &h), kErrorSuccess);
}

TEST_F(RegistryFixture, DuplicatedHandlesKeepTheirRights) {
    RegHandle h = 0, copy = 0;
    Create("SOFTWARE\\A");
    ASSERT_EQ(reg.OpenKey(kHkeyLocalMachine, "SOFTWARE\\A", kKeyRead, &h), kErrorSuccess);
    // The copy is a new handle with the same rights as h, which here means read only.
    ASSERT_EQ(reg.DuplicateKey(h, &copy), kErrorSuccess);
    EXPECT_NE(copy, h);
    EXPECT_EQ(SetDword(copy, "x", 1), kErrorAccessDenied);
    EXPECT_EQ(reg.DuplicateKey(kHkeyLocalMachine, &copy), kErrorInvalidHandle)
        << "roots are used as they are";
}
