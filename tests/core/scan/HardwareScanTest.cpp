/*
 * Tests CHardwareScan over a device list served by a scoped test platform built from the JSON
 * profile below. The constructor takes a board name and collects present devices on PCI, USB and
 * HID, in that bus order. GetFirstDevice and GetNextDevice move a cursor, and the current device
 * answers the ID, position, driver and name queries. PrepareIds is checked on its own for the
 * length at which an ID list is dropped.
 */
#include <gtest/gtest.h>

#include "ScopedPlatform.h"
#include "TestSupport.h"
#include "scan/HardwareScan.h"

namespace {

// Five devices in mixed order: one absent, one on another bus, and one with untrimmed lower-case
// IDs and driver values. One has indirect strings of the @file,%key%;text form.
const char* kDevices = R"({"devices": [
  {"enumerator": "HID", "hardwareIds": ["HID\\VID_1"]},
  {"enumerator": "PCI", "hardwareIds": ["PCI\\VEN_8086&DEV_1502&SUBSYS_1", " pci\\ven_8086&dev_1502 "],
   "compatibleIds": ["PCI\\VEN_8086&CC_020000", "PCI\\VEN_8086&CC_0200", "PCI\\CC_0200"],
   "driver": "{4d36e972}\\0001", "driverDate": "6-21-2012", "matchingDeviceId": "pci\\ven_8086&dev_1502",
   "classGuid": "{4d36e972}", "classDescription": "Network adapters", "description": "Gigabit Ethernet"},
  {"enumerator": "usb", "hardwareIds": ["USB\\VID_2"], "classDescription": "@usb.inf,%Desc%;USB",
   "description": "@oem7.inf,%card.desc%;Card Reader; SD"},
  {"enumerator": "PCI", "hardwareIds": ["PCI\\GONE"], "present": false},
  {"enumerator": "ISAPNP", "hardwareIds": ["ISAPNP\\X"]}
]})";

}  // namespace

TEST(HardwareScan, WalksTheUpdatedBusesInOrderWithPositions) {
    twtest::TempDir dir;
    twtest::ScopedPlatform platform(twtest::MakeProfile(dir / "m", kDevices));
    CHardwareScan scan("VB-4120");
    EXPECT_EQ(scan.DeviceCount(), 3u)
        << "PCI, USB, then HID; absent devices and other buses are left out";
    // The PCI device comes first although HID is listed first in the profile.
    ASSERT_EQ(scan.GetFirstDevice(), 1);
    // HardwareIds gives the IDs trimmed and upper-cased. Positions count from 0, so the second ID
    // is 1, and compatible positions add 2000, so the third compatible ID is 2002; an unknown ID
    // gives -1.
    EXPECT_EQ(scan.HardwareIds(), (std::vector<std::string>{"PCI\\VEN_8086&DEV_1502&SUBSYS_1",
                                                            "PCI\\VEN_8086&DEV_1502"}));
    EXPECT_EQ(scan.GetHardwareIDPos("PCI\\VEN_8086&DEV_1502"), 1);
    EXPECT_EQ(scan.IsHardwareID("pci\\ven_8086&dev_1502&subsys_1"), 1);
    EXPECT_EQ(scan.GetCompatibleIDPos("PCI\\CC_0200"), 2002);
    EXPECT_EQ(scan.GetCompatibleIDPos("PCI\\NOPE"), -1);
    EXPECT_EQ(scan.GetDriverDate(), "6-21-2012");
    EXPECT_EQ(scan.GetMatchingDeviceId(), "pci\\ven_8086&dev_1502");
    EXPECT_EQ(scan.GetClassDescription(), "Network adapters");
    EXPECT_EQ(scan.GetDescription(), "Gigabit Ethernet");
    std::string raw;
    // The raw walk returns 1 for each ID, then 0 once the list is exhausted.
    ASSERT_EQ(scan.GetFirstHardwareId(raw), 1);
    ASSERT_EQ(scan.GetNextHardwareId(raw), 1);
    EXPECT_EQ(raw, " pci\\ven_8086&dev_1502 ") << "the raw walk gives the IDs as reported";
    EXPECT_EQ(scan.GetNextHardwareId(raw), 0);

    // The USB device has no driver key, so every driver value is empty. Its description keeps
    // everything after the first semicolon, inner semicolons included.
    ASSERT_EQ(scan.GetNextDevice(), 1);
    EXPECT_EQ(scan.GetDriver(), "");
    EXPECT_EQ(scan.GetDriverDate(), "") << "no driver, no driver values";
    EXPECT_EQ(scan.GetMatchingDeviceId(), "");
    EXPECT_EQ(scan.GetClassDescription(), "") << "an indirect string needs the 64-bit helper";
    EXPECT_EQ(scan.GetDescription(), "Card Reader; SD") << "an indirect name's plain form";
    // The HID device comes last.
    ASSERT_EQ(scan.GetNextDevice(), 1);
    EXPECT_EQ(scan.GetDescription(), "") << "a device without a name";
    EXPECT_EQ(scan.HardwareIds(), std::vector<std::string>{"HID\\VID_1"});
    EXPECT_EQ(scan.GetNextDevice(), 0);
}

TEST(HardwareScan, ListedBoardsLeaveHidDevicesOut) {
    twtest::TempDir dir;
    twtest::ScopedPlatform platform(twtest::MakeProfile(dir / "m", kDevices));
    // The board name given to the constructor decides whether HID devices are scanned, and a
    // lower-case spelling of the listed name does not match.
    EXPECT_EQ(CHardwareScan("VB-N1410").DeviceCount(), 2u);
    EXPECT_EQ(CHardwareScan("vb-n1410").DeviceCount(), 3u) << "the board list compares exactly";
}

TEST(HardwareScan, AnIdPropertyLongerThanTheBufferIsLost) {
    std::vector<std::string> fits(20, std::string(98, 'A'));     // 20 * 99 + 1 = 1981 bytes
    std::vector<std::string> tooLong(20, std::string(99, 'A'));  // 20 * 100 + 1 = 2001 bytes
    std::vector<std::string> over(20, std::string(100, 'A'));
    // Lists of 98- and 99-character IDs are kept whole, while 100-character IDs give an empty
    // list. The expectations place the limit between those totals.
    EXPECT_EQ(CHardwareScan::PrepareIds(fits).size(), 20u);
    EXPECT_EQ(CHardwareScan::PrepareIds(tooLong).size(), 20u);
    EXPECT_EQ(CHardwareScan::PrepareIds(over).size(), 0u);
}
