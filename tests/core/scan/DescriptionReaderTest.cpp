/*
 * Tests the tw::scan readers that turn a driver, application or hotfix description document into a
 * DriverDescription, a CApplication or a package id. They filter by a ReadContext holding the OS
 * name, the board field and value, and an optional check for present devices. Parse loads text
 * with pugixml. Inf builds one INFDATA block from an installation file, an OS list, optional extra
 * elements and a manufacturer block.
 */
#include <gtest/gtest.h>

#include "scan/DescriptionReader.h"

using namespace tw::scan;

namespace {

// A parse failure is recorded as a test failure, and the empty document is still returned so the
// caller goes on.
pugi::xml_document Parse(const std::string& text) {
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str())) << text;
    return document;
}

// Passing an empty manufacturer leaves the INFDATA without a MANUFACTURER element, which the sixth
// driver case below expects to fail the whole read.
std::string Inf(const std::string& file, const std::string& oses, const std::string& extra = "",
                const std::string& manufacturer =
                    "<MANUFACTURER><NAME>Veyra</NAME><DEVICE><PCIID>PCI\\VEN_1&amp;DEV_2</PCIID>"
                    "<DESCRIPTION>Dev</DESCRIPTION></DEVICE></MANUFACTURER>") {
    return "<INFDATA><DATE>3-14-2014</DATE><VERSION>1.0</VERSION><INSTALLATIONFILE>" + file +
           "</INSTALLATIONFILE>" + extra + manufacturer + "<OPERATINGSYSTEMS>" + oses +
           "</OPERATINGSYSTEMS></INFDATA>";
}

// Windows 10 x64 with board VB-4120 in field WMI1 and no device-presence check; the tests copy it
// where they need a variation.
const ReadContext kWin10{"Win10x64", "WMI1", "VB-4120", nullptr};

}  // namespace

TEST(DriverDescriptions, SequenceFromTheMatchingSystemAndInfDataFilters) {
    struct Case {
        std::string infs;
        bool ok;
        size_t kept;
        const char* sequence;
    } cases[] = {
        {Inf("a.inf", "<OS S=\"20\">Win10x64</OS>"), true, 1, "20"},
        {Inf("a.inf", "<OS S=\"20\">WIN10X64</OS>"), true, 1, "20"},
        {Inf("a.inf", "<OS>Win10x64</OS>"), true, 1, ""},
        {Inf("a.inf", "<OS S=\"20\">Win7x64</OS>"), true, 0, ""},
        {"<INFDATA><DATE>1-1-2014</DATE><INSTALLATIONFILE>b.inf</INSTALLATIONFILE></INFDATA>" +
             Inf("a.inf", "<OS S=\"5\">Win10x64</OS>"),
         true, 1, "5"},
        {Inf("a.inf", "<OS S=\"1\">Win10x64</OS>", "", "") +
             Inf("b.inf", "<OS S=\"2\">Win10x64</OS>"),
         false, 0, ""},
        {Inf("sub\\dir\\a.inf", "<OS S=\"7\">Win10x64</OS>"), true, 1, "7"},
        {Inf("it's.inf", "<OS S=\"7\">Win10x64</OS>"), false, 0, ""},
    };
    for (const Case& c : cases) {
        pugi::xml_document doc = Parse(
            "<DRIVER><PACKAGENAME>p.zip</PACKAGENAME><PACKAGEID>100</PACKAGEID><SETUPFILE/>"
            "<SETUPPARAMETER/><REBOOT>1</REBOOT><CRC>abc</CRC>" +
            c.infs + "</DRIVER>");
        DriverDescription d;
        // The three strings after the context are the parent package, type and method handed to
        // the description. Failing cases skip the field checks, since the output need not be
        // filled.
        EXPECT_EQ(ReadDriverDescription(doc, kWin10, "", "", "dynamic", &d), c.ok) << c.infs;
        if (!c.ok)
            continue;
        EXPECT_EQ(d.infData.size(), c.kept) << c.infs;
        EXPECT_EQ(d.sequence, c.sequence) << c.infs;
        EXPECT_EQ(d.packageId, "100");
        EXPECT_EQ(d.crc, "abc");
    }
}

// Both INFDATA blocks name x\a.inf and are pooled. The second keeps the first file's manufacturer,
// and its devices are the first block's PCI device followed by its own two. Both are kept because
// the pooled OS list names Win10x64.
TEST(DriverDescriptions, InfDataOfOneFileShareTheManufacturerAndPoolDevices) {
    pugi::xml_document doc =
        Parse("<DRIVER><PACKAGENAME>p.zip</PACKAGENAME><PACKAGEID>100</PACKAGEID>" +
              Inf("x\\a.inf", "<OS S=\"1\">Win7x64</OS>") +
              Inf("x\\a.inf", "<OS S=\"3\">Win10x64</OS>", "",
                  "<MANUFACTURER><NAME>Second</NAME><DEVICE><PCIID>USB\\VID_1</"
                  "PCIID><DESCRIPTION>U</DESCRIPTION></DEVICE>"
                  "<DEVICE><DESCRIPTION>no id</DESCRIPTION></DEVICE></MANUFACTURER>") +
              "</DRIVER>");
    DriverDescription d;
    ASSERT_TRUE(ReadDriverDescription(doc, kWin10, "200", "pre", "static", &d));
    ASSERT_EQ(d.infData.size(), 2u) << "both name a system of the pooled list";
    EXPECT_EQ(d.infData[1].manufacturer, "Veyra") << "the first manufacturer of the file";
    ASSERT_EQ(d.infData[1].devices.size(), 3u);
    // The bus prefix is the part of the hardware id before the backslash, here "PCI" from
    // PCI\VEN_1&DEV_2.
    EXPECT_EQ(d.infData[1].devices[0].busPrefix, "PCI");
    EXPECT_EQ(d.infData[1].devices[1].hardwareId, "USB\\VID_1");
    EXPECT_EQ(d.infData[1].devices[2].description, "") << "a device without PCIID has neither";
    // The Win7x64 entry (S=1) does not name this system, so the Win10x64 entry's 3 is used.
    EXPECT_EQ(d.sequence, "3") << "the first OS of the pooled list that names this system";
    EXPECT_EQ(d.parentPackage, "200");
    EXPECT_EQ(d.type, "pre");
    EXPECT_EQ(d.name, "p.zip");
    // SETUPFILE is absent, so setupFile and every header field after it stay empty, while
    // PACKAGENAME and PACKAGEID before it are read.
    EXPECT_EQ(d.setupFile, "") << "the header stops at the first missing element";
}

// The SHA256 is found before PACKAGENAME in a driver and after PACKAGEID in an application, and
// its surrounding spaces are trimmed.
TEST(Descriptions, ASha256IsReadWhereverItStands) {
    pugi::xml_document driver = Parse(
        "<DRIVER><SHA256> AB12 </SHA256><PACKAGENAME>p.zip</PACKAGENAME><PACKAGEID>100"
        "</PACKAGEID>" +
        Inf("a.inf", "<OS S=\"1\">Win10x64</OS>") + "</DRIVER>");
    DriverDescription d;
    ASSERT_TRUE(ReadDriverDescription(driver, kWin10, "", "", "", &d));
    EXPECT_EQ(d.sha256, "AB12");
    pugi::xml_document application = Parse(
        "<APPLICATION><PACKAGENAME>app.zip</PACKAGENAME><PACKAGEID>300</PACKAGEID>"
        "<SHA256>cd34</SHA256><OPERATINGSYSTEMS><OS S=\"5\">Win10x64</OS>"
        "</OPERATINGSYSTEMS></APPLICATION>");
    CApplication app;
    ASSERT_TRUE(ReadApplicationDescription(application, kWin10, "", "", "", &app));
    EXPECT_EQ(app.m_sSha256, "cd34") << "also when the header before it is incomplete";
}

TEST(ApplicationDescriptions, SystemRegistryChecksAndDeviceDependencies) {
    const std::string header =
        "<PACKAGENAME>app.zip</PACKAGENAME><PACKAGEID>300</PACKAGEID><DESCRIPTION>Tool</"
        "DESCRIPTION>"
        "<SETUPFILE>setup.exe</SETUPFILE><SETUPPARAMETER>/s</SETUPPARAMETER><REBOOT>0</REBOOT>"
        "<RELEASEDATE>1-2-2015</RELEASEDATE><VERSION>2.0</VERSION><MANUFACTURER>Veyra</"
        "MANUFACTURER><CRC/>"
        "<APPLANG>English</APPLANG>";
    // The second REGKEY has no KEYVALUE, so it is not added as a check.
    const std::string keys =
        "<DETECTINSTALL><REGKEYS><REGKEY><TYPE>REG_SZ</TYPE><KEY>SOFTWARE\\Tool</"
        "KEY><KEYNAME>Version</KEYNAME>"
        "<KEYVALUE>2.0</KEYVALUE></REGKEY><REGKEY><TYPE>REG_SZ</TYPE><KEY>X</KEY><KEYNAME>Y</"
        "KEYNAME></REGKEY>"
        "</REGKEYS></DETECTINSTALL>";
    // Two dependency systems: VB-9 with o.inf, and VB-4120, the board in kWin10, with d.inf and
    // sequence 77.
    const std::string dependencies =
        "<DEPENDENCIES><SYSTEM><WMI1>VB-9</WMI1>" + Inf("o.inf", "<OS S=\"1\">Win10x64</OS>") +
        "</SYSTEM><SYSTEM><WMI1>VB-4120</WMI1>" + Inf("d.inf", "<OS S=\"77\">Win10x64</OS>") +
        "</SYSTEM></DEPENDENCIES>";
    pugi::xml_document listed =
        Parse("<APPLICATION>" + header +
              "<OPERATINGSYSTEMS><OS S=\"5\">win10X64</OS></OPERATINGSYSTEMS>" + keys +
              dependencies + "</APPLICATION>");
    CApplication app;
    ASSERT_TRUE(ReadApplicationDescription(listed, kWin10, "", "", "", &app));
    EXPECT_EQ(app.m_sPackageID, "300");
    EXPECT_EQ(app.m_sLanguage, "English");
    ASSERT_EQ(app.m_registryChecks.size(), 1u) << "a check without KEYVALUE is ignored";
    EXPECT_EQ(app.m_registryChecks[0].key, "SOFTWARE\\Tool");
    ASSERT_EQ(app.m_deviceDependencies.size(), 1u) << "only the identified board's devices";
    EXPECT_EQ(app.m_deviceDependencies[0].installationFile, "d.inf");
    // The sequence is the matched dependency's 77, not the application's own 5.
    EXPECT_EQ(app.m_sSequence, "77");

    CApplication unfiltered;
    // An empty board field and value count as an unidentified model, so the dependencies of both
    // systems are taken.
    ASSERT_TRUE(ReadApplicationDescription(listed, ReadContext{"Win10x64", "", "", nullptr}, "", "",
                                           "", &unfiltered));
    EXPECT_EQ(unfiltered.m_deviceDependencies.size(), 2u)
        << "an unidentified model takes every system";

    pugi::xml_document other =
        Parse("<APPLICATION>" + header +
              "<OPERATINGSYSTEMS><OS S=\"5\">Win7x64</OS></OPERATINGSYSTEMS></APPLICATION>");
    EXPECT_FALSE(ReadApplicationDescription(other, kWin10, "", "", "", &app))
        << "not offered on this system";
    pugi::xml_document noSequence =
        Parse("<APPLICATION>" + header +
              "<OPERATINGSYSTEMS><OS>Win10x64</OS></OPERATINGSYSTEMS></APPLICATION>");
    // An OS entry without S makes an application unreadable, while a driver INF in that state is
    // still kept.
    EXPECT_FALSE(ReadApplicationDescription(noSequence, kWin10, "", "", "", &app));
}

TEST(Descriptions, KindsAndHotfixIds) {
    struct Case {
        const char* text;
        DescriptionKind kind;
    } cases[] = {
        {"<DRIVER/>", DescriptionKind::Driver},
        {"<X><APPLICATION/><DRIVER/></X>", DescriptionKind::Driver},
        {"<HOTFIX><PACKAGEID>KB1</PACKAGEID></HOTFIX>", DescriptionKind::Hotfix},
        {"<APPLICATION/>", DescriptionKind::Application},
        {"<OTHER/>", DescriptionKind::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KindOf(Parse(c.text)), c.kind) << c.text;
    std::string id;
    // The hotfix id is found below any root and trimmed; a HOTFIX without PACKAGEID gives false.
    EXPECT_TRUE(
        ReadHotfixPackageId(Parse("<R><HOTFIX><PACKAGEID> KB2 </PACKAGEID></HOTFIX></R>"), &id));
    EXPECT_EQ(id, "KB2");
    EXPECT_FALSE(ReadHotfixPackageId(Parse("<HOTFIX/>"), &id));
}

TEST(DriverDescriptions, OnlyEntriesAPresentDeviceReportsAreKeptWhenAsked) {
    pugi::xml_document doc = Parse(
        "<DRIVER><PACKAGENAME>p.zip</PACKAGENAME><PACKAGEID>100</"
        "PACKAGEID><INFDATA><DATE>1-1-2014</DATE>"
        "<VERSION>1</VERSION><INSTALLATIONFILE>a.inf</INSTALLATIONFILE><MANUFACTURER><NAME>V</NAME>"
        "<DEVICE><PCIID>PCI\\FIRST</PCIID><DESCRIPTION>first</DESCRIPTION></DEVICE>"
        "<DEVICE><PCIID>PCI\\ABSENT</PCIID><DESCRIPTION>absent</DESCRIPTION></DEVICE>"
        "<DEVICE><PCIID>pci\\present</PCIID><DESCRIPTION>present</DESCRIPTION></DEVICE>"
        "</MANUFACTURER><OPERATINGSYSTEMS><OS "
        "S=\"1\">Win10x64</OS></OPERATINGSYSTEMS></INFDATA></DRIVER>");
    ReadContext context = kWin10;
    // The id reaches the check exactly as written in the XML, so the lowercase pci\present
    // matches, while PCI\ABSENT is dropped.
    context.isPresentId = [](std::string_view id) { return id == "pci\\present"; };
    DriverDescription d;
    ASSERT_TRUE(ReadDriverDescription(doc, context, "", "", "", &d));
    ASSERT_EQ(d.infData.size(), 1u);
    ASSERT_EQ(d.infData[0].devices.size(), 2u);
    // The first device is kept even though the check rejects it.
    EXPECT_EQ(d.infData[0].devices[0].description, "first")
        << "the first entry stays: a static package shows it";
    EXPECT_EQ(d.infData[0].devices[1].description, "present");
}

TEST(DriverDescriptions, ManyEntriesAreReadOnceEachAndTooManyAreRefused) {
    auto description = [](size_t entries) {
        std::string text = "<DRIVER><PACKAGENAME>p.zip</PACKAGENAME><PACKAGEID>100</PACKAGEID>";
        for (size_t i = 0; i < entries; ++i)
            text += Inf("f" + std::to_string(i) + ".inf", "<OS S=\"1\">Win10x64</OS>");
        return text + "</DRIVER>";
    };
    DriverDescription d;
    // 4000 entries are all read, in order, while 4097 are refused, so the limit lies between the
    // two.
    pugi::xml_document many = Parse(description(4000));
    ASSERT_TRUE(ReadDriverDescription(many, kWin10, "", "", "dynamic", &d));
    EXPECT_EQ(d.infData.size(), 4000u);
    EXPECT_EQ(d.infData[3999].installationFile, "f3999.inf");
    pugi::xml_document tooMany = Parse(description(4097));
    EXPECT_FALSE(ReadDriverDescription(tooMany, kWin10, "", "", "dynamic", &d))
        << "more entries than any real description";
}
