/*
 * Runs the simulated reg, wusa and pnputil tools through the one twsimtool binary against a
 * throwaway machine profile. It checks their output and exit codes, and the changes they leave in
 * the profile's machine.json. The fixture's profile starts with a single hotfix, KB1, and one PCI
 * device whose driver date is 1-1-2010. Tool passes the program name as the first argument and
 * points TARNWELL_MACHINE at that profile.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestSupport.h"

namespace {

// The machine's built-in programs, run as the tool under their names.
struct SimToolFixture : ::testing::Test {
    // Declared before machine on purpose: members are initialized in declaration order, and
    // machine is built inside this folder.
    twtest::TempDir dir;
    std::string machine = twtest::MakeProfile(
        dir / "machine",
        R"({"wmi": {"ROOT\\CIMV2": {"Win32_QuickFixEngineering": [{"HotFixID": "KB1"}]}},
            "devices": [{"enumerator": "PCI", "hardwareIds": ["PCI\\VEN_1&DEV_2&SUBSYS_3"],
                         "driverDate": "1-1-2010"}]})");

    // Each call starts a fresh process, so every change a tool makes must persist in the profile
    // for the next call to see it.
    twtest::ProcessResult Tool(const std::string& program, const std::vector<std::string>& args) {
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        twtest::RunOptions options;
        options.env["TARNWELL_MACHINE"] = machine;
        return twtest::Run(twtest::BinDir() + "/twsimtool", all, options);
    }
};

}  // namespace

// The steps share one key and run in order, so later queries depend on earlier adds and deletes.
TEST_F(SimToolFixture, RegAddsQueriesAndDeletesWithTheSystemsSyntax) {
    const std::string key = "HKLM\\SOFTWARE\\Veyra\\Demo";
    struct Step {
        std::vector<std::string> args;
        int exitCode;
        const char* output;
    } steps[] = {
        {{"add", key, "/v", "Version", "/d", "1.2", "/f"}, 0, "The operation completed"},
        {{"add", key, "/v", "Count", "/t", "REG_DWORD", "/d", "0x1F", "/f"}, 0, "completed"},
        {{"add", key, "/v", "Paths", "/t", "REG_MULTI_SZ", "/d", "a\\0b", "/f"}, 0, "completed"},
        {{"add", key, "/ve", "/d", "default", "/f"}, 0, "completed"},
        {{"QUERY", key, "/v", "count"}, 0, "    Count    REG_DWORD    0x1f"},
        {{"query", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Demo"},
         0,
         "    Paths    REG_MULTI_SZ    a\\0b"},
        {{"query", key, "/ve"}, 0, "    (Default)    REG_SZ    default"},
        {{"delete", key, "/v", "Version", "/f"}, 0, "completed"},
        {{"query", key, "/v", "Version"}, 1, "unable to find the specified registry key or value"},
        {{"add", key, "/v", "X", "/t", "REG_DWORD", "/d", "many", "/f"}, 1, "Invalid syntax"},
        {{"add", key, "/v", "X", "/t", "REG_WHATEVER", "/f"}, 1, "Invalid syntax"},
        {{"add", "HKXX\\Soft", "/f"}, 1, "Invalid key name"},
        {{"frobnicate", key}, 1, "Invalid syntax"},
        {{"delete", key, "/f"}, 0, "completed"},
        {{"query", key}, 1, "unable to find"},
    };
    for (const Step& s : steps) {
        twtest::ProcessResult r = Tool("reg.exe", s.args);
        // The first and last arguments are enough to tell the steps apart in a failure message.
        EXPECT_EQ(r.exitCode, s.exitCode) << s.args[0] << " " << s.args.back() << r.out;
        EXPECT_NE(r.out.find(s.output), std::string::npos) << s.args[0] << ": " << r.out;
    }
}

TEST_F(SimToolFixture, WusaAndPnpUtilChangeWhatTheNextScanSees) {
    twtest::WriteFile(dir / "windows10.0-kb3033929-x64.msu", "update");
    EXPECT_EQ(Tool("wusa.exe", {dir / "windows10.0-kb3033929-x64.msu", "/quiet"}).exitCode, 0);
    // Installing the same package twice must leave a single entry; the size check below expects
    // exactly KB1 plus KB3033929.
    EXPECT_EQ(Tool("wusa.exe", {dir / "windows10.0-kb3033929-x64.msu"}).exitCode, 0)
        << "an installed update installs again without a second entry";
    // No package file, a package that does not exist, and a name without a KB number each fail.
    EXPECT_NE(Tool("wusa.exe", {"/quiet"}).exitCode, 0);
    EXPECT_NE(Tool("wusa.exe", {dir / "absent-kb1.msu"}).exitCode, 0);
    twtest::WriteFile(dir / "nokb.msu", "x");
    EXPECT_NE(Tool("wusa.exe", {dir / "nokb.msu"}).exitCode, 0);

    // The INF's hardware ID matches the profile's device, so the driver date DriverVer 2/3/2015 is
    // written to the device as 2-3-2015.
    twtest::WriteFile(dir / "d.inf",
                      "[Version]\nDriverVer=2/3/2015,5.0\n[Manufacturer]\nM=Models,NTamd64\n"
                      "[Models.NTamd64]\n%D%=Inst,PCI\\VEN_1&DEV_2&SUBSYS_3\n");
    twtest::ProcessResult added = Tool("pnputil.exe", {"/add-driver", dir / "d.inf", "/install"});
    EXPECT_EQ(added.exitCode, 0) << added.out;
    EXPECT_NE(added.out.find("installed on matching devices"), std::string::npos);
    EXPECT_NE(Tool("pnputil.exe", {"/add-driver", dir / "none.inf"}).exitCode, 0);

    // Read after every tool has run, so it shows what the next scan would see.
    nlohmann::json doc = nlohmann::json::parse(twtest::ReadFile(machine + "/machine.json"));
    const auto& updates = doc["wmi"]["ROOT\\CIMV2"]["Win32_QuickFixEngineering"];
    ASSERT_EQ(updates.size(), 2u) << doc.dump();
    EXPECT_EQ(updates[1]["HotFixID"], "KB3033929");
    EXPECT_EQ(doc["devices"][0]["driverDate"], "2-3-2015");
}
