/*
 * Checks the INF helpers. ParseInfDriverVer reads DriverVer only from the [Version] section and
 * gives the date as month-day-year without leading zeros, plus the version. ParseInfHardwareIds
 * collects the hardware ids from the model sections that [Manufacturer] names.
 */
#include <gtest/gtest.h>

#include "platform/TextCodec.h"
#include "platform/sim/InfFile.h"

using tw::port::sim::InfDriverVer;
using tw::port::sim::ParseInfDriverVer;
using tw::port::sim::ParseInfHardwareIds;

TEST(InfFile, DriverVerOfTheVersionSection) {
    struct Case {
        std::string text;
        bool ok;
        const char* date;
        const char* version;
    } cases[] = {
        {"[Version]\r\nDriverVer=06/21/2012,12.1.0.0\r\n", true, "6-21-2012", "12.1.0.0"},
        {"; c\n[ version ]\n  driverver = 3/4/2014 , 1.2 ; comment\n", true, "3-4-2014", "1.2"},
        {"[Version]\nDriverVer=11/11/2013\n", true, "11-11-2013", ""},
        {"[Other]\nDriverVer=1/1/2013,1\n", false, "", ""},  // only the [Version] section
        {"[Version]\nDriverVer=13/01/2013,1\n", false, "", ""},
        {"[Version]\nDriverVer=2013-01-01,1\n", false, "", ""},
        {"[Version]\nDriverVer=1/32/2013,1\n", false, "", ""},
        {"[Version]\nDriverVer=1/1/99999,1\n", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        InfDriverVer v;
        EXPECT_EQ(ParseInfDriverVer(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v.date, c.date) << c.text;
            EXPECT_EQ(v.version, c.version) << c.text;
        }
    }
    // INF files are often UTF-16LE with a byte-order mark.
    std::vector<uint8_t> wide =
        tw::port::Utf8ToUtf16LeBytes("[Version]\r\nDriverVer=5/10/2012,6.0\r\n");
    // The same content as UTF-16LE bytes behind the byte-order mark must give the same date.
    std::string file = "\xFF\xFE" + std::string(wide.begin(), wide.end());
    InfDriverVer v;
    ASSERT_TRUE(ParseInfDriverVer(file, &v));
    EXPECT_EQ(v.date, "5-10-2012");
}

TEST(InfFile, HardwareIdsOfTheModelsSectionsTheManufacturerNames) {
    // [Models] and [Models.NTamd64] are named in [Manufacturer] and are read; [Unrelated] is not.
    // The id that appears in both model sections is listed once, in the order of its first
    // appearance.
    const std::string inf =
        "[Manufacturer]\n%Mfg% = Models, NTamd64, NTx86\n\n"
        "[Models]\n%A% = Inst, PCI\\VEN_1&DEV_2\n"
        "[Models.NTamd64]\n%A% = Inst, PCI\\VEN_1&DEV_2, PCI\\CC_0200\n%B%=Inst,USB\\VID_3\n"
        "[Unrelated]\nx = y, PCI\\VEN_9\n"
        "[Strings]\nMfg=\"M\"\n";
    EXPECT_EQ(ParseInfHardwareIds(inf),
              (std::vector<std::string>{"PCI\\VEN_1&DEV_2", "PCI\\CC_0200", "USB\\VID_3"}));
    // Without a [Manufacturer] section there are no ids.
    EXPECT_TRUE(ParseInfHardwareIds("[Version]\nDriverVer=1/1/2013\n").empty());
}
