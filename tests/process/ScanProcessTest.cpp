/*
 * Runs the command-line program against the demo machine that DemoFixture sets up, and checks what
 * its /LIST and /DRV runs print, log and return. Each test first changes one input: registry
 * settings, package descriptions, the main catalog, a package archive or a trace setting. It then
 * compares the fixture's Listed result with kDemoOffer or a shortened copy, and searches the
 * console output, the log or the trace for the expected messages. Within a test the steps depend
 * on order, because later runs read files that earlier steps changed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "DemoFixture.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The chipset package fits two devices and is offered once for each.
const std::vector<std::string> kDemoOffer = {"1001030", "1001030", "1001050", "1001010", "1001040"};

}  // namespace

// The header's count of 5 counts entries, not distinct packages, so the doubled 1001030 counts
// twice. The dash rule under the header is exactly 60 characters long.
TEST_F(DemoFixture, TheDemoMachineListsItsNewerDriversInSequenceOrder) {
    twtest::ProcessResult r = Twcmd({"/LIST"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Listed(r.out), kDemoOffer) << r.out;
    EXPECT_NE(r.out.find("5 Driver(s) found:\nPackage ID  Description\n" + std::string(60, '-') +
                         "\n   1001030  PCI Express Root Port\n   1001030  SMBus Controller\n"),
              std::string::npos)
        << r.out;
    // The console shows the readable system name, while the log keeps the raw identification taken
    // from the WMI1 string and the unique system ID.
    EXPECT_NE(r.out.find("System:       Veyra - Vantor D4120\n"), std::string::npos);
    std::string log = Log();
    EXPECT_NE(log.find("Identified system: VB-4120 (WMI string: WMI1)"), std::string::npos);
    EXPECT_NE(log.find("Unique system ID: VNT-D4120"), std::string::npos);
    EXPECT_NE(log.find("returned with error code 0: Success."), std::string::npos);
}

// Neither 1001020 nor 1001060 is in kDemoOffer, so finding them in the list proves that
// ForceInstall=1 also admits packages that are the same as the installed ones.
TEST_F(DemoFixture, ForceInstallOffersDriversThatAreNotOlder) {
    Registry(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell]\r\n\"ForceInstall\"=dword:00000001\r\n");
    std::vector<std::string> listed = Listed(Twcmd({"/LIST"}).out);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "1001020"), listed.end())
        << "the current audio driver";
    EXPECT_NE(std::find(listed.begin(), listed.end(), "1001060"), listed.end())
        << "the current management driver";
}

// The history entry records that this hardware ID's installed driver was already replaced once,
// and blocking by history is on. So the one package for that device is dropped: 1001010 is the
// only ID missing from kDemoOffer.
TEST_F(DemoFixture, TheHistoryWithholdsAnUpdateThatDidNotTake) {
    Registry(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell]\r\n\"EnableHistory\"=dword:00000001\r\n"
        "\"BlockDriverInstallByHistory\"=dword:00000001\r\n\"DisplayPopupIfBlocked\"=dword:"
        "00000001\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell\\DriverHistory\\PCI/"
        "VEN_8086&DEV_1502&SUBSYS_11AD1734]\r\n"
        "\"InstalledDriverDate\"=\"6-21-2012\"\r\n\"NewDriverDate\"=\"3-14-"
        "2014\"\r\n\"UpdateCheckCounter\"=dword:00000001\r\n");
    twtest::ProcessResult r = Twcmd({"/LIST"});
    EXPECT_EQ(Listed(r.out),
              (std::vector<std::string>{"1001030", "1001030", "1001050", "1001040"}));
    // A console run asks nobody: the warning goes to the XML log.
    std::string events = twtest::ReadFile(machine + "/events.log");
    EXPECT_EQ(events.find("\tMessageBox\t"), std::string::npos) << events;
    // The XML log escapes each & as &amp;, and the hardware ID uses a backslash where the registry
    // key path has a slash.
    EXPECT_NE(
        Log().find("Installation of hardware ID "
                   "'PCI\\VEN_8086&amp;DEV_1502&amp;SUBSYS_11AD1734' will be blocked.\nInstalled "
                   "driver date '6-21-2012' was already "
                   "updated by date '3-14-2014'"),
        std::string::npos)
        << Log();
    // The block is also recorded in the registry file as BlockedAtLastRuntime=1.
    EXPECT_NE(
        twtest::ReadFile(machine + "/registry.reg").find("\"BlockedAtLastRuntime\"=dword:00000001"),
        std::string::npos)
        << "later updates without history leave the mark alone";
}

// Three descriptions are broken in different ways, yet the exit code stays 0. Only those three
// packages drop out, and each gets its own "Could not open" line with the full path.
TEST_F(DemoFixture, BrokenDescriptionsCostOnlyTheirPackage) {
    const std::string xml = repository + "/html/xml/";
    twtest::WriteFile(xml + "1001010.xml",
                      "<?xml version=\"1.0\"?><DRIVER><PACKAGENAME>x");  // truncated
    twtest::WriteFile(xml + "1001040.xml",
                      std::string("\x00\x01\x02\xff\xfe binary", 12));     // binary
    twtest::WriteFile(xml + "1001050.xml", "<DRIVER><INFDATA></DRIVER>");  // not well-formed
    twtest::ProcessResult r = Twcmd({"/LIST"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Listed(r.out), (std::vector<std::string>{"1001030", "1001030"}));
    std::string log = Log();
    for (const char* id : {"1001010", "1001040", "1001050"}) {
        EXPECT_NE(log.find("Could not open package xml description '" + xml + id + ".xml'."),
                  std::string::npos)
            << id;
    }
    // A description file that is missing gets a different message, "Could not find", which names
    // only the file and not the full path.
    fs::remove(xml + "1001030.xml");
    Twcmd({"/LIST"});
    EXPECT_NE(Log().find("Could not find package xml description '1001030.xml'."),
              std::string::npos);
}

// A catalog that is not well-formed gives 141, and so does no catalog at all. A well-formed
// catalog without the identified model gives 142.
TEST_F(DemoFixture, TheCatalogAndTheModelDecideTheExitCode) {
    twtest::WriteFile(repository + "/html/xml/twmain.xml", "<TARNWELL><SYSTEMS><SYSTEM>");
    twtest::ProcessResult broken = Twcmd({"/LIST"});
    EXPECT_EQ(broken.exitCode, 141);
    EXPECT_NE(Log().find("Error opening " + repository + "/html/xml/twmain.xml"),
              std::string::npos);

    // The only entry names VB-9999, while the machine identifies as VB-4120, so the model lookup
    // fails.
    twtest::WriteFile(
        repository + "/html/xml/twmain.xml",
        "<TARNWELL><SYSTEMS><SYSTEM><WMI1>VB-9999</WMI1></SYSTEM></SYSTEMS></TARNWELL>");
    twtest::ProcessResult unknown = Twcmd({"/LIST"});
    EXPECT_EQ(unknown.exitCode, 142);
    EXPECT_NE(unknown.out.find("  142   System not found in main catalog."), std::string::npos);
    EXPECT_NE(Log().find("Identified system (VB-4120) could not be found in twmain.xml."),
              std::string::npos);

    fs::remove(repository + "/html/xml/twmain.xml");
    EXPECT_EQ(Twcmd({"/LIST"}).exitCode, 141) << "no catalog at all";
}

// Without its archive, the LAN package 1001010 is left out and every other package is still
// offered in the same order.
TEST_F(DemoFixture, AMissingPackageFileIsNotOffered) {
    fs::remove(repository + "/driver/LAN_I217_1001010.zip");
    twtest::ProcessResult r = Twcmd({"/LIST"});
    EXPECT_EQ(Listed(r.out),
              (std::vector<std::string>{"1001030", "1001030", "1001050", "1001040"}));
    EXPECT_NE(Log().find("Driver package 'LAN_I217_1001010.zip' not found"), std::string::npos);
}

TEST_F(DemoFixture, FailedOpensShareOneRetryBudget) {
    // Five descriptions that cannot be opened: the first is tried four times, each later one once.
    const std::string xml = repository + "/html/xml/";
    for (const char* id : {"1001030", "1001010", "1001020", "1001040", "1001050"})
        twtest::WriteFile(xml + id + ".xml", "<");
    // Turns on the core library's trace at level 2 and writes it into the test folder, so the
    // per-file "Loading failed" lines can be counted below.
    Registry(
        "[HKEY_LOCAL_MACHINE\\Software\\Veyra\\Common\\Tracing\\libTarnwellCore.so\\4.15]\r\n"
        "\"Trace\"=dword:00000001\r\n\"TraceLevel\"=dword:00000002\r\n\"TraceFile\"=\"" +
        dir / "core.trace.txt" + "\"\r\n");
    Twcmd({"/LIST"});
    std::string trace = twtest::ReadTraceFile(dir / "core.trace.txt");
    // Counts the tab-separated failure lines for one description. Each search restarts one
    // character past the last hit.
    auto count = [&](const std::string& id) {
        size_t n = 0;
        std::string what = "Loading failed\t" + xml + id + ".xml:";
        for (size_t p = trace.find(what); p != std::string::npos; p = trace.find(what, p + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("1001030"), 4u) << trace;
    for (const char* id : {"1001010", "1001020", "1001040", "1001050"})
        EXPECT_EQ(count(id), 1u) << id;
}

// An archive that is not a zip makes the driver installation fail with exit code 40. The output
// must still contain the rescan line and the table entry for code 40.
TEST_F(DemoFixture, AFailedDriverInstallationIsReportedAfterTheRescan) {
    twtest::WriteFile(repository + "/driver/LAN_I217_1001010.zip", "not an archive");
    twtest::ProcessResult r = Twcmd({"/DRV"});
    EXPECT_EQ(r.exitCode, 40) << r.out;
    EXPECT_NE(r.out.find("Installing driver"), std::string::npos);
    EXPECT_NE(r.out.find("Failed."), std::string::npos);
    EXPECT_NE(r.out.find("Checking for additional devices..."), std::string::npos);
    EXPECT_NE(r.out.find("   40   Install error, see output for details."), std::string::npos);
}
