// What each combination of twcmd's install switches installs on the demo machine, and the exit
// code it ends with.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include <nlohmann/json.hpp>

#include "DemoFixture.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

using twtest::Count;

// Counts of each kind of install a run started, compared as a whole so one expectation covers all
// three.
struct Installed {
    size_t updates, drivers, applications;
    bool operator==(const Installed& o) const {
        return updates == o.updates && drivers == o.drivers && applications == o.applications;
    }
};

// Lets gtest print an Installed value when an expectation on it fails.
std::ostream& operator<<(std::ostream& out, const Installed& i) {
    return out << i.updates << " update(s), " << i.drivers << " driver(s), " << i.applications
               << " application(s)";
}

}  // namespace

TEST_F(DemoFixture, EachSwitchInstallsItsKindOnceAndTheRestGoesOn) {
    // Each case lists the switches, whether the update installer is broken, the installs expected
    // and the exit code. A broken update still lets drivers and applications install, but the run
    // ends with 40 and exactly one "Failed." line.
    struct Case {
        std::vector<std::string> args;
        bool failingUpdate;   // wusa.exe cannot be started
        Installed installed;  // started, from events.log
        int exitCode;
    } cases[] = {
        {{"/WIN"}, false, {1, 0, 0}, 0},
        {{"/APP"}, false, {0, 0, 2}, 0},
        {{"/DRV"}, false, {0, 5, 0}, 0},
        {{"/WIN", "/APP"}, false, {1, 0, 2}, 0},
        {{"/DRV", "/APP"}, false, {0, 5, 2}, 0},
        {{"/WIN", "/DRV"}, false, {1, 5, 0}, 0},
        {{"/WIN", "/DRV", "/APP"}, false, {1, 5, 2}, 0},
        {{"/WIN"}, true, {1, 0, 0}, 40},
        {{"/WIN", "/APP"}, true, {1, 0, 2}, 40},
        {{"/WIN", "/DRV", "/APP"}, true, {1, 5, 2}, 40},
    };
    // Each run changes the machine, through its event log and installed drivers. So a copy of the
    // untouched machine is taken once and restored before every case.
    const std::string pristine = dir / "pristine";
    fs::copy(machine, pristine, fs::copy_options::recursive);
    for (const Case& c : cases) {
        fs::remove_all(machine);
        fs::copy(pristine, machine, fs::copy_options::recursive);
        if (c.failingUpdate)
            twtest::WriteFile(machine + "/bin/wusa.exe", "not a program");
        twtest::ProcessResult r = Twcmd(c.args);
        // " !" marks the broken-update cases in failure messages.
        const std::string what = testing::PrintToString(c.args) + (c.failingUpdate ? " !" : "");
        const std::string events = twtest::ReadFile(machine + "/events.log");
        // Updates are counted by wusa.exe starts and drivers by DriverInstall events. Applications
        // are counted by the quoted setup paths of the two application packages.
        Installed installed{
            Count(events, "\twusa.exe "), Count(events, "\tDriverInstall\t"),
            Count(events, "2001040/setup.exe\"") + Count(events, "2001010/setup.exe\"")};
        EXPECT_EQ(installed, c.installed) << what << "\n" << r.out;
        EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.out;
        EXPECT_EQ(Count(r.out, "Failed."), c.failingUpdate ? 1u : 0u) << what << "\n" << r.out;
    }
}

namespace {

// The demo with the network tools (2001040) as a dependency of the LAN driver (1001010),
// installed before it.
struct DependencyFixture : DemoFixture {
    // Moves 2001040 out of the model's own package list and into 1001010's DEPENDENCIES as a pre
    // dependency. Both finds must match the demo catalog's exact text; if either misses, erase or
    // replace receives npos and throws std::out_of_range.
    DependencyFixture() {
        const std::string catalog = repository + "/html/xml/twmain.xml";
        std::string text = twtest::ReadFile(catalog);
        const std::string own =
            "      <PACKAGE>\n        <PACKAGEID TYPE=\"\" METHOD=\"dynamic\">2001040</PACKAGEID>\n"
            "        <DEPENDENCIES />\n      </PACKAGE>\n";
        text.erase(text.find(own), own.size());
        const std::string lan = "dynamic\">1001010</PACKAGEID>\n        <DEPENDENCIES />";
        text.replace(text.find(lan), lan.size(),
                     "dynamic\">1001010</PACKAGEID>\n        <DEPENDENCIES><ID TYPE=\"pre\" "
                     "METHOD=\"dynamic\">2001040</ID></DEPENDENCIES>");
        twtest::WriteFile(catalog, text);
    }
    // The application's package with one setup file of the given name and content.
    void Setup(const std::string& id, const std::string& zip, const std::string& name,
               const std::string& content) {
        // The archive holds only the named file, and the regex points every SETUPFILE element of
        // the description at it, so the package runs exactly that file.
        twtest::MakeZip(repository + "/software/" + zip, {{name, content, false, true}});
        const std::string xml = repository + "/html/xml/" + id + ".xml";
        std::string text = twtest::ReadFile(xml);
        twtest::WriteFile(xml, std::regex_replace(text, std::regex("<SETUPFILE>[^<]*</SETUPFILE>"),
                                                  "<SETUPFILE>" + name + "</SETUPFILE>"));
    }
};

}  // namespace

TEST_F(DependencyFixture, ADependencyIsNeverAskedForAloneAndItsFailureFailsTheRun) {
    // A dependency cannot be asked for by ID on its own; the run ends with exit code 50 and names
    // the package it belongs to.
    twtest::ProcessResult alone = Twcmd({"/PACK:2001040"});
    EXPECT_EQ(alone.exitCode, 50) << alone.out;
    EXPECT_NE(alone.out.find("'2001040' IS A DEPENDENCY OF PACKAGE '1001010'"), std::string::npos)
        << alone.out;

    // A broken dependency setup fails its parent's run: the dependency's line ends in "Failed."
    // and the exit code is 40.
    Setup("2001040", "NetTools_2001040.zip", "setup.exe", "not a program");
    twtest::ProcessResult r = Twcmd({"/PACK:1001010"});
    EXPECT_NE(r.out.find("Veyra Network Tools)...Failed."), std::string::npos) << r.out;
    EXPECT_EQ(r.exitCode, 40) << r.out;
}

TEST_F(DependencyFixture, InstallerCodesDecideAndSetupCodesAreNoted) {
    // The installer service stand-in ends with the code the test puts beside the machine (as a
    // Windows exit code, which may be larger than a Unix one).
    twtest::WriteFile(
        machine + "/bin/msiexec.exe",
        "#!/bin/sh\ncat \"$TARNWELL_MACHINE/msi-code\" > \"$TARNWELL_EXIT_CODE_FILE\"\n");
    // Each case gives the setup file, the code it ends with, the expected exit code and restart,
    // and the log line. Through msiexec.exe, 0 succeeds, 3010 and 1641 succeed and ask for a
    // restart, and 1603 fails with 40. Code 5 from a setup.exe is only logged and counts as
    // installed.
    struct Case {
        const char* file;
        int code;
        int exitCode;
        bool reboot;
        const char* logged;
    } cases[] = {
        {"setup.msi", 0, 0, false, "Application installation was successful. (ID: 2001010)"},
        {"setup.msi", 3010, 0, true, "Application installation was successful. (ID: 2001010)"},
        {"setup.msi", 1641, 0, true, "Application installation was successful. (ID: 2001010)"},
        {"setup.msi", 1603, 40, false, "msiexec.exe ended with code 1603 for package 2001010."},
        {"setup.exe", 5, 0, false,
         "The setup program of package 2001010 ended with code 5; it counts as installed."},
    };
    for (const Case& c : cases) {
        // The msiexec.exe script copies this file into the exit-code file, so the code must be
        // written before each run.
        twtest::WriteFile(machine + "/msi-code", std::to_string(c.code));
        // The setup script writes the same code itself, which is what the setup.exe case reports.
        Setup("2001010", "PowerManager_2001010.zip", c.file,
              "#!/bin/sh\necho " + std::to_string(c.code) + " > \"$TARNWELL_EXIT_CODE_FILE\"\n");
        fs::remove(product + "/twcmd.log.xml");
        // /ARB permits the restart, so the "Initializing reboot..." line shows whether the code
        // asked for one.
        twtest::ProcessResult r = Twcmd({"/PACK:2001010", "/ARB"});
        const std::string what = std::string(c.file) + " " + std::to_string(c.code);
        EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.out;
        EXPECT_EQ(r.out.find("Initializing reboot...") != std::string::npos, c.reboot)
            << what << "\n"
            << r.out;
        EXPECT_NE(Log().find(c.logged), std::string::npos) << what << "\n" << Log();
    }
}

TEST_F(DemoFixture, CtrlCEndsTheRunWithoutAnotherPassOrRescan) {
    // The update's installer takes a while; Ctrl-C comes while it runs.
    twtest::WriteFile(machine + "/bin/wusa.exe", "#!/bin/sh\nsleep 2\n");
    std::string out;
    // Blocks until the output shows system information being collected, so the signal below
    // arrives after start-up.
    auto run = TwcmdUntil({"/WIN", "/DRV"}, "Collecting system information", &out);
    ASSERT_TRUE(run) << out;
    // 0.8 s later, the two-second update installer is expected to be running when SIGINT arrives.
    usleep(800000);
    run->Kill(SIGINT);
    // The rest of the output is gathered until ReadLine returns an empty string.
    for (std::string line; !(line = run->ReadLine(60)).empty();)
        out += line + "\n";
    // An interrupted run ends with 200, and the missing rescan line and driver installs show that
    // the /DRV pass never started.
    EXPECT_EQ(run->Wait(), 200) << out;
    EXPECT_EQ(out.find("Checking for additional devices"), std::string::npos) << out;
    EXPECT_EQ(Count(twtest::ReadFile(machine + "/events.log"), "\tDriverInstall\t"), 0u);
}

TEST_F(DemoFixture, AnOperatingSystemTheProductDoesNotKnowIsNamed) {
    std::string text = twtest::ReadFile(machine + "/machine.json");
    nlohmann::json doc = nlohmann::json::parse(text);
    // Major 11 with build 26100 is a version the test expects to be unknown. The run still lists
    // with exit code 0, but warns on the console, with a "WARNING: " prefix, and in the log.
    doc["os"]["major"] = 11;
    doc["os"]["build"] = 26100;
    twtest::WriteFile(machine + "/machine.json", doc.dump());
    twtest::ProcessResult r = Twcmd({"/LIST"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::string warning =
        "The operating system (version 11.0, build 26100) is not known to Tarnwell; no package "
        "can match it.";
    EXPECT_NE(r.out.find("WARNING: " + warning), std::string::npos) << r.out;
    EXPECT_NE(Log().find(warning), std::string::npos) << Log();
}
