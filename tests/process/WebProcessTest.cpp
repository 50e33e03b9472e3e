/*
 * Runs twcmd in web mode against twservice, which the demo fixture starts with Serve over its demo
 * repository. The tests check the exit codes the service can cause, and the downloads, checks and
 * installs the machine profile records. They also check the reports the service stores, the
 * catalog cache, and the BIOS offer in the scan result. Each Serve call restarts the service with
 * its options, so a test can change the repository or the answer between runs.
 */
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include <nlohmann/json.hpp>

#include "DemoFixture.h"
#include "ServiceProcess.h"
#include "SessionReports.h"
#include "TestSupport.h"

namespace {

// The demo machine in web mode against twservice serving the demo repository.
using WebFixture = DemoFixture;
using twtest::Reports;

}  // namespace

// Every case restarts the service; only the untrusted one fails to connect, and it ends with 110
// like an invalid parameter.
TEST_F(WebFixture, TheServiceDecidesTheExitCode) {
    struct Case {
        std::vector<std::string> options;
        bool trusted;
        int exitCode;
        const char* output;
    } cases[] = {
        {{}, true, 0, "5 Driver(s) found:"},
        {{"--disabled"}, true, 120, "  120"},
        {{"--download-denied"}, true, 170, "  170"},
        {{"--version-blocked"}, true, 150, "  150"},
        {{"--exception", "SystemOperatingSystemNotFound"}, true, 131, "  131"},
        {{"--exception", "InvalidParameter"}, true, 110, "Invalid parameter"},
        {{}, false, 110, "Could not connect to web service"},
    };
    for (const Case& c : cases) {
        Serve(c.options, c.trusted);
        twtest::ProcessResult r = Twcmd({"/WEB", "/LIST"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_NE(r.out.find(c.output), std::string::npos) << c.output << "\n" << r.out;
        if (c.exitCode == 110) {
            // For 110 the reason and the result code must each start a line of their own.
            EXPECT_NE(r.out.find("\n  110   No connection to web service."), std::string::npos)
                << "the reason and the result each on a line of their own\n"
                << r.out;
        }
    }
}

TEST_F(WebFixture, UnknownSystemsAndMachinesWithoutAConnection) {
    Serve();
    // A catalog that lists only an unknown system makes the scan end with 130.
    twtest::WriteFile(repository + "/html/xml/twmain.xml",
                      "<TARNWELL><SYSTEMS><SYSTEM><WMI1>VB-9999</WMI1></SYSTEM></SYSTEMS>"
                      "</TARNWELL>");
    Serve();  // the catalog is zipped at start
    EXPECT_EQ(Twcmd({"/WEB", "/LIST"}).exitCode, 130);

    nlohmann::json doc = nlohmann::json::parse(twtest::ReadFile(machine + "/machine.json"));
    // Without an internet connection the run ends with 100, before any service call.
    doc["internetConnected"] = false;
    twtest::WriteFile(machine + "/machine.json", doc.dump());
    EXPECT_EQ(Twcmd({"/WEB", "/LIST"}).exitCode, 100);
}

TEST_F(WebFixture, DriversAreDownloadedCheckedAndInstalledAndTheCatalogIsCached) {
    // The service keeps its reports in this database, which Reports reads after the run.
    Serve({"--database", dir / "reports.db"});
    twtest::ProcessResult r = Twcmd({"/WEB", "/DRV"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Download finished."), std::string::npos) << r.out;
    // All five drivers found are installed, one DriverInstall event each.
    EXPECT_EQ(twtest::Count(twtest::ReadFile(machine + "/events.log"), "\tDriverInstall\t"), 5u);
    std::string registry = twtest::ReadFile(machine + "/registry.reg");
    size_t at = registry.find("\"XmlCatalogHash\"=\"");
    ASSERT_NE(at, std::string::npos) << registry;
    // 18 is the length of "XmlCatalogHash"=" , and the hash that follows is 32 characters long; it
    // names the cached catalog zip.
    std::string hash = registry.substr(at + 18, 32);
    EXPECT_TRUE(twtest::Exists(
        machine + "/drives/C/ProgramData/Veyra/Tarnwell/download/xml/cache/" + hash + ".zip"));

    std::vector<std::string> reports = Reports(dir / "reports.db");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0], "TWWS1    p2=CMD p5=VB-4120");
    const std::string lanSize =
        std::to_string(std::filesystem::file_size(repository + "/driver/LAN_I217_1001010.zip"));
    for (std::string status :
         {"TWWS2 1001010 ds " + lanSize + " ", std::string("TWWS2 1001010 df 0 "),
          std::string("TWWS2 1001010 if 0 ")}) {
        EXPECT_NE(std::find(reports.begin(), reports.end(), status), reports.end())
            << status << "\n"
            << testing::PrintToString(reports);
    }

    const std::string cached =
        machine + "/drives/C/ProgramData/Veyra/Tarnwell/download/xml/cache/" + hash + ".zip";
    const auto before = std::filesystem::last_write_time(cached);
    twtest::ProcessResult again = Twcmd({"/WEB", "/LIST"});
    // The second scan finds no drivers, since all were installed by the first run.
    EXPECT_NE(again.out.find("0 Driver(s) found."), std::string::npos) << again.out;
    // The second run sent the hash of its cache; the service answered without a catalog, so
    // the cached copy was neither written again nor replaced.
    EXPECT_EQ(std::filesystem::last_write_time(cached), before);
    EXPECT_NE(twtest::ReadFile(machine + "/registry.reg").find(hash), std::string::npos);
}

TEST_F(WebFixture, APackageThatFailsTheTransferCheckIsNeverInstalled) {
    // Over plain HTTP a package needs a matching check value; the LAN package's is wrong.
    const std::string xml = repository + "/html/xml/1001010.xml";
    std::string text = twtest::ReadFile(xml);
    // 11 is the length of "<CRC></CRC>", which is replaced by 32 zero digits.
    text.replace(text.find("<CRC></CRC>"), 11, "<CRC>00000000000000000000000000000000</CRC>");
    twtest::WriteFile(xml, text);
    // HTTPS is switched off, so downloads go over plain HTTP and must pass the check; the wrong
    // value ends the run with 40.
    Serve({"--http-port", "0", "--plain-downloads"});
    twtest::ProcessResult r = Twcmd({"/WEB", "/DRV"});
    EXPECT_EQ(r.exitCode, 40) << r.out;
    EXPECT_EQ(twtest::ReadFile(machine + "/events.log").find("PCI\\VEN_8086&DEV_1502&SUBSYS"),
              std::string::npos)
        << "the LAN driver was not installed";
}

TEST_F(WebFixture, PackagesByIdAndACancelDuringTheDownload) {
    Serve();
    // An id the service does not know ends with 50.
    twtest::ProcessResult unknown = Twcmd({"/WEB", "/PACK:9999999"});
    EXPECT_EQ(unknown.exitCode, 50) << unknown.out;
    twtest::ProcessResult one = Twcmd({"/WEB", "/PACK:1001040"});
    EXPECT_EQ(one.exitCode, 0) << one.out;
    EXPECT_EQ(twtest::Count(twtest::ReadFile(machine + "/events.log"), "\tDriverInstall\t"), 1u)
        << twtest::ReadFile(machine + "/events.log");

    // A large package on a slow server: Ctrl-C while it downloads ends the run with 200.
    MakeLanPackageLarge(4 << 20);
    Serve({"--slow", "100"});
    std::string out;
    // TwcmdUntil returns the still running process once its output shows the download started.
    auto started = TwcmdUntil({"/WEB", "/PACK:1001010"}, "Downloading file", &out);
    ASSERT_TRUE(started) << out;
    twtest::ChildProcess& run = *started;
    usleep(300000);
    run.Kill(SIGINT);
    // SIGINT during the download ends the run with 200, and the install count stays at the 1 from
    // the run above.
    EXPECT_EQ(run.Wait(), 200) << out;
    EXPECT_EQ(twtest::Count(twtest::ReadFile(machine + "/events.log"), "\tDriverInstall\t"), 1u)
        << "nothing more was installed";
}

TEST_F(WebFixture, TheBiosOfferReachesTheScanResultUnlessWithheldOrBroken) {
    const std::string offer =
        "<BIOSPackages><BIOSPackage><PackageID>9001010</PackageID><Name>BIOS D4120</Name>"
        "<VersionMajor>1</VersionMajor><VersionMinor>20</VersionMinor><Date>20160131</Date>"
        "<Url>@DOWNLOAD@/bios/bios_9001010.zip</Url><Size>1</Size><UpdateOnReboot>false"
        "</UpdateOnReboot><MessageBefore/></BIOSPackage></BIOSPackages>";
    const std::string saved =
        machine + "/drives/C/ProgramData/Veyra/Tarnwell/download/xml/BIOSUpdate.xml";
    // The scan result file is written by the installed product only.
    twtest::WriteFile(
        machine + "/registry.reg",
        twtest::ReadFile(machine + "/registry.reg") +
            "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell]\r\n\"InstallPath\"=\"" + product +
            "\"\r\n");
    struct Case {
        const char* installed;  // the BIOS version the machine reports
        std::string answer;     // the service's BIOS answer
        bool offered;
        const char* logged;  // in the XML log, when not empty
    } cases[] = {
        {"V5.0.0.11 R1.17", offer, false, ""},  // below the minimal secure-update version
        {"V5.0.0.11 R1.18", offer, true, ""},
        {"V5.0.0.11 R1.18", offer.substr(0, 60), false, "Could not load BIOSUpdate.xml!"},
        {"V5.0.0.11 R1.18", std::regex_replace(offer, std::regex("<Size>1</Size>"), ""), false,
         "lacks the element Size"},
    };
    for (const Case& c : cases) {
        twtest::WriteFile(repository + "/bios/VB-4120.xml", c.answer);
        nlohmann::json doc = nlohmann::json::parse(twtest::ReadFile(machine + "/machine.json"));
        doc["wmi"]["root\\cimv2"]["Win32_BIOS"][0]["SMBIOSBIOSVersion"] = c.installed;
        twtest::WriteFile(machine + "/machine.json", doc.dump());
        // Removing the saved offer and the log keeps a case from passing on what an earlier case
        // left.
        std::filesystem::remove(saved);
        std::filesystem::remove(product + "/twcmd.log.xml");
        Serve();
        twtest::ProcessResult r = Twcmd({"/WEB", "/LIST"});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        const std::string result = twtest::ReadFile(
            machine + "/drives/C/ProgramData/Veyra/Tarnwell/TarnwellScanResult.xml");
        // The driver package must be in every result, so a missing BIOS offer cannot come from a
        // failed scan.
        EXPECT_NE(result.find("<Package ID=\"1001010\" />"), std::string::npos) << result;
        EXPECT_EQ(result.find("9001010") != std::string::npos, c.offered) << c.installed << "\n"
                                                                          << c.answer << "\n"
                                                                          << result;
        if (*c.logged) {
            EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        }
        if (c.offered) {
            // @DOWNLOAD@ in the answer's Url is saved as the service's HTTPS address.
            EXPECT_NE(twtest::ReadFile(saved).find(service->https() + "/bios/bios_9001010.zip"),
                      std::string::npos)
                << "the offer names the download host";
        }
    }
}
