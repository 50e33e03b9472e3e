// The run report (/REPORT:<file>, REPORT_PATH for scheduled scans) of real twcmd runs on the demo
// machine, checked against docs/report.schema.json by a JSON Schema validator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "DemoFixture.h"
#include "StringUtil.h"
#include "TestSupport.h"

namespace {

using json = nlohmann::json;
using ReportFixture = DemoFixture;

// TW_TEST_SOURCE_DIR comes from the build, so the schema is read from the source tree.
const std::string kSchema = std::string(TW_TEST_SOURCE_DIR) + "/docs/report.schema.json";

// The validator's verdict: empty when the report follows the schema, else why not.
std::string SchemaProblems(const std::string& report) {
    // Python's jsonschema first checks the schema itself against Draft 2020-12 and then validates
    // the report. Either failure makes the script exit nonzero.
    twtest::ProcessResult r = twtest::Run(
        "/usr/bin/python3", {"-c",
                             "import json, sys, jsonschema\n"
                             "schema = json.load(open(sys.argv[1]))\n"
                             "jsonschema.Draft202012Validator.check_schema(schema)\n"
                             "jsonschema.validate(json.load(open(sys.argv[2])), schema)\n",
                             kSchema, report});
    // Stdout and stderr are joined so that a failed assertion shows the validator's own message.
    return r.exitCode == 0 ? std::string() : r.out + r.err;
}

json Read(const std::string& path) {
    std::ifstream in(path);
    // json::parse throws on a missing or malformed file, which fails the test at that point.
    return json::parse(in);
}

// Collects each entry's id in order, so comparisons also check order and repeats.
std::vector<std::string> Ids(const json& entries) {
    std::vector<std::string> ids;
    for (const json& entry : entries)
        ids.push_back(entry["id"]);
    return ids;
}

// Keeps only the ids whose verdict is 'offered', in report order.
std::vector<std::string> Offered(const json& packages) {
    std::vector<std::string> ids;
    for (const json& package : packages) {
        if (package["verdict"] == "offered")
            ids.push_back(package["id"]);
    }
    return ids;
}

// A fresh copy of the demo inside a test, for a table of cases.
struct FreshDemo : DemoFixture {
    // testing::Test declares TestBody pure virtual. The empty override lets the fixture be built
    // as a plain object, each one setting up its own copy of the demo.
    void TestBody() override {}
};

}  // namespace

TEST_F(ReportFixture, ListingAndInstallingReportWhatWasOfferedAndInstalled) {
    const std::string listing = dir / "list.json";
    twtest::ProcessResult r = Twcmd({"/LIST", "/REPORT:" + listing});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    ASSERT_EQ(SchemaProblems(listing), "");
    json report = Read(listing);
    EXPECT_EQ(report["run"]["mode"], "list");
    EXPECT_EQ(report["run"]["web"], false);
    EXPECT_EQ(report["machine"]["board"], "VB-4120");
    EXPECT_EQ(report["machine"]["biosDate"], "2015-03-12");
    EXPECT_EQ(report["catalog"]["source"], "local");
    EXPECT_EQ(report["catalog"]["md5"].get<std::string>().size(), 32u);
    // These seven packages are offered in this order, which is the report's package order.
    // packages[0] is the chipset package 1001030, and packages[2] is the LAN package 1001010.
    const std::vector<std::string> offered = {"1001030", "1001050", "1001010", "1001040",
                                              "2001040", "2001010", "3001020"};
    EXPECT_EQ(Offered(report["packages"]), offered);
    // The chipset package fits two devices of the machine: one package, two devices.
    EXPECT_EQ(report["packages"][0]["devices"].size(), 2u);
    EXPECT_EQ(report["packages"][0]["devices"][0]["matchedId"], "PCI\\VEN_8086&DEV_1C10");
    // The installed driver date keeps the month-day-year form, here 6-21-2006.
    EXPECT_EQ(report["packages"][0]["devices"][0]["installedDate"], "6-21-2006");
    const json& lan = report["packages"][2];
    ASSERT_EQ(lan["id"], "1001010");
    EXPECT_EQ(lan["devices"][0]["installedVersion"], "12.1.0.0");
    EXPECT_EQ(lan["devices"][0]["description"], "Gigabit Network Connection");
    EXPECT_EQ(lan["devices"][0]["class"], "Network adapters");
    EXPECT_EQ(lan["devices"][0]["hardwareId"], "PCI\\VEN_8086&DEV_1502&SUBSYS_11AD1734");
    EXPECT_EQ(lan["devices"][0]["packageVersion"], "12.10.30.0");
    // A listing installs nothing, and without /WEB the BIOS check is not run, which gives the
    // verdict web-mode-only.
    EXPECT_EQ(report["installs"].size(), 0u);
    EXPECT_EQ(report["bios"]["verdict"], "web-mode-only");
    EXPECT_EQ(report["result"]["exitCode"], 0);

    // The switch may stand anywhere; the packages are those the first scan offered, not what
    // the rescans after the installation leave.
    const std::string installing = dir / "install.json";
    r = Twcmd({"/WIN", "/REPORT:" + installing, "/DRV", "/APP"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    ASSERT_EQ(SchemaProblems(installing), "");
    report = Read(installing);
    EXPECT_EQ(report["run"]["mode"], "install");
    EXPECT_EQ(Offered(report["packages"]), offered);
    // Installs follow their own order: the Windows update 3001020 first, then 1001030 once for
    // each of its two devices, then the rest in offer order. That makes eight installs for seven
    // packages.
    EXPECT_EQ(Ids(report["installs"]),
              (std::vector<std::string>{"3001020", "1001030", "1001030", "1001050", "1001010",
                                        "1001040", "2001040", "2001010"}));
    for (const json& install : report["installs"]) {
        EXPECT_EQ(install["result"], "installed") << install;
        // Without /WEB the packages come from local files, so download stays null.
        EXPECT_TRUE(install["download"].is_null()) << "local files: " << install;
    }
    EXPECT_EQ(report["installs"][0]["rebootRequired"], true) << "an installed Windows update";
    EXPECT_EQ(report["installs"][1]["device"], "PCI\\VEN_8086&DEV_1C10");
    EXPECT_EQ(report["installs"][2]["device"], "PCI\\VEN_8086&DEV_1C22");
    EXPECT_TRUE(report["installs"][1]["exitCode"].is_null()) << "an INF file has no program";
    EXPECT_EQ(report["installs"][3]["exitCode"], 0) << "the graphics driver's setup program";
}

TEST_F(ReportFixture, AWebRunReportsItsDownloadsAndTheirChecks) {
    // Serve starts the test service so that /WEB can fetch the catalog and the packages from it.
    Serve();
    const std::string path = dir / "web.json";
    twtest::ProcessResult r = Twcmd({"/WEB", "/DRV", "/REPORT:" + path});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    ASSERT_EQ(SchemaProblems(path), "");
    json report = Read(path);
    EXPECT_EQ(report["run"]["web"], true);
    EXPECT_EQ(report["catalog"]["source"], "web");
    EXPECT_FALSE(report["catalog"]["md5"].is_null());
    ASSERT_FALSE(report["installs"].empty());
    for (const json& install : report["installs"]) {
        ASSERT_TRUE(install["download"].is_object()) << install;
        // Every download of this run must report the HTTPS transfer check.
        EXPECT_EQ(install["download"]["transferCheck"], "verified-https") << install;
    }
    // find_if expects 1001010 among the installs. Its reported download size must equal the
    // repository zip byte for byte.
    const json& lan = *std::find_if(report["installs"].begin(), report["installs"].end(),
                                    [](const json& i) { return i["id"] == "1001010"; });
    EXPECT_EQ(lan["download"]["bytes"],
              std::filesystem::file_size(repository + "/driver/LAN_I217_1001010.zip"));
}

TEST_F(ReportFixture, AWebRunReportsTheBiosOfferOrWhyThereIsNone) {
    const std::string offer =
        "<BIOSPackages><BIOSPackage><PackageID>9001010</PackageID><Name>BIOS D4120</Name>"
        "<VersionMajor>1</VersionMajor><VersionMinor>20</VersionMinor><Date>20160131</Date>"
        "<Url>@DOWNLOAD@/bios/bios_9001010.zip</Url><Size>1</Size><UpdateOnReboot>false"
        "</UpdateOnReboot><MessageBefore/></BIOSPackage></BIOSPackages>";
    // incomplete is the same one-package answer with its Size element removed.
    std::string incomplete = offer;
    tw::ReplaceAll(incomplete, "<Size>1</Size>", "");
    // Each case sets the installed BIOS version, the service's answer and optional extra service
    // arguments. R1.17 against a board minimum of 1.18 gives below-secure-update-minimum. An empty
    // reason marks the offered case, which checks the offer's fields instead.
    struct Case {
        const char* installed;  // the BIOS version the machine reports
        std::string answer;     // the service's BIOS answer
        std::vector<std::string> service;
        const char* verdict;
        const char* reason;  // a part of it
    } cases[] = {
        {"V5.0.0.11 R1.18", offer, {}, "offered", ""},
        {"V5.0.0.11 R1.17",
         offer,
         {},
         "below-secure-update-minimum",
         "1.17 of board VB-4120 is below 1.18"},
        {"V5.0.0.11 R1.18", "<BIOSPackages/>", {}, "no-offer", "offers no BIOS update"},
        {"V5.0.0.11 R1.18", offer.substr(0, 60), {}, "offer-unreadable", "no XML"},
        {"V5.0.0.11 R1.18", incomplete, {}, "offer-unreadable", "the offer lacks the element Size"},
        {"V5.0.0.11 R1.18", "downloaddenied", {}, "download-denied", "denies downloads"},
        {"V5.0.0.11 R1.18", offer, {"--fail-call", "DFv3"}, "query-failed", "offer failed: "},
    };
    for (const Case& c : cases) {
        // The answer goes to the file for board VB-4120, and the machine's SMBIOSBIOSVersion is
        // replaced. Then the service is restarted with the case's arguments.
        twtest::WriteFile(repository + "/bios/VB-4120.xml", c.answer);
        json machineDoc = Read(machine + "/machine.json");
        machineDoc["wmi"]["root\\cimv2"]["Win32_BIOS"][0]["SMBIOSBIOSVersion"] = c.installed;
        twtest::WriteFile(machine + "/machine.json", machineDoc.dump());
        Serve(c.service);
        const std::string path = dir / "bios.json";
        twtest::ProcessResult r = Twcmd({"/WEB", "/LIST", "/REPORT:" + path});
        // Whatever the BIOS verdict, the listing still ends with 0.
        ASSERT_EQ(r.exitCode, 0) << c.verdict << "\n" << r.out;
        ASSERT_EQ(SchemaProblems(path), "") << c.verdict;
        const json bios = Read(path)["bios"];
        EXPECT_EQ(bios["verdict"], c.verdict) << bios;
        // offered is true only for the verdict 'offered'.
        EXPECT_EQ(bios["offered"], std::string(c.verdict) == "offered") << bios;
        if (*c.reason) {
            EXPECT_NE(bios["reason"].get<std::string>().find(c.reason), std::string::npos) << bios;
        } else {
            EXPECT_EQ(bios["id"], "9001010");
            // The version joins VersionMajor and VersionMinor with a space, so 1 and 20 give '1
            // 20'. The date keeps the offer's form.
            EXPECT_EQ(bios["version"], "1 20");
            EXPECT_EQ(bios["date"], "20160131");
        }
    }
}

// Text from a description reaches the report only as string content: quotes escaped, bytes
// that are no UTF-8 replaced, the report still whole and valid.
TEST_F(ReportFixture, HostileTextInADescriptionStaysInsideItsString) {
    const std::string file = repository + "/html/xml/2001040.xml";
    std::string text = twtest::ReadFile(file);
    // The description file is relabeled UTF-8, so the raw bytes 0xFF and 0xFE become invalid
    // UTF-8. The description also gains quotes and a backslash.
    tw::ReplaceAll(text, "encoding=\"iso-8859-1\"", "encoding=\"utf-8\"");
    tw::ReplaceAll(text, "<DESCRIPTION>Veyra Network Tools</DESCRIPTION>",
                   "<DESCRIPTION>Tools \"v2\", ..\\x \xff\xfe end</DESCRIPTION>");
    twtest::WriteFile(file, text);
    const std::string path = dir / "hostile.json";
    twtest::ProcessResult r = Twcmd({"/LIST", "/REPORT:" + path});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    ASSERT_EQ(SchemaProblems(path), "");
    std::string description = "not in the report";
    const json report = Read(path);
    for (const json& package : report["packages"]) {
        if (package["id"] == "2001040")
            description = package["description"];
    }
    // Each invalid byte becomes U+FFFD, encoded as EF BF BD. The quotes and the backslash come
    // back unchanged once the JSON is parsed.
    EXPECT_EQ(description, "Tools \"v2\", ..\\x \xEF\xBF\xBD\xEF\xBF\xBD end");
}

TEST_F(ReportFixture, AReportThatCannotBeWrittenLeavesTheRunAsItWas) {
    struct Case {
        const char* name;
        std::string path;
    };
    // One path is in a folder that does not exist, and the other is a folder itself. Neither can
    // be written as a file.
    const std::vector<Case> cases = {
        {"missing folder", dir / "no-such-folder/r.json"},
        {"a folder", dir.path()},
    };
    for (const Case& c : cases) {
        twtest::ProcessResult r = Twcmd({"/LIST", "/REPORT:" + c.path});
        // A report that cannot be written only logs a message, and the run's exit code stays 0.
        EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.out;
        EXPECT_NE(Log().find("The run report '" + c.path + "' was not written"), std::string::npos)
            << c.name;
    }
    // The missing folder is not created along the way.
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

TEST_F(ReportFixture, TheSwitchIsCheckedAndKeepsSecretsOut) {
    // An empty path, and a second /REPORT switch even in lower case, both end the run with 1.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/LIST", "/REPORT:"},
          std::vector<std::string>{"/LIST", "/REPORT:a.json", "/report:b.json"}}) {
        EXPECT_EQ(Twcmd(args).exitCode, 1) << testing::PrintToString(args);
    }
    // A relative path is taken from where twcmd was started.
    const std::string name = "tw-report-" + std::to_string(::getpid()) + ".json";
    const std::filesystem::path relative = std::filesystem::current_path() / name;
    // /SPPWD does not scan, yet the report still appears, with the password masked as five
    // asterisks in the recorded arguments.
    twtest::ProcessResult r = Twcmd({"/SPPWD", "hunter2secret", "/REPORT:" + name});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    ASSERT_TRUE(std::filesystem::exists(relative));
    const std::string text = twtest::ReadFile(relative.string());
    // The file is removed before the remaining checks, so a failing assertion leaves nothing
    // behind in the working folder.
    std::filesystem::remove(relative);
    EXPECT_EQ(text.find("hunter2secret"), std::string::npos) << text;
    json report = json::parse(text);
    EXPECT_EQ(report["run"]["mode"], "other");
    EXPECT_EQ(report["run"]["arguments"][1], "*****");
    EXPECT_EQ(report["packages"].size(), 0u) << "the run did not scan";
    EXPECT_EQ(report["bios"]["verdict"], "not-scanned");
}

TEST_F(ReportFixture, AScheduledScanWritesTheReportOfConfigIni) {
    Serve();
    std::string config = twtest::ReadFile(product + "/config.ini");
    // Inserts a REPORT_PATH line right after the [twcmd.exe] header, whose 11 characters are
    // replaced by themselves plus the new line.
    config.replace(config.find("[twcmd.exe]"), 11,
                   "[twcmd.exe]\nREPORT_PATH=C:\\ProgramData\\Veyra\\scan-report.json");
    twtest::WriteFile(product + "/config.ini", config);
    twtest::ProcessResult r = Twcmd({"/scheduledscan"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The drive C path of REPORT_PATH lands under the profile's drives/C folder.
    const std::string path = machine + "/drives/C/ProgramData/Veyra/scan-report.json";
    ASSERT_EQ(SchemaProblems(path), "");
    json report = Read(path);
    EXPECT_EQ(report["run"]["mode"], "scheduled-scan");
    EXPECT_FALSE(report["packages"].empty());

    // Other runs write no report unless asked.
    std::filesystem::remove(path);
    // /LIST without /REPORT does not use REPORT_PATH.
    EXPECT_EQ(Twcmd({"/LIST"}).exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ReportFixture, EveryPackageThatIsNotOfferedSaysWhy) {
    // The demo itself: installed applications and drivers, another language, another system,
    // Windows updates the machine does not need.
    const std::string path = dir / "why.json";
    ASSERT_EQ(Twcmd({"/LIST", "/REPORT:" + path}).exitCode, 0);
    ASSERT_EQ(SchemaProblems(path), "");
    const json demo = Read(path);
    // Returns 'verdict: reason' for the id, or 'not in the report' when the id is absent.
    auto verdictOf = [&](const std::string& id) {
        for (const json& package : demo["packages"]) {
            if (package["id"] == id)
                return package["verdict"].get<std::string>() + ": " +
                       package["reason"].get<std::string>();
        }
        return std::string("not in the report");
    };
    EXPECT_EQ(verdictOf("2001020"), "installed-current: its registry check finds it installed");
    EXPECT_EQ(verdictOf("2001030"),
              "not-for-this-language: it is for German; the system's language is English");
    EXPECT_EQ(verdictOf("1001020"), "installed-current: a device it fits has this driver");
    EXPECT_EQ(verdictOf("1001070"),
              "not-for-this-system: none of its INF files is for this operating system");
    // An update whose KB number the machine already has counts as installed-current.
    EXPECT_EQ(verdictOf("3001010"), "installed-current: the machine has KB2999226");
    EXPECT_EQ(verdictOf("3001030"),
              "not-for-this-system: it is not for this operating system and service pack");

    // A package made to hit each other reason, one at a time on a fresh copy of the demo.
    const std::string xml = "/html/xml/";
    struct Case {
        const char* id;
        const char* verdict;
        const char* kind;
        std::function<void(DemoFixture&)> make;
    };
    // Each case names the package, the expected verdict (with ' of <parent>' when the report names
    // a parent), its kind and the change applied to a fresh demo before the listing.
    const std::vector<Case> cases = {
        {"1001060", "description-missing", "unknown",
         [&](DemoFixture& f) { std::filesystem::remove(f.repository + xml + "1001060.xml"); }},
        {"1001010", "description-refused", "unknown",
         [&](DemoFixture& f) {
             // A truncated description cannot be parsed. The kind then stays unknown, as it does
             // for a missing description.
             twtest::WriteFile(f.repository + xml + "1001010.xml",
                               "<?xml version=\"1.0\"?><DRIVER><PACKAGENAME>x");
         }},
        {"1001050", "file-missing", "driver",
         [](DemoFixture& f) {
             std::filesystem::remove(f.repository + "/driver/GRAPHICS_1001050.zip");
         }},
        {"1001040", "no-device", "driver",
         [](DemoFixture& f) {
             json machine = Read(f.machine + "/machine.json");
             json& devices = machine["devices"];
             // Drops every device whose first hardware ID starts with USB\VID_0BDA, leaving
             // package 1001040 no device to fit.
             devices.erase(std::remove_if(devices.begin(), devices.end(),
                                          [](const json& d) {
                                              return d["hardwareIds"][0].get<std::string>().rfind(
                                                         "USB\\VID_0BDA", 0) == 0;
                                          }),
                           devices.end());
             twtest::WriteFile(f.machine + "/machine.json", machine.dump(2));
         }},
        {"1001010", "older-than-installed", "driver",
         [](DemoFixture& f) {
             json machine = Read(f.machine + "/machine.json");
             for (json& d : machine["devices"]) {
                 // A driver date of 1-1-2015 on the LAN device is later than the package's
                 // 3-14-2014, so the package is older than the installed driver.
                 if (d["hardwareIds"][0] == "PCI\\VEN_8086&DEV_1502&SUBSYS_11AD1734")
                     d["driverDate"] = "1-1-2015";
             }
             twtest::WriteFile(f.machine + "/machine.json", machine.dump(2));
         }},
        {"1001010", "blocked-by-history", "driver",
         [](DemoFixture& f) {
             // Turns on history and blocking by history, and records an entry for the LAN device.
             // The key is the device's hardware ID with slashes in place of backslashes, and the
             // entry has NewDriverDate 3-14-2014, the package's own date.
             f.Registry(
                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell]\r\n"
                 "\"EnableHistory\"=dword:00000001\r\n"
                 "\"BlockDriverInstallByHistory\"=dword:00000001\r\n\r\n"
                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell\\DriverHistory\\PCI/"
                 "VEN_8086&DEV_1502&SUBSYS_11AD1734]\r\n"
                 "\"InstalledDriverDate\"=\"6-21-2012\"\r\n\"NewDriverDate\"=\"3-14-2014\"\r\n"
                 "\"UpdateCheckCounter\"=dword:00000001\r\n");
         }},
        {"2001020", "older-than-installed", "application",
         [](DemoFixture& f) {
             std::string registry = twtest::ReadFile(f.machine + "/registry.reg");
             // Raising the installed version from 1.5 to 1.6 makes the registry show a newer
             // application than the package.
             tw::ReplaceAll(registry, "\"Version\"=\"1.5\"", "\"Version\"=\"1.6\"");
             twtest::WriteFile(f.machine + "/registry.reg", registry);
         }},
        {"3001020", "not-for-this-language", "windows-update",
         [&](DemoFixture& f) {
             std::string update = twtest::ReadFile(f.repository + xml + "3001020.xml");
             // Relabels the update for German on this English system.
             tw::ReplaceAll(update, "<LANGNAME>English<", "<LANGNAME>German<");
             twtest::WriteFile(f.repository + xml + "3001020.xml", update);
         }},
        {"3001020", "file-missing", "windows-update",
         [](DemoFixture& f) {
             std::filesystem::remove(f.repository + "/hotfix/Win10/windows10.0-kb3033929-x64.msu");
         }},
        {"2001010", "not-for-this-system", "application",
         [&](DemoFixture& f) {
             std::string application = twtest::ReadFile(f.repository + xml + "2001010.xml");
             // Swaps the Win10x64 target for Win7x64, so the application no longer fits this
             // system.
             tw::ReplaceAll(application, ">Win10x64<", ">Win7x64<");
             twtest::WriteFile(f.repository + xml + "2001010.xml", application);
         }},
        {"2001040", "dependency of 1001010", "application",
         [](DemoFixture& f) {
             // The network tools leave the model's list and come with the LAN driver.
             std::string catalog = twtest::ReadFile(f.repository + "/html/xml/twmain.xml");
             const std::string own =
                 "      <PACKAGE>\n        <PACKAGEID TYPE=\"\" METHOD=\"dynamic\">2001040"
                 "</PACKAGEID>\n        <DEPENDENCIES />\n      </PACKAGE>\n";
             // A failed ASSERT inside the lambda only returns from it. The loop goes on, and the
             // case then fails on its verdict.
             ASSERT_NE(catalog.find(own), std::string::npos);
             tw::ReplaceAll(catalog, own, "");
             // 1001010 gains 2001040 as a pre dependency, so the tools come only through the LAN
             // driver and the report names 1001010 as their parent.
             tw::ReplaceAll(catalog, "dynamic\">1001010</PACKAGEID>\n        <DEPENDENCIES />",
                            "dynamic\">1001010</PACKAGEID>\n        <DEPENDENCIES><ID TYPE=\"pre\" "
                            "METHOD=\"dynamic\">2001040</ID></DEPENDENCIES>");
             twtest::WriteFile(f.repository + "/html/xml/twmain.xml", catalog);
         }},
        {"1001011", "replaced-by-newer", "driver",
         [&](DemoFixture& f) {
             // An older package for the LAN device, listed after the newer one.
             std::string description = twtest::ReadFile(f.repository + xml + "1001010.xml");
             tw::ReplaceAll(description, "<PACKAGEID>1001010<", "<PACKAGEID>1001011<");
             // The copy dated 1-1-2013 is older than 1001010's 3-14-2014.
             tw::ReplaceAll(description, "<DATE>3-14-2014<", "<DATE>1-1-2013<");
             twtest::WriteFile(f.repository + xml + "1001011.xml", description);
             std::string catalog = twtest::ReadFile(f.repository + xml + "twmain.xml");
             const std::string lan = "METHOD=\"dynamic\">1001010</PACKAGEID>";
             // The new package entry is placed right after 1001010's entry in the catalog.
             tw::ReplaceAll(catalog, lan + "\n        <DEPENDENCIES />\n      </PACKAGE>",
                            lan +
                                "\n        <DEPENDENCIES />\n      </PACKAGE>\n      <PACKAGE>"
                                "<PACKAGEID TYPE=\"\" METHOD=\"dynamic\">1001011</PACKAGEID>"
                                "<DEPENDENCIES /></PACKAGE>");
             twtest::WriteFile(f.repository + xml + "twmain.xml", catalog);
         }},
    };
    for (const Case& c : cases) {
        // A fresh demo for each case keeps one case's change from reaching the next.
        FreshDemo fresh;
        c.make(fresh);
        const std::string report = fresh.dir / "case.json";
        twtest::ProcessResult r = fresh.Twcmd({"/LIST", "/REPORT:" + report});
        EXPECT_EQ(r.exitCode, 0) << c.verdict << "\n" << r.out;
        ASSERT_EQ(SchemaProblems(report), "") << c.verdict;
        // If the id occurs more than once, the last entry wins; kind stays empty when the id is
        // absent.
        std::string found = "not in the report", kind;
        const json written = Read(report);
        for (const json& package : written["packages"]) {
            if (package["id"] == c.id) {
                found = package["verdict"];
                kind = package["kind"];
                // The parent, when present, is appended as ' of <id>' to match cases such as
                // 'dependency of 1001010'.
                if (package.contains("parent"))
                    found += " of " + package["parent"].get<std::string>();
            }
        }
        EXPECT_EQ(found, c.verdict) << c.id;
        EXPECT_EQ(kind, c.kind) << c.id << " " << c.verdict;
    }
}
