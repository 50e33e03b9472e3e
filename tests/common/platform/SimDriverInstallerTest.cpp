/*
 * Checks the simulated driver installer against a machine described in a profile's machine.json.
 * UpdateDriverForPlugAndPlayDevices reads the date and version from an INF file's DriverVer line.
 * It writes them into each present device reporting the given ID among its hardware or compatible
 * IDs, then reports whether a reboot is needed. A second Platform on the same profile stands for
 * another program and must see the result after rescanning. Failed installs must leave
 * machine.json byte for byte unchanged.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "platform/Platform.h"
#include "platform/WinTypes.h"

using json = nlohmann::json;

TEST(SimDriverInstaller, AnInstallChangesEveryPresentDeviceReportingTheId) {
    twtest::TempDir dir;
    // Four devices. Device 0 lists the ID among its hardware IDs. Device 1 lists it only as a
    // lower-case compatible ID and has no driver key. Device 2 lists it but is not present. Device
    // 3 has an unrelated ID.
    json machine = {
        {"driverInstallNeedsReboot", true},
        {"devices",
         {{{"enumerator", "PCI"},
           {"hardwareIds", {"PCI\\VEN_8086&DEV_1502&SUBSYS_1", "PCI\\VEN_8086&DEV_1502"}},
           {"driver", "{c}\\0001"},
           {"driverDate", "6-21-2012"},
           {"matchingDeviceId", "pci\\cc_0200"}},
          {{"enumerator", "PCI"},
           {"hardwareIds", {"PCI\\VEN_1&DEV_2"}},
           {"compatibleIds", {"pci\\ven_8086&dev_1502"}},
           {"classGuid", "{g}"}},
          {{"enumerator", "PCI"}, {"hardwareIds", {"PCI\\VEN_8086&DEV_1502"}}, {"present", false}},
          {{"enumerator", "PCI"}, {"hardwareIds", {"PCI\\VEN_9"}}, {"driverDate", "1-1-2000"}}}}};
    std::string profile = twtest::MakeProfile(dir / "m", machine.dump());
    twtest::WriteFile(dir / "lan.inf", "[Version]\nDriverVer=03/14/2014,12.10.30.0\n");
    auto installer = tw::port::Platform::CreateForProfile(profile);
    auto reader = tw::port::Platform::CreateForProfile(profile);  // another program's view
    ASSERT_EQ(reader->deviceTree().DriverValue("{c}\\0001", "DriverDate"), "6-21-2012");

    bool reboot = false;
    EXPECT_EQ(installer->driverInstaller().UpdateDriverForPlugAndPlayDevices(
                  "PCI\\VEN_8086&DEV_1502", dir / "lan.inf", &reboot),
              0);
    // The reboot flag is true because the profile sets driverInstallNeedsReboot.
    EXPECT_TRUE(reboot);
    json after = json::parse(twtest::ReadFile(profile + "/machine.json"));
    const json& devices = after["devices"];
    // DriverVer=03/14/2014 is written as 3-14-2014, month-day-year without leading zeros, and the
    // matching ID is stored in lower case.
    EXPECT_EQ(devices[0]["driverDate"], "3-14-2014");
    EXPECT_EQ(devices[0]["driverVersion"], "12.10.30.0");
    EXPECT_EQ(devices[0]["matchingDeviceId"], "pci\\ven_8086&dev_1502");
    EXPECT_EQ(devices[1]["driverDate"], "3-14-2014") << "through its compatible ID";
    EXPECT_EQ(devices[1]["driver"], "{g}\\0001") << "a device without a driver gets a key";
    EXPECT_FALSE(devices[2].contains("driverDate")) << "not present";
    EXPECT_EQ(devices[3]["driverDate"], "1-1-2000");
    reader->deviceTree().PresentDevices("PCI");
    EXPECT_EQ(reader->deviceTree().DriverValue("{c}\\0001", "DriverDate"), "3-14-2014")
        << "the other program sees the change at its next scan";

    // A snapshot taken to show that the failing cases below write nothing.
    std::string before = twtest::ReadFile(profile + "/machine.json");
    struct Case {
        std::string id, inf;
        long error;
    } cases[] = {
        {"PCI\\VEN_DEAD", dir / "lan.inf", tw::port::DriverInstaller::kErrorNoSuchDevinst},
        {"PCI\\VEN_9", dir / "missing.inf", tw::win::kErrorFileNotFound},
        {"PCI\\VEN_9", dir / "nodate.inf", tw::port::DriverInstaller::kErrorSectionNotFound},
    };
    // Written after the case table but before the loop, so the third case finds a file without a
    // DriverVer line rather than no file at all.
    twtest::WriteFile(dir / "nodate.inf", "[Version]\nSignature=x\n");
    for (const Case& c : cases) {
        EXPECT_EQ(
            installer->driverInstaller().UpdateDriverForPlugAndPlayDevices(c.id, c.inf, &reboot),
            c.error)
            << c.id << " " << c.inf;
        // reboot was left true by the install above, so each failure must set it back to false.
        EXPECT_FALSE(reboot);
    }
    EXPECT_EQ(twtest::ReadFile(profile + "/machine.json"), before) << "failures change nothing";
}
