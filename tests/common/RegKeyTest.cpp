/*
 * Checks CCRegKey against a simulated registry loaded from .reg text in a machine profile, and
 * CCStringConversion from UTF-8 to wide text. A key built from a full path opens itself for each
 * operation and is closed again afterwards. Wrong value types, missing values and short buffers
 * fail with the error codes shown. A key opened without a needed right fails before the registry
 * file changes, and the reason goes to the trace. Further tests create a subkey, write, enumerate
 * and delete values, and use keys built on a parent handle or an unknown root.
 */
#include <gtest/gtest.h>

#include "RegKey.h"
#include "ScopedPlatform.h"
#include "ScopedTrace.h"
#include "StringConversion.h"
#include "TestSupport.h"

using namespace tw::win;

namespace {

// Doubled backslashes in the quoted value stand for single ones. Raw is typed data that the test
// treats as a string without its final zero.
constexpr const char* kRegistry =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell]\r\n"
    "\"EnableHistory\"=dword:00000001\r\n"
    "\"InstallPath\"=\"C:\\\\Program Files\\\\Veyra\\\\Tarnwell\"\r\n"
    "\"Raw\"=hex(1):41,00\r\n";

struct RegKeyFixture : ::testing::Test {
    twtest::TempDir dir;
    // The profile path is kept so tests can compare the registry.reg file inside it before and
    // after a call.
    std::string profile = twtest::MakeProfile(dir / "machine", "{}", kRegistry);
    twtest::ScopedPlatform platform{profile};
};

}  // namespace

TEST_F(RegKeyFixture, AFullPathKeyReadsWithoutOpenAndClosesAgain) {
    CCRegKey key("HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell", kKeyRead);
    uint32_t value = 0;
    EXPECT_TRUE(key.QueryDWORDValue("EnableHistory", &value));
    EXPECT_EQ(value, 1u);
    // The query opened the key only for itself and closed it again.
    EXPECT_FALSE(key.IsOpen());
    std::string path;
    EXPECT_TRUE(key.QueryString("InstallPath", &path));
    EXPECT_EQ(path, "C:\\Program Files\\Veyra\\Tarnwell");
    EXPECT_TRUE(key.QueryDWORDValue("EnableHistory", &value))
        << "a second operation opens the key again";
}

TEST_F(RegKeyFixture, TypeMismatchesFailWithError13) {
    // The root name is matched regardless of case.
    CCRegKey key("hkey_local_machine\\SOFTWARE\\Veyra\\Tarnwell", kKeyRead);
    std::string text;
    uint32_t number = 0;
    EXPECT_FALSE(key.QueryString("EnableHistory", &text));
    EXPECT_EQ(key.GetLastError(), kErrorInvalidData);
    EXPECT_FALSE(key.QueryDWORDValue("InstallPath", &number));
    EXPECT_EQ(key.GetLastError(), kErrorInvalidData);
    // Typed as text but without its final zero, so it fails like a type mismatch.
    EXPECT_FALSE(key.QueryString("Raw", &text)) << "a string without its final zero";
    EXPECT_EQ(key.GetLastError(), kErrorInvalidData);
    EXPECT_FALSE(key.QueryString("Missing", &text));
    EXPECT_EQ(key.GetLastError(), kErrorFileNotFound);
}

TEST_F(RegKeyFixture, TooSmallBuffersReportTheSizeNeeded) {
    CCRegKey key("HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell", kKeyRead);
    char buffer[4];
    uint32_t size = sizeof buffer;
    EXPECT_FALSE(key.QueryStringValue("InstallPath", buffer, &size));
    EXPECT_EQ(key.GetLastError(), kErrorMoreData);
    // The size needed is the 31 characters of the path plus the final zero, 32, against a 4-byte
    // buffer.
    EXPECT_EQ(size, std::string("C:\\Program Files\\Veyra\\Tarnwell").size() + 1);
}

TEST_F(RegKeyFixture, AMissingRightFailsBeforeAnyRegistryCall) {
    std::string traceFile = dir / "trace.txt";
    twtest::ScopedTrace trace("tw_port_tests", traceFile, 6);
    std::string before = twtest::ReadFile(profile + "/registry.reg");
    CCRegKey key("HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell", kKeyRead);
    // The key is open with read rights only, so the write must fail with access denied and the
    // file must stay byte for byte the same.
    ASSERT_TRUE(key.Open(kKeyRead));
    EXPECT_FALSE(key.SetDWORDValue("EnableHistory", 0));
    EXPECT_EQ(key.GetLastError(), kErrorAccessDenied);
    EXPECT_EQ(twtest::ReadFile(profile + "/registry.reg"), before);
    EXPECT_NE(
        twtest::ReadTraceFile(traceFile).find("Missing required access right\tsamRequired=0x2"),
        std::string::npos);

    // This key has only the query right and is never opened; the delete fails and the trace shows
    // a different message.
    CCRegKey closed("HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell", kKeyQueryValue);
    EXPECT_FALSE(closed.DeleteValue("EnableHistory"));
    EXPECT_NE(twtest::ReadTraceFile(traceFile).find("Missing required access rights #2"),
              std::string::npos);
}

TEST_F(RegKeyFixture, CreatesWritesEnumeratesAndDeletes) {
    CCRegKey product("HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell", kKeyAllAccess);
    // CreateSubKey gives null on failure, which the next line guards against.
    CCRegKey* sub = product.CreateSubKey("OSMapper");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->SetStringValue("Win10x64", "Win7x64"));
    EXPECT_TRUE(sub->SetDWORDValue("Count", 2));
    std::vector<std::string> names;
    // EnumValue returns false past the last index, which ends the loop; names come back in the
    // order they were written.
    for (uint32_t i = 0; sub->EnumValue(i); ++i)
        names.push_back(sub->GetEnumName());
    EXPECT_EQ(names, (std::vector<std::string>{"Win10x64", "Count"}));
    EXPECT_TRUE(sub->DeleteValue("Count"));
    // The second delete fails because the value is already gone.
    EXPECT_FALSE(sub->DeleteValue("Count"));

    // A key object with a parent handle keeps working after its temporary opens.
    ASSERT_TRUE(product.Open(kKeyAllAccess));
    // A zero parent handle cannot be opened.
    CCRegKey child(0x0, "x", kKeyRead);
    EXPECT_FALSE(child.Open(kKeyRead)) << "no parent, no key";
    CCRegKey viaParent(tw::win::kHkeyLocalMachine, "SOFTWARE\\Veyra\\Tarnwell\\OSMapper", kKeyRead);
    std::string value;
    EXPECT_TRUE(viaParent.QueryString("Win10x64", &value));
    // The repeated query shows that the key opens again after the first temporary open.
    EXPECT_TRUE(viaParent.QueryString("Win10x64", &value));
    EXPECT_EQ(value, "Win7x64");
}

TEST_F(RegKeyFixture, UnknownRootsLeaveTheKeyUnusable) {
    // With an unknown root both reading and creating fail.
    CCRegKey key("HKEY_NOWHERE\\SOFTWARE", kKeyRead);
    uint32_t value = 0;
    EXPECT_FALSE(key.QueryDWORDValue("x", &value));
    EXPECT_FALSE(key.Create());
}

TEST(StringConversion, ConvertsOnceAndKeepsTheWideForm) {
    CCStringConversion empty("");
    ASSERT_NE(empty.Convert2W(), nullptr);
    EXPECT_EQ(std::wstring(empty.Convert2W()), L"");
    // Two-byte and four-byte UTF-8 sequences must give the same code points as the wide literal,
    // and a second call must give the same result. An empty input gives an empty wide string,
    // never null; a null input gives null.
    CCStringConversion text("Caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(std::wstring(text.Convert2W()), std::wstring(L"Caf\u00e9 \U0001F600"));
    EXPECT_EQ(std::wstring(text.Convert2W()), std::wstring(L"Caf\u00e9 \U0001F600"));
    CCStringConversion null(nullptr);
    EXPECT_EQ(null.Convert2W(), nullptr);
}
