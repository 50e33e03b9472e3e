// The run report (/REPORT:<file>, REPORT_PATH for scheduled scans) of real twcmd runs on the demo
// machine, checked against docs/report.schema.json by a JSON Schema validator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "DemoFixture.h"
#include "TestSupport.h"

namespace {

using json = nlohmann::json;
using ReportFixture = DemoFixture;

const std::string kSchema = std::string(TW_TEST_SOURCE_DIR) + "/docs/report.schema.json";

// The validator's verdict: empty when the report follows the schema, else why not.
std::string SchemaProblems(const std::string& report) {
    twtest::ProcessResult r = twtest::Run(
        "/usr/bin/python3", {"-c",
                             "import json, sys, jsonschema\n"
                             "schema = json.load(open(sys.argv[1]))\n"
                             "jsonschema.Draft202012Validator.check_schema(schema)\n"
                             "jsonschema.validate(json.load(open(sys.argv[2])), schema)\n",
                             kSchema, report});
    return r.exitCode == 0 ? std::string() : r.out + r.err;
}

json Read(const std::string& path) {
    std::ifstream in(path);
    return json::parse(in);
}

std::vector<std::string> Ids(const json& entries) {
    std::vector<std::string> ids;
    for (const json& entry : entries)
        ids.push_back(entry["id"]);
    return ids;
}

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
    const std::vector<std::string> offered = {"1001030", "1001050", "1001010", "1001040",
                                              "2001040", "2001010", "3001020"};
    EXPECT_EQ(Ids(report["packages"]), offered);
    // The chipset package fits two devices of the machine: one package, two devices.
    EXPECT_EQ(report["packages"][0]["devices"].size(), 2u);
    EXPECT_EQ(report["packages"][0]["devices"][0]["matchedId"], "PCI\\VEN_8086&DEV_1C10");
    EXPECT_EQ(report["packages"][0]["devices"][0]["installedDate"], "6-21-2006");
    EXPECT_EQ(report["installs"].size(), 0u);
    EXPECT_EQ(report["bios"]["offered"], false);
    EXPECT_EQ(report["result"]["exitCode"], 0);

    // The switch may stand anywhere; the packages are those the first scan offered, not what
    // the rescans after the installation leave.
    const std::string installing = dir / "install.json";
    r = Twcmd({"/WIN", "/REPORT:" + installing, "/DRV", "/APP"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    ASSERT_EQ(SchemaProblems(installing), "");
    report = Read(installing);
    EXPECT_EQ(report["run"]["mode"], "install");
    EXPECT_EQ(Ids(report["packages"]), offered);
    EXPECT_EQ(Ids(report["installs"]),
              (std::vector<std::string>{"3001020", "1001030", "1001030", "1001050", "1001010",
                                        "1001040", "2001040", "2001010"}));
    for (const json& install : report["installs"]) {
        EXPECT_EQ(install["result"], "installed") << install;
        EXPECT_TRUE(install["download"].is_null()) << "local files: " << install;
    }
    EXPECT_EQ(report["installs"][0]["rebootRequired"], true) << "an installed Windows update";
    EXPECT_EQ(report["installs"][1]["device"], "PCI\\VEN_8086&DEV_1C10");
    EXPECT_EQ(report["installs"][2]["device"], "PCI\\VEN_8086&DEV_1C22");
    EXPECT_TRUE(report["installs"][1]["exitCode"].is_null()) << "an INF file has no program";
    EXPECT_EQ(report["installs"][3]["exitCode"], 0) << "the graphics driver's setup program";
}

TEST_F(ReportFixture, AWebRunReportsItsDownloadsAndTheirChecks) {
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
        EXPECT_EQ(install["download"]["transferCheck"], "verified-https") << install;
    }
    const json& lan = *std::find_if(report["installs"].begin(), report["installs"].end(),
                                    [](const json& i) { return i["id"] == "1001010"; });
    EXPECT_EQ(lan["download"]["bytes"],
              std::filesystem::file_size(repository + "/driver/LAN_I217_1001010.zip"));
}

TEST_F(ReportFixture, AReportThatCannotBeWrittenLeavesTheRunAsItWas) {
    struct Case {
        const char* name;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"missing folder", dir / "no-such-folder/r.json"},
        {"a folder", dir.path()},
    };
    for (const Case& c : cases) {
        twtest::ProcessResult r = Twcmd({"/LIST", "/REPORT:" + c.path});
        EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.out;
        EXPECT_NE(Log().find("The run report '" + c.path + "' was not written"), std::string::npos)
            << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

TEST_F(ReportFixture, TheSwitchIsCheckedAndKeepsSecretsOut) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/LIST", "/REPORT:"},
          std::vector<std::string>{"/LIST", "/REPORT:a.json", "/report:b.json"}}) {
        EXPECT_EQ(Twcmd(args).exitCode, 1) << testing::PrintToString(args);
    }
    // A relative path is taken from where twcmd was started.
    const std::string name = "tw-report-" + std::to_string(::getpid()) + ".json";
    const std::filesystem::path relative = std::filesystem::current_path() / name;
    twtest::ProcessResult r = Twcmd({"/SPPWD", "hunter2secret", "/REPORT:" + name});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    ASSERT_TRUE(std::filesystem::exists(relative));
    const std::string text = twtest::ReadFile(relative.string());
    std::filesystem::remove(relative);
    EXPECT_EQ(text.find("hunter2secret"), std::string::npos) << text;
    json report = json::parse(text);
    EXPECT_EQ(report["run"]["mode"], "other");
    EXPECT_EQ(report["run"]["arguments"][1], "*****");
    EXPECT_EQ(report["packages"].size(), 0u) << "the run did not scan";
}

TEST_F(ReportFixture, AScheduledScanWritesTheReportOfConfigIni) {
    Serve();
    std::string config = twtest::ReadFile(product + "/config.ini");
    config.replace(config.find("[twcmd.exe]"), 11,
                   "[twcmd.exe]\nREPORT_PATH=C:\\ProgramData\\Veyra\\scan-report.json");
    twtest::WriteFile(product + "/config.ini", config);
    twtest::ProcessResult r = Twcmd({"/scheduledscan"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string path = machine + "/drives/C/ProgramData/Veyra/scan-report.json";
    ASSERT_EQ(SchemaProblems(path), "");
    json report = Read(path);
    EXPECT_EQ(report["run"]["mode"], "scheduled-scan");
    EXPECT_FALSE(report["packages"].empty());

    // Other runs write no report unless asked.
    std::filesystem::remove(path);
    EXPECT_EQ(Twcmd({"/LIST"}).exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}
