/*
 * Declares the port contract as a googletest typed test suite: each case is written once against
 * tw::port::Platform and runs once per Machine type. The Machine supplies the platform, a scratch
 * folder, added devices, an ended session and a local web service. Cases name their registry keys,
 * pipes, mutexes and files through UniqueName so simultaneous runs do not collide, and they remove
 * what they made. Cases that need another process start this same test program as a child through
 * ChildCommand. The device and scheduler cases are included from their own headers before
 * registration, which lists them all.
 */
#pragma once
// What every implementation of the port promises, written once and run against each: the
// machine profile here, the system's own services on Windows (under Wine in CI). `Machine`
// makes a platform for one test and says where its scratch files go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "StringUtil.h"
#include "platform/Crypto.h"
#include "platform/Http.h"
#include "platform/Platform.h"
#include "platform/SessionEnd.h"

namespace contract {

// The command line that starts this test program as a child doing `what`.
std::string ChildCommand(tw::port::Platform& platform, const std::string& what);
// A name no other run uses at the same time.
std::string UniqueName(const std::string& stem);

// twservice serving the demo repository beside the test: its addresses and the repository
// folder as this program names it.
struct Service {
    // Base URLs of the service's HTTPS and HTTP listeners; the HTTP cases append paths to them.
    std::string https;
    std::string http;
    // The tests read files here straight from disk to know the bytes the service must send.
    std::string repository;
    std::string certificate;  // the PEM file of the service's own certificate
};

// A case that Wine is known to answer otherwise than Windows: it runs on the machine profile
// and on Windows, and under Wine it is reported as skipped with the reason.
// A Plug and Play device for `Machine::AddDevice`, which adds it with its driver key and class
// for one test.
struct TestDevice {
    // The device's name under its enumerator.
    std::string enumerator, name;  // the instance lives under <enumerator>\<name>\...
    std::vector<std::string> hardwareIds, compatibleIds;
    std::string classGuid, classDescription, description;
    // Values the Machine writes under the driver key; the device-tree cases read them back through
    // DriverValue.
    std::string driverKey, driverDate, driverVersion, matchingDeviceId;
};

// The do/while makes the macro one statement. GTEST_SKIP returns from the test body, so nothing
// after it runs under Wine. It uses TypeParam and so works only inside typed tests.
#define TW_WINDOWS_ONLY(reason)                                         \
    do {                                                                \
        if (TypeParam::UnderWine())                                     \
            GTEST_SKIP() << "Windows-only, Wine differs: " << (reason); \
    } while (0)

// A fresh Machine is made for each test, so its platform and any devices it added last only as
// long as that test.
template <typename Machine>
class PortContract : public ::testing::Test {
public:
    Machine machine;
    tw::port::Platform& platform() { return machine.platform(); }
    // Used by ScratchKey, which reaches it through the test pointer.
    tw::port::Registry& registry() { return platform().registry(); }
};
TYPED_TEST_SUITE_P(PortContract);

using namespace tw::win;

// Copies every byte of the string, embedded NULs included, when the string was built with an
// explicit length.
inline std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A key of its own under HKEY_CURRENT_USER\Software for one test, deleted after it.
template <typename Test>
RegHandle ScratchKey(Test* test, const std::string& stem, std::string* name) {
    *name = "Software\\" + UniqueName(stem);
    // created must come back true because the name is fresh for this run; both checks are EXPECTs,
    // so the test goes on either way.
    RegHandle key = 0;
    bool created = false;
    EXPECT_EQ(test->registry().CreateKey(kHkeyCurrentUser, *name, kKeyAllAccess, &key, &created),
              kErrorSuccess);
    EXPECT_TRUE(created);
    return key;
}

TYPED_TEST_P(PortContract, RegistryKeepsEveryValueTypeAsWritten) {
    std::string name;
    const RegHandle key = ScratchKey(this, "TarnwellContractValues", &name);
    // Values whose bytes all differ, so a swapped or cut byte order shows; they are copied in host
    // byte order.
    const uint64_t qword = 0x1122334455667788ull;
    const uint32_t dword = 0xDEADBEEFu;
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> data;
    } cases[] = {
        {"Text", kRegSz, Bytes(std::string("Grüße Ω 日本\0", sizeof("Grüße Ω 日本")))},
        {"Expandable", kRegExpandSz, Bytes(std::string("%SystemRoot%\\x\0", 16))},
        {"Several", kRegMultiSz, Bytes(std::string("a\0ü\0\0", 6))},
        {"Number", kRegDword,
         std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&dword),
                              reinterpret_cast<const uint8_t*>(&dword) + 4)},
        {"Large", kRegQword,
         std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&qword),
                              reinterpret_cast<const uint8_t*>(&qword) + 8)},
        {"Raw", kRegBinary, {0, 1, 0, 255, 0}},
        {"Wert-ä", kRegSz, Bytes(std::string("\0", 1))},
    };
    // Each value is written and read back at once, and its type and bytes must match exactly,
    // terminators included. For example, "a\0ü\0\0" is 6 bytes: "a", its NUL, the two bytes of
    // "ü", its NUL and the list's closing NUL.
    for (const Case& c : cases) {
        ASSERT_EQ(this->registry().SetValue(key, c.name, c.type, c.data.data(), c.data.size()),
                  kErrorSuccess)
            << c.name;
        uint32_t type = 0;
        std::vector<uint8_t> data;
        ASSERT_EQ(this->registry().QueryValue(key, c.name, &type, &data), kErrorSuccess) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(data, c.data) << c.name;
    }
    std::vector<std::string> listed;
    std::string valueName;
    // Enumerates by index until the call stops succeeding. index then equals the count, so asking
    // again at that index must give kErrorNoMoreItems.
    uint32_t index = 0;
    for (; this->registry().EnumValue(key, index, &valueName, nullptr, nullptr) == kErrorSuccess;
         ++index) {
        listed.push_back(valueName);
    }
    // Every case is listed, including the non-ASCII name whose value is an empty string.
    EXPECT_EQ(listed.size(), std::size(cases));
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Wert-ä"), listed.end());
    EXPECT_EQ(this->registry().EnumValue(key, index, &valueName, nullptr, nullptr),
              kErrorNoMoreItems);
    uint32_t type = 0;
    std::vector<uint8_t> data;
    EXPECT_EQ(this->registry().QueryValue(key, "Missing", &type, &data), kErrorFileNotFound);
    // A second delete of the same value reports it absent instead of succeeding.
    EXPECT_EQ(this->registry().DeleteValue(key, "Raw"), kErrorSuccess);
    EXPECT_EQ(this->registry().DeleteValue(key, "Raw"), kErrorFileNotFound);
    // The handle is closed before DeleteTree removes the key from its root.
    this->registry().CloseKey(key);
    EXPECT_EQ(this->registry().DeleteTree(kHkeyCurrentUser, name), kErrorSuccess);
}

TYPED_TEST_P(PortContract, RegistryDeletesOnlyEmptyKeysUnlessAskedForTheTree) {
    std::string name;
    const RegHandle key = ScratchKey(this, "TarnwellContractKeys", &name);
    RegHandle child = 0;
    // One CreateKey makes both missing levels, and a null created pointer is accepted.
    ASSERT_EQ(this->registry().CreateKey(key, "Child\\Grandchild", kKeyAllAccess, &child, nullptr),
              kErrorSuccess);
    this->registry().CloseKey(child);
    std::string subKey;
    EXPECT_EQ(this->registry().EnumKey(key, 0, &subKey), kErrorSuccess);
    EXPECT_EQ(subKey, "Child");
    EXPECT_EQ(this->registry().EnumKey(key, 1, &subKey), kErrorNoMoreItems);
    // DeleteKey refuses a key that still has a subkey. Deleting bottom-up works, and DeleteTree
    // removes a whole tree at once.
    EXPECT_EQ(this->registry().DeleteKey(key, "Child"), kErrorAccessDenied) << "it has a subkey";
    EXPECT_EQ(this->registry().DeleteKey(key, "Child\\Grandchild"), kErrorSuccess);
    EXPECT_EQ(this->registry().DeleteKey(key, "Child"), kErrorSuccess);
    RegHandle missing = 0;
    EXPECT_EQ(this->registry().OpenKey(key, "Child", kKeyRead, &missing), kErrorFileNotFound);
    this->registry().CloseKey(key);
    EXPECT_EQ(this->registry().DeleteTree(kHkeyCurrentUser, name), kErrorSuccess);
    EXPECT_EQ(this->registry().OpenKey(kHkeyCurrentUser, name, kKeyRead, &missing),
              kErrorFileNotFound);
}

TYPED_TEST_P(PortContract, RegistryKeepsThe32BitViewOfSoftwareApart) {
    const std::string name = UniqueName("TarnwellContractView");
    RegHandle key = 0;
    // Created through the 32-bit view. The 64-bit view then sees it only below WOW6432Node, while
    // the 32-bit view finds it by its plain name.
    ASSERT_EQ(this->registry().CreateKey(kHkeyLocalMachine, "SOFTWARE\\" + name,
                                         kKeyAllAccess | kKeyWow64_32Key, &key, nullptr),
              kErrorSuccess);
    this->registry().CloseKey(key);
    EXPECT_EQ(this->registry().OpenKey(kHkeyLocalMachine, "SOFTWARE\\" + name,
                                       kKeyRead | kKeyWow64_64Key, &key),
              kErrorFileNotFound);
    ASSERT_EQ(this->registry().OpenKey(kHkeyLocalMachine, "SOFTWARE\\WOW6432Node\\" + name,
                                       kKeyRead | kKeyWow64_64Key, &key),
              kErrorSuccess);
    this->registry().CloseKey(key);
    ASSERT_EQ(this->registry().OpenKey(kHkeyLocalMachine, "SOFTWARE\\" + name,
                                       kKeyRead | kKeyWow64_32Key, &key),
              kErrorSuccess);
    this->registry().CloseKey(key);
    // Deleting by the WOW6432Node path from the default view removes the key made through the
    // 32-bit view.
    EXPECT_EQ(this->registry().DeleteTree(kHkeyLocalMachine, "SOFTWARE\\WOW6432Node\\" + name),
              kErrorSuccess);
}

TYPED_TEST_P(PortContract, ProcessesEndWithTheirCodesAndWaitsTimeOut) {
    tw::port::Processes& processes = this->platform().processes();
    // ExitStatusBits tells how many low bits of an exit code reach the parent. With 8 bits the
    // mask is 255, so 0xC0000005 arrives as 5; with 32 bits codes pass whole. The >= 32 test
    // avoids shifting by 32.
    const int bits = this->platform().console().ExitStatusBits();
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    for (uint32_t code : {0u, 7u, 255u, 0xC0000005u}) {
        long error = -1;
        auto child = processes.Start(ChildCommand(this->platform(), "exit " + std::to_string(code)),
                                     true, &error);
        ASSERT_TRUE(child) << error;
        uint32_t got = 12345;
        // Wait returns 0 once the child has ended and fills in its code.
        EXPECT_EQ(child->Wait(tw::port::Process::kInfinite, &got), 0);
        EXPECT_EQ(got, code & mask) << "code " << code << " through " << bits << " bits";
    }
    long error = -1;
    auto sleeper = processes.Start(ChildCommand(this->platform(), "sleep 20000"), true, &error);
    ASSERT_TRUE(sleeper) << error;
    uint32_t got = 0;
    // A 50 ms wait on a child sleeping 20 s must time out. Terminate(9) then ends it, and the code
    // it reports is the 9 given.
    EXPECT_EQ(sleeper->Wait(50, &got), tw::port::Process::kWaitTimeout);
    EXPECT_EQ(sleeper->Terminate(9), 0);
    EXPECT_EQ(sleeper->Wait(10000, &got), 0);
    EXPECT_EQ(got, 9u);

    // Start returns null for a program that does not exist and sets error to file-not-found.
    EXPECT_FALSE(processes.Start("\"" + UniqueName("no-such-program") + ".exe\"", true, &error));
    EXPECT_EQ(error, kErrorFileNotFound);

    std::string output;
    // The argument crosses the command line as the system's text and arrives as UTF-8.
    ASSERT_EQ(
        processes.RunCaptured(ChildCommand(this->platform(), "print hello-ü-Ω"), &output, &got), 0);
    EXPECT_NE(output.find("hello-ü-Ω"), std::string::npos) << output;
    EXPECT_EQ(got, 0u);
}

TYPED_TEST_P(PortContract, APipeCarriesOneRequestAndOneReply) {
    const std::string name = UniqueName("TarnwellContractPipe");
    tw::port::Pipes& pipes = this->platform().pipes();
    std::string reply;
    EXPECT_EQ(pipes.Call(name, "anyone?", &reply, 100), kErrorFileNotFound) << "no server yet";
    long error = -1;
    std::unique_ptr<tw::port::PipeServer> server = pipes.CreateServer(name, &error);
    ASSERT_TRUE(server) << error;
    // The server thread answers exactly two requests, one per call below, then ends, so join
    // returns once both calls are done. If Next fails, the reply for that request is skipped.
    std::thread serve([&server] {
        for (int i = 0; i < 2; ++i) {
            std::string request;
            if (server->Next(&request, 1024) == 0)
                server->Reply(request + " back");
        }
    });
    // The second request has a blank and a non-ASCII letter, which must cross unchanged both ways.
    for (const std::string request : {"first", "zweite Ü"}) {
        EXPECT_EQ(pipes.Call(name, request, &reply, 1024), 0);
        EXPECT_EQ(reply, request + " back");
    }
    serve.join();
}

TYPED_TEST_P(PortContract, APipeNameHasOneServer) {
    TW_WINDOWS_ONLY("FILE_FLAG_FIRST_PIPE_INSTANCE is ignored, a second server is made");
    const std::string name = UniqueName("TarnwellContractPipe");
    long error = -1;
    auto first = this->platform().pipes().CreateServer(name, &error);
    ASSERT_TRUE(first) << error;
    // While the first server is held, a second one on the same name fails with access denied.
    auto second = this->platform().pipes().CreateServer(name, &error);
    EXPECT_FALSE(second);
    EXPECT_EQ(error, kErrorAccessDenied);
}

TYPED_TEST_P(PortContract, ANamedMutexIsSeenByOtherProcesses) {
    const std::string name = UniqueName("TarnwellContractMutex");
    bool existed = true;
    // The parent holds the name first. The child exits 1 if the name already existed, 0 if it made
    // it, and 2 if it got no handle.
    auto held = this->platform().sync().CreateNamedMutex(name, &existed);
    ASSERT_TRUE(held);
    EXPECT_FALSE(existed);
    long error = -1;
    auto child = this->platform().processes().Start(ChildCommand(this->platform(), "mutex " + name),
                                                    true, &error);
    ASSERT_TRUE(child) << error;
    uint32_t code = 0;
    ASSERT_EQ(child->Wait(20000, &code), 0);
    EXPECT_EQ(code, 1u) << "the child saw the name held";
    // Releasing the parent's handle makes the name vanish, so the next child creates it anew.
    held.reset();
    child = this->platform().processes().Start(ChildCommand(this->platform(), "mutex " + name),
                                               true, &error);
    ASSERT_TRUE(child) << error;
    ASSERT_EQ(child->Wait(20000, &code), 0);
    EXPECT_EQ(code, 0u) << "released with the handle";
}

// Lower-case hex with two digits per byte, high nibble first; for example, byte 0xAB becomes "ab".
inline std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TYPED_TEST_P(PortContract, CryptoDigestsRandomAndBase64) {
    using tw::port::Crypto;
    struct Digest {
        Crypto::Hash hash;
        std::string input;
        const char* hex;
    } digests[] = {
        {Crypto::Hash::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {Crypto::Hash::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {Crypto::Hash::Sha256, "",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {Crypto::Hash::Sha256, "abc",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {Crypto::Hash::Sha256, std::string(100000, 'a'), nullptr},  // against one piece
    };
    for (const Digest& d : digests) {
        auto hasher = Crypto::NewHasher(d.hash);
        ASSERT_TRUE(hasher);
        // Fed in two pieces: the digest must not depend on how the input arrives.
        const size_t half = d.input.size() / 2;
        ASSERT_TRUE(hasher->Update(d.input.data(), half));
        ASSERT_TRUE(hasher->Update(d.input.data() + half, d.input.size() - half));
        std::string digest;
        ASSERT_TRUE(hasher->Final(&digest));
        if (d.hex) {
            EXPECT_EQ(Hex(digest), d.hex) << d.input;
        } else {
            auto whole = Crypto::NewHasher(d.hash);
            std::string once;
            ASSERT_TRUE(whole->Update(d.input.data(), d.input.size()));
            ASSERT_TRUE(whole->Final(&once));
            EXPECT_EQ(digest, once);
            EXPECT_EQ(digest.size(), 32u);
        }
    }
    unsigned char a[32] = {}, b[32] = {};
    ASSERT_TRUE(Crypto::RandomBytes(a, sizeof a));
    ASSERT_TRUE(Crypto::RandomBytes(b, sizeof b));
    // Two separate 32-byte draws must differ.
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);

    struct Base64 {
        const char* text;
        bool valid;
        std::string bytes;
    } cases[] = {
        {"", true, ""},
        {"YQ==", true, "a"},
        {"YWI=", true, "ab"},
        {"YWJj", true, "abc"},
        {"AP8=", true, std::string("\0\xff", 2)},
        {"YQ=", false, ""},
        {"Y Q==", false, ""},
        {"YQ==\n", false, ""},
        {"Y!Q=", false, ""},
        {"YWJ", false, ""},
    };
    // bytes starts as "unchanged" and is checked only for valid cases. The cases require padding
    // to a multiple of four and only Base64 letters, with no blank and no newline.
    for (const Base64& c : cases) {
        std::string bytes = "unchanged";
        EXPECT_EQ(Crypto::Base64Decode(c.text, &bytes), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
}

TYPED_TEST_P(PortContract, SystemFactsAndLocalTime) {
    tw::port::SystemInfo& info = this->platform().systemInfo();
    const tw::port::OsVersionInfo version = info.OsVersion();
    // The major version must be at least 6 and the build above 0, productType must be 1 to 3, and
    // acLineStatus must be 0, 1 or 255.
    EXPECT_GE(version.major, 6);
    EXPECT_GT(version.build, 0);
    EXPECT_TRUE(version.productType >= 1 && version.productType <= 3) << version.productType;
    const tw::port::PowerStatus power = info.Power();
    EXPECT_TRUE(power.acLineStatus == 0 || power.acLineStatus == 1 || power.acLineStatus == 255);

    const int64_t now = info.EpochSecondsNow();
    const int64_t local = info.ToEpochSeconds(info.Now());
    // Now() is local wall-clock time. Converting it must land within 2 s of the epoch clock, which
    // holds only when ToEpochSeconds treats its input as local time.
    EXPECT_LE(std::llabs(local - now), 2) << "local time and epoch agree";
    struct Case {
        tw::port::LocalTime time;
        bool valid;
    } cases[] = {
        {{2024, 2, 29, 12, 0, 0, 0}, true}, {{2023, 2, 29, 12, 0, 0, 0}, false},
        {{2024, 13, 1, 0, 0, 0, 0}, false}, {{2024, 4, 31, 0, 0, 0, 0}, false},
        {{2024, 1, 1, 24, 0, 0, 0}, false}, {{2024, 1, 1, 0, 60, 0, 0}, false},
    };
    // ToEpochSeconds returns a negative value for a time that does not exist. February 29 exists
    // only in a leap year, April has 30 days, hours run to 23 and minutes to 59.
    for (const Case& c : cases) {
        EXPECT_EQ(info.ToEpochSeconds(c.time) >= 0, c.valid)
            << c.time.year << "-" << c.time.month << "-" << c.time.day << " " << c.time.hour << ":"
            << c.time.minute;
    }
}

TYPED_TEST_P(PortContract, ManagementDataComesWithItsTypes) {
    using namespace tw::port;
    Wmi& wmi = this->platform().wmi();
    EXPECT_EQ(wmi.CheckNamespace("root\\cimv2"), wbem::kNoError);
    EXPECT_EQ(wmi.CheckNamespace("ROOT/CIMV2"), wbem::kNoError) << "either separator, any case";
    EXPECT_EQ(wmi.CheckNamespace("root\\NoSuchNamespace"), wbem::kInvalidNamespace);
    std::vector<WmiInstance> rows;
    ASSERT_EQ(wmi.Instances("root\\cimv2", "Win32_BaseBoard", &rows), wbem::kNoError);
    ASSERT_EQ(rows.size(), 1u);
    // Find matches property names without case, so the lower-case name must find the row's
    // property.
    const WmiValue* maker = rows[0].Find("manufacturer");
    ASSERT_TRUE(maker) << "names are found in any case";
    EXPECT_EQ(maker->type, WmiValue::Type::String);
    EXPECT_FALSE(maker->text.empty());

    ASSERT_EQ(wmi.Instances("root\\cimv2", "Win32_BIOS", &rows), wbem::kNoError);
    ASSERT_EQ(rows.size(), 1u);
    const WmiValue* date = rows[0].Find("ReleaseDate");
    ASSERT_TRUE(date);
    ASSERT_EQ(date->type, WmiValue::Type::String) << "dates come as the service's date text";
    // The date text is 25 characters long with a '.' at index 14.
    ASSERT_EQ(date->text.size(), 25u) << date->text;
    EXPECT_EQ(date->text[14], '.') << date->text;

    ASSERT_EQ(wmi.Instances("root\\cimv2", "Win32_SystemEnclosure", &rows), wbem::kNoError);
    ASSERT_EQ(rows.size(), 1u);
    const WmiValue* chassis = rows[0].Find("ChassisTypes");
    ASSERT_TRUE(chassis);
    // ChassisTypes is an array of integers, and ToUInt32 must accept its first item.
    ASSERT_EQ(chassis->type, WmiValue::Type::Array);
    ASSERT_FALSE(chassis->items.empty());
    EXPECT_EQ(chassis->items[0].type, WmiValue::Type::Integer);
    uint32_t first = 0;
    EXPECT_TRUE(chassis->items[0].ToUInt32(&first));

    // The raw SMBIOS tables: bytes, the first structure's header (type, length of at least its
    // four header bytes, handle) at the start.
    ASSERT_EQ(wmi.Instances("root\\wmi", "MSSmBios_RawSMBiosTables", &rows), wbem::kNoError);
    ASSERT_EQ(rows.size(), 1u);
    const WmiValue* tables = rows[0].Find("SMBiosData");
    ASSERT_TRUE(tables);
    ASSERT_EQ(tables->type, WmiValue::Type::Array);
    // More than four items, each an integer from 0 to 255; index 1 holds the first structure's
    // length.
    ASSERT_GT(tables->items.size(), 4u);
    for (const WmiValue& byte : tables->items) {
        ASSERT_EQ(byte.type, WmiValue::Type::Integer);
        ASSERT_TRUE(byte.integer >= 0 && byte.integer <= 255) << byte.integer;
    }
    EXPECT_GE(tables->items[1].integer, 4);
}

TYPED_TEST_P(PortContract, PathsLeaveThePortWithSlashes) {
    tw::port::Shell& shell = this->platform().shell();
    // None of the folders the shell reports may be empty or contain a backslash.
    for (const std::string& path : {shell.ExecutablePath(), shell.CurrentDirectory(),
                                    shell.CommonAppDataFolder(), shell.WindowsFolder()}) {
        EXPECT_FALSE(path.empty());
        EXPECT_EQ(path.find('\\'), std::string::npos) << path;
    }
    // A relative Windows path only gets its separators turned.
    EXPECT_EQ(shell.ToNativePath("pkg\\Disk1\\setup.exe"), "pkg/Disk1/setup.exe");
    // What people read (the logs) is in the system's own separators, whatever the form inside.
    const std::string shown =
        shell.DisplayPath(shell.CommonAppDataFolder() + "/Veyra/Tarnwell/1001010/LAN/lan.inf");
    // Separator() is the separator the Machine's system shows, and the other kind must not appear
    // in the shown path.
    const char separator = TypeParam::Separator();
    EXPECT_EQ(shown.find(separator == '/' ? '\\' : '/'), std::string::npos) << shown;
    // The last 11 characters are "LAN", the separator and "lan.inf": 3 + 1 + 7.
    EXPECT_EQ(shown.substr(shown.size() - 11), std::string("LAN") + separator + "lan.inf");
    const std::string program = shell.ExecutablePath();
    // The program path must contain the test program's own name.
    EXPECT_NE(program.find("tw_contract_tests"), std::string::npos) << program;
}

TYPED_TEST_P(PortContract, NonAsciiPathsWork) {
    const std::filesystem::path folder = std::filesystem::path(this->machine.ScratchFolder()) /
                                         std::filesystem::u8path(UniqueName("Prüfung Ω"));
    std::filesystem::create_directories(folder);
    // The folder as UTF-8 bytes in a narrow string, the form in which the port takes paths.
    const std::string narrow = reinterpret_cast<const char*>(folder.u8string().c_str());
    tw::port::Shell& shell = this->platform().shell();
    const std::string before = shell.CurrentDirectory();
    ASSERT_TRUE(shell.SetCurrentDirectory(narrow));
    const std::string now = shell.CurrentDirectory();
    // Only the folder's name is compared with what CurrentDirectory reports.
    EXPECT_EQ(std::filesystem::u8path(now).filename(), folder.filename()) << now;
    // The old working directory is restored so the cases after this one start where they did.
    shell.SetCurrentDirectory(before);
    {
        // The lock ends with the scope, and the file it made stays on disk, which the check after
        // the block relies on.
        auto lock = this->platform().sync().LockFile(narrow + "/lock-ä.txt");
        EXPECT_TRUE(lock);
    }
    EXPECT_TRUE(std::filesystem::exists(folder / std::filesystem::u8path("lock-ä.txt")));
    std::filesystem::remove_all(folder);
}

TYPED_TEST_P(PortContract, TheEndOfTheSessionReachesTheWatch) {
    std::atomic<int> calls{0};
    // The callback may run on another thread, hence the atomic counter. The watch starts before
    // EndSession so the event cannot be missed.
    auto watch = tw::port::SessionEnd::Start([&calls] { ++calls; });
    ASSERT_TRUE(watch);
    this->machine.EndSession();
    // Polls for up to about five seconds for the first call.
    for (int i = 0; i < 500 && calls == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(calls, 1);
    watch.reset();
    // The end of the session is reported exactly once, and dropping the watch must not bring
    // another call.
    EXPECT_EQ(calls, 1) << "nothing after the watch is dropped";
}

// The request is taken by value, so setting the body callback leaves the caller's copy alone. The
// callback appends each chunk and returns true to go on.
inline tw::port::HttpResult Fetch(tw::port::HttpRequest request, std::string* body) {
    body->clear();
    request.onBody = [body](const tw::port::HttpAnswer&, const char* data, size_t size) {
        body->append(data, size);
        return true;
    };
    return tw::port::Http::Perform(request);
}

TYPED_TEST_P(PortContract, HttpRequestsTheirAnswersAndTheirFailures) {
    using namespace tw::port;
    Service service;
    if (!this->machine.StartService(&service))
        GTEST_SKIP() << "no twservice beside the test (the Windows build's TW_LINUX_BIN_DIR)";
    std::string expected;
    {
        std::ifstream in(std::filesystem::u8path(service.repository + "/html/xml/hotfixes.xml"),
                         std::ios::binary);
        // The file's bytes, read straight from the repository folder, are the body the service
        // must send.
        expected.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(expected.size(), 20u);
    const std::string file = service.http + "/html/xml/hotfixes.xml";
    std::string body;

    HttpRequest get;
    get.url = file;
    get.userAgent = "contract";
    HttpResult r = Fetch(get, &body);
    EXPECT_EQ(r.error, kHttpOk) << r.errorText;
    EXPECT_EQ(r.answer.status, 200);
    EXPECT_EQ(body, expected);
    EXPECT_EQ(r.contentLength, static_cast<int64_t>(expected.size()));
    EXPECT_FALSE(r.answer.Header("etag").empty()) << "header names come in lower case";

    HttpRequest head = get;
    head.method = "HEAD";
    // HEAD reports the file's length but sends no body, so the collecting callback receives
    // nothing.
    r = Fetch(head, &body);
    EXPECT_EQ(r.error, kHttpOk) << r.errorText;
    EXPECT_EQ(r.contentLength, static_cast<int64_t>(expected.size()));
    EXPECT_EQ(body, "");

    HttpRequest rest = get;
    // An open-ended range from byte 10 must give status 206, the body from offset 10 on, and a
    // Content-Range that starts "bytes 10-".
    rest.headers = {"Range: bytes=10-"};
    r = Fetch(rest, &body);
    EXPECT_EQ(r.answer.status, 206);
    EXPECT_EQ(body, expected.substr(10));
    EXPECT_EQ(r.answer.Header("content-range").rfind("bytes 10-", 0), 0u)
        << r.answer.Header("content-range");

    HttpRequest missing = get;
    missing.url = service.http + "/html/xml/none.xml";
    r = Fetch(missing, &body);
    EXPECT_EQ(r.error, kHttpOk) << "an answer, if not the wished one";
    EXPECT_EQ(r.answer.status, 404);

    HttpRequest post = get;
    post.method = "POST";
    post.url = service.http + "/Tarnwell/Tarnwell.asmx";
    post.headers = {"Content-Type: text/xml; charset=Windows-1252"};
    post.body =
        "<?xml version=\"1.0\"?><soap:Envelope "
        "xmlns:soap='http://schemas.xmlsoap.org/soap/envelope/'><soap:Body><CF5 "
        "xmlns='https://www.veyra.example/tarnwell/v4.0'></CF5></soap:Body></soap:Envelope>";
    // A SOAP envelope posted to the service's endpoint must be answered with 200 and a CF5Result
    // element.
    r = Fetch(post, &body);
    EXPECT_EQ(r.answer.status, 200) << body;
    EXPECT_NE(body.find("<CF5Result>"), std::string::npos) << body;

    HttpRequest refused = get;
    // A body callback that returns false stops the transfer with kHttpWriteRefused.
    refused.onBody = [](const HttpAnswer&, const char*, size_t) { return false; };
    EXPECT_EQ(Http::Perform(refused).error, kHttpWriteRefused);

    HttpRequest secure = get;
    secure.url = service.https + "/html/xml/hotfixes.xml";
    r = Fetch(secure, &body);
    EXPECT_EQ(r.error, kHttpInvalidCa)
        << "the service's own certificate is trusted nowhere: " << r.errorText;
    // Adding the service's certificate as trust and naming the host as localhost makes the same
    // request succeed.
    HttpRequest trusting = secure;
    trusting.trustFile = service.certificate;
    // By the name the certificate gives as a DNS name: Wine matches no IP address in it.
    trusting.url = "https://localhost:" + service.https.substr(service.https.rfind(':') + 1) +
                   "/html/xml/hotfixes.xml";
    r = Fetch(trusting, &body);
    EXPECT_EQ(r.error, kHttpOk) << "trusted through the added certificates: " << r.errorText;
    EXPECT_EQ(body, expected);

    // With both the chain and the name checks off, the untrusted certificate is accepted.
    secure.verifyChain = false;
    secure.verifyName = false;
    r = Fetch(secure, &body);
    EXPECT_EQ(r.error, kHttpOk) << r.errorText;
    EXPECT_EQ(body, expected);

    HttpRequest nobody = get;
    // Port 1 on loopback is taken to have no listener, so the request must fail with
    // kHttpCannotConnect.
    nobody.url = "http://127.0.0.1:1/x";
    EXPECT_EQ(Http::Perform(nobody).error, kHttpCannotConnect);
}

TYPED_TEST_P(PortContract, HttpMatchesAnAddressInTheCertificate) {
    TW_WINDOWS_ONLY("the certificate check matches no IP address of the certificate's names");
    using namespace tw::port;
    Service service;
    if (!this->machine.StartService(&service))
        GTEST_SKIP() << "no twservice beside the test (the Windows build's TW_LINUX_BIN_DIR)";
    HttpRequest request;
    request.url = service.https + "/html/xml/hotfixes.xml";  // https://127.0.0.1:<port>
    request.trustFile = service.certificate;
    std::string body;
    // Trusting the certificate and reaching the service by IP address must still pass the name
    // check.
    const HttpResult r = Fetch(request, &body);
    EXPECT_EQ(r.error, kHttpOk) << r.errorText;
    EXPECT_EQ(r.answer.status, 200);
}

}  // namespace contract

#include "DeviceContract.h"
#include "SchedulerContract.h"

namespace contract {

// Every case of the suite must be listed here, including those defined in the two included
// headers.
REGISTER_TYPED_TEST_SUITE_P(
    PortContract, RegistryKeepsEveryValueTypeAsWritten,
    RegistryDeletesOnlyEmptyKeysUnlessAskedForTheTree, RegistryKeepsThe32BitViewOfSoftwareApart,
    ProcessesEndWithTheirCodesAndWaitsTimeOut, APipeCarriesOneRequestAndOneReply,
    APipeNameHasOneServer, ANamedMutexIsSeenByOtherProcesses, CryptoDigestsRandomAndBase64,
    SystemFactsAndLocalTime, ManagementDataComesWithItsTypes, PathsLeaveThePortWithSlashes,
    NonAsciiPathsWork, TheEndOfTheSessionReachesTheWatch, HttpRequestsTheirAnswersAndTheirFailures,
    HttpMatchesAnAddressInTheCertificate, DevicesOfAnEnumeratorWithTheirDriverValues,
    TheHelperServesOverItsPipe, DriverInstallsFailAsTheSystemSays, TasksLiveInFoldersAsRegistered);

}  // namespace contract
