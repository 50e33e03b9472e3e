/*
 * Tests the machine-identity and machine-condition checks that read WMI, power and
 * operating-system facts through a scoped test platform. A wmi object in the profile maps
 * namespaces to classes to instance lists. An instance's __methods object gives the output
 * parameters each method returns. The BIOS release, serial number and BitLocker protection helpers
 * are tested directly on values. CWMI, CCWMIAccess and the CTarnwell singleton are tested against
 * the profile installed at the moment of each call.
 */
#include <gtest/gtest.h>

#include "ScopedPlatform.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "public/Tarnwell.h"
#include "public/WMI.h"
#include "scan/BitLockerSync.h"
#include "scan/Hardware.h"
#include "scan/WMIAccess.h"

namespace wbem = tw::port::wbem;

TEST(Identity, BiosReleaseAndSerialNumberRules) {
    struct Release {
        const char* version;
        const char* release;
    } releases[] = {{"V1.2.3 R1.14.0", "1.14.0"},
                    {"ABC", "ABC"},
                    {"", ""},
                    {"Veyra V5.0.0.11 R1.26.0 for D3402", "3402"}};
    // These cases return the text after the R marker, the whole string when there is no marker,
    // and empty for empty input. A string with a trailing "for" clause yields the digits of its
    // last word.
    for (const Release& r : releases)
        EXPECT_EQ(CWMI::BiosReleaseFromSMBIOSVersion(r.version), r.release) << r.version;

    struct Serial {
        const char* enclosure;
        const char* bios;
        const char* expected;
    } serials[] = {
        {"vx7q012345", "", "VX7Q012345"}, {"VX7Q01234", "YK0123456789", "YK0123456789"},
        {"VX7Q01234", "short", ""},       {"1X7Q012345", "AB12345678", "AB12345678"},
        {"1X7Q012345", "1B12345678", ""}, {"", "", ""},
    };
    // An enclosure serial of ten characters starting with a letter is kept, upper-cased. In the
    // other cases the BIOS serial is used if it is long enough and starts with a letter, else the
    // result is empty.
    for (const Serial& s : serials) {
        EXPECT_EQ(CWMI::ChooseSerialNumber(s.enclosure, s.bios), s.expected)
            << s.enclosure << "/" << s.bios;
    }
}

TEST(Identity, ValuesComeAsTrimmedTextOrEmpty) {
    twtest::TempDir dir;
    twtest::ScopedPlatform platform(twtest::MakeProfile(dir / "m", R"({"wmi": {"root\\cimv2": {
        "Win32_BIOS": [ { "SMBIOSBIOSVersion": "  V1 R2.0  ", "ReleaseDate": null } ],
        "Win32_Processor": [ { "NumberOfCores": 4, "Virtual": true } ],
        "Win32_BaseBoard": [] } }})"));
    // Values are trimmed, and property names compare without case. Numbers and booleans come back
    // as text, and null, no instances, an unknown class or an unknown property all give an empty
    // string.
    EXPECT_EQ(CWMI::GetWMIValue("Win32_BIOS", "SMBIOSBIOSVersion"), "V1 R2.0");
    EXPECT_EQ(CWMI::GetWMIValue("Win32_BIOS", "ReleaseDate"), "") << "null";
    EXPECT_EQ(CWMI::GetWMIValue("Win32_Processor", "numberofcores"), "4") << "a number as text";
    EXPECT_EQ(CWMI::GetWMIValue("Win32_Processor", "Virtual"), "True");
    EXPECT_EQ(CWMI::GetWMIValue("Win32_BaseBoard", "Product"), "") << "no instances";
    EXPECT_EQ(CWMI::GetWMIValue("Win32_Nothing", "Product"), "");
    EXPECT_EQ(CWMI::GetWMIValue("Win32_BIOS", "Missing"), "");
}

TEST(WMIAccess, ConnectEnumerateAndCallMethods) {
    twtest::TempDir dir;
    twtest::ScopedPlatform platform(twtest::MakeProfile(dir / "m", R"({"wmi": {
        "root\\cimv2\\Security\\MicrosoftVolumeEncryption": { "Win32_EncryptableVolume": [
          { "__RelPath": "Win32_EncryptableVolume.DeviceID=\"C\"",
            "__methods": { "GetProtectionStatus": { "ReturnValue": 0, "ProtectionStatus": 1 } } },
          { "__RelPath": "Win32_EncryptableVolume.DeviceID=\"D\"" } ] } }})"));
    CCWMIAccess wmi;
    tw::port::WmiValue value;
    // Enumerating before any connection fails, and an unknown namespace is refused.
    EXPECT_EQ(wmi.GetClassInstances("Win32_EncryptableVolume"), wbem::kInitializationFailure);
    EXPECT_EQ(wmi.ConnectToNamespace("\\\\.\\root\\wmi"), wbem::kInvalidNamespace);
    EXPECT_EQ(wmi.ConnectToNamespace("\\\\.\\root\\cimv2\\Security\\MicrosoftVolumeEncryption"),
              wbem::kNoError);
    // Connecting again to the same namespace in another case reports that it already exists, so
    // namespaces compare without case.
    EXPECT_EQ(wmi.ConnectToNamespace("\\\\.\\ROOT\\CIMV2\\security\\microsoftvolumeencryption"),
              wbem::kAlreadyExists);
    // No property can be read until GetClassInstances has selected a first instance.
    EXPECT_EQ(wmi.GetProperty("__RelPath", &value), wbem::kUnexpected) << "no instance yet";
    ASSERT_EQ(wmi.GetClassInstances("Win32_EncryptableVolume"), wbem::kNoError);
    ASSERT_EQ(wmi.GetProperty("__RelPath", &value), wbem::kNoError);
    tw::port::WmiParameters out;
    // The __RelPath read from the first instance addresses that instance. The call fills out from
    // the instance's __methods entry, and an absent method or path gives its own error.
    EXPECT_EQ(wmi.ExecuteMethod(value.text, "GetProtectionStatus", &out), wbem::kNoError);
    uint32_t status = 0;
    EXPECT_TRUE(out["ProtectionStatus"].ToUInt32(&status));
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(wmi.ExecuteMethod(value.text, "Encrypt", &out), wbem::kInvalidMethod);
    EXPECT_EQ(
        wmi.ExecuteMethod("Win32_EncryptableVolume.DeviceID=\"Z\"", "GetProtectionStatus", &out),
        wbem::kNotFound);
    // The enumerator moves to the second volume, then reports that no more instances are
    // available.
    EXPECT_EQ(wmi.GetNextWMIInstanceInEnumerator(), wbem::kNoError);
    EXPECT_EQ(wmi.GetNextWMIInstanceInEnumerator(), wbem::kNotAvailable);
    EXPECT_EQ(wmi.GetClassInstances("Win32_Nothing"), wbem::kNotAvailable)
        << "a class without instances";
}

TEST(MachineChecks, NotebooksByChassisType) {
    struct Case {
        const char* types;
        bool notebook;
    } cases[] = {{"[3]", false}, {"[3, 10]", true}, {"[9]", true},
                 {"[14]", true}, {"[]", false},     {"null", false}};
    // Each case installs a fresh profile in its own directory, and the platform is restored when
    // the loop body ends. The cases show that one notebook value in the list suffices, while an
    // empty list or null counts as no notebook.
    for (const Case& c : cases) {
        twtest::TempDir dir;
        twtest::ScopedPlatform platform(twtest::MakeProfile(
            dir / "m",
            std::string(R"({"wmi": {"root\\cimv2": {"Win32_SystemEnclosure": [{"ChassisTypes": )") +
                c.types + "}]}}}"));
        EXPECT_EQ(CTarnwell::Instance().IsNotebook(), c.notebook) << c.types;
    }
    twtest::TempDir dir;
    // A profile without any WMI data.
    twtest::ScopedPlatform none(twtest::MakeProfile(dir / "m"));
    EXPECT_FALSE(CTarnwell::Instance().IsNotebook()) << "no enclosure data";
}

TEST(MachineChecks, PowerCondition) {
    struct Case {
        int ac, flag, percent;
        eACStatus expected;
    } cases[] = {
        // On mains power the charge does not matter: unknown (255) or no battery (flag 128).
        {1, 1, 80, ACStatusSufficient}, {1, 8, 255, ACStatusSufficient},
        {0, 0, 33, ACStatusSufficient}, {0, 2, 32, ACStatusBatteryLow},
        {0, 128, 50, ACStatusUnknown},  {1, 128, 255, ACStatusSufficient},
        {0, 255, 50, ACStatusUnknown},  {255, 1, 80, ACStatusUnknown},
        {0, 12, 4, ACStatusBatteryLow}, {0, 13, 80, ACStatusUnknown},
    };
    // Unknown AC status or a flag the check does not accept gives ACStatusUnknown even with a good
    // charge. On battery the flag and charge decide between sufficient and low.
    for (const Case& c : cases) {
        twtest::TempDir dir;
        twtest::ScopedPlatform platform(twtest::MakeProfile(
            dir / "m", "{\"power\": {\"acLineStatus\": " + std::to_string(c.ac) +
                           ", \"batteryFlag\": " + std::to_string(c.flag) +
                           ", \"batteryLifePercent\": " + std::to_string(c.percent) + "}}"));
        EXPECT_EQ(CTarnwell::Instance().CheckNotebookCondition(), c.expected)
            << c.ac << "/" << c.flag << "/" << c.percent;
    }
}

TEST(MachineChecks, BitLockerCountsProtectedAndConvertingVolumes) {
    struct Case {
        long conversion, protection;
        bool counted;
    } rules[] = {{1, 1, true},  {1, 0, false},  {4, 0, true},  {2, 1, true},
                 {0, 1, false}, {-1, 1, false}, {1, -1, false}};
    for (const Case& c : rules) {
        // In these cases a volume counts when converting with protection on, or in conversion
        // state 4 regardless of protection. A negative or zero value is not counted.
        EXPECT_EQ(CCBitLockerSync::IsProtected(c.conversion, c.protection), c.counted)
            << c.conversion << "/" << c.protection;
    }
    // The %s slot lets a case add further top-level keys, such as an os object, to the same volume
    // list.
    const char* volumes =
        R"({"wmi": {"root\\cimv2\\Security\\MicrosoftVolumeEncryption": {"Win32_EncryptableVolume": [
      {"__RelPath": "Win32_EncryptableVolume.DeviceID=\"C\"", "__methods": {"GetConversionStatus": {"ConversionStatus": 1, "EncryptionPercentage": 100},
                                            "GetProtectionStatus": {"ProtectionStatus": 1}}},
      {"__RelPath": "Win32_EncryptableVolume.DeviceID=\"D\"", "__methods": {"GetConversionStatus": {"ConversionStatus": 1, "EncryptionPercentage": 100},
                                            "GetProtectionStatus": {"ProtectionStatus": 0}}},
      {"__RelPath": "Win32_EncryptableVolume.DeviceID=\"E\"", "__methods": {"GetConversionStatus": {"ConversionStatus": 4, "EncryptionPercentage": 40},
                                            "GetProtectionStatus": {"ProtectionStatus": 0}}},
      {"__RelPath": "Win32_EncryptableVolume.DeviceID=\"F\"", "__methods": {"GetConversionStatus": {"ConversionStatus": 2}}}]}}%s})";
    twtest::TempDir dir;
    {
        twtest::ScopedPlatform platform(twtest::MakeProfile(dir / "m", tw::Format(volumes, "")));
        // C is counted as converted and protected, and E as conversion state 4. D is unprotected,
        // and F has no GetProtectionStatus method, giving 2.
        EXPECT_EQ(CCBitLockerSync::ProtectedDrivesCountGet(), 2)
            << "volume 4 lacks its protection status";
        EXPECT_TRUE(CTarnwell::IsBitLockerActive());
    }
    {
        // The same volumes with an older reported version are not queried at all.
        twtest::ScopedPlatform xp(twtest::MakeProfile(
            dir / "xp", tw::Format(volumes, ", \"os\": {\"major\": 5, \"minor\": 1}")));
        EXPECT_EQ(CCBitLockerSync::ProtectedDrivesCountGet(), 0) << "no BitLocker before Vista";
    }
    // This platform stays installed to the end of the test, after the scoped ones above have been
    // restored.
    twtest::ScopedPlatform without(twtest::MakeProfile(dir / "none"));
    EXPECT_FALSE(CTarnwell::IsBitLockerActive()) << "no encryption namespace";
}
