#include <gtest/gtest.h>

#include <filesystem>

#include "DemoFixture.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

using twtest::Count;

}  // namespace

TEST_F(DemoFixture, InstallingTheOfferedDriversLeavesNoneToOffer) {
    twtest::ProcessResult r = Twcmd({"/DRV"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* line :
         {"Installing driver 1 of 5 (Package ID: 1001030, PCI Express Root Port)...Success.",
          "Installing driver 5 of 5 (Package ID: 1001040, USB 2.0 Card Reader)...Success.",
          "Checking for additional devices..."}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
    std::string events = twtest::ReadFile(machine + "/events.log");
    EXPECT_EQ(Count(events, "\tDriverInstall\t"), 5u) << events;
    EXPECT_NE(events.find("\tRestorePoint\tTarnwell"), std::string::npos);
    EXPECT_NE(events.find("1001050/setup.exe /s"), std::string::npos)
        << "the graphics driver comes with its setup program";
    std::string log = Log();
    EXPECT_NE(log.find("Starting 64-bit Inf driver installation: 1001010 "), std::string::npos);
    EXPECT_NE(log.find("64-bit Inf driver installation was successful. (ID: 1001010)"),
              std::string::npos);
    EXPECT_NE(log.find("Setup installation of driver was successful. (ID: 1001050)"),
              std::string::npos);
    EXPECT_EQ(twtest::ReadFile(machine + "/registry.reg").find("TarnwellRescan"), std::string::npos)
        << "the command line never registers the rescan after a restart";

    twtest::ProcessResult again = Twcmd({"/LIST"});
    EXPECT_NE(again.out.find("0 Driver(s) found."), std::string::npos) << again.out;
    EXPECT_TRUE(Listed(again.out).empty());
}

TEST_F(DemoFixture, EverythingInstalledThenTheAllowedReboot) {
    twtest::ProcessResult r = Twcmd({"/WIN", "/DRV", "/APP", "/ARB"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Count(r.out, "(Package ID: 2001010, Veyra Power Manager)...Success."), 1u)
        << "installed once although the rescan lists it again";
    EXPECT_EQ(Count(r.out, "Package ID: 3001020"), 1u) << "the update is installed once";
    EXPECT_NE(r.out.find("Initializing reboot..."), std::string::npos) << r.out;
    EXPECT_NE(twtest::ReadFile(machine + "/events.log").find("\tReboot\trestart now"),
              std::string::npos)
        << "an installed update asks for a restart";
    EXPECT_NE(Log().find("Starting hotfix installation. (ID: 3001020, 'wusa.exe \""),
              std::string::npos);

    twtest::ProcessResult after = Twcmd({"/LIST"});
    for (const char* line :
         {"0 Driver(s) found.", "0 Application(s) found.", "0 Windows update(s) found."}) {
        EXPECT_NE(after.out.find(line), std::string::npos) << line << "\n" << after.out;
    }
    twtest::ProcessResult nothing = Twcmd({"/DRV", "/ARB"});
    EXPECT_NE(nothing.out.find("Reboot parameter set - no reboot required!"), std::string::npos)
        << nothing.out;
    twtest::ProcessResult flagged = Twcmd({"/APP", "/X"});
    EXPECT_EQ(flagged.exitCode, 300 % 256) << "/X turns every success into 300";
    EXPECT_NE(flagged.out.find("  300   Success. Reboot required."), std::string::npos);
}

TEST_F(DemoFixture, PackagesByIdAndTheirErrors) {
    EXPECT_EQ(Twcmd({"/PACK:9999999"}).exitCode, 50);
    twtest::ProcessResult r = Twcmd({"/PACK:2001010"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::string registry = twtest::ReadFile(machine + "/registry.reg");
    EXPECT_NE(registry.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\PowerManager]\r\n\"Version\"="
                            "\"2.1\""),
              std::string::npos)
        << registry;
    EXPECT_EQ(registry.find("NetTools"), std::string::npos) << "only the package asked for";
}

TEST_F(DemoFixture, ASetupProgramThatCannotStartFailsTheRunAndTheLogSaysWhich) {
    twtest::TempDir source;
    twtest::MakeZip(repository + "/driver/GRAPHICS_1001050.zip",
                    {{"setup.exe", "MZ\x90 not a program on this machine"},
                     {"graphics/igdlh64.inf", "[Version]\nDriverVer=11/11/2013,1\n"}});
    twtest::ProcessResult r = Twcmd({"/DRV"});
    EXPECT_EQ(r.exitCode, 40) << r.out;
    EXPECT_NE(r.out.find("(Package ID: 1001050, HD Graphics 2500)...Failed."), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("(Package ID: 1001010, Veyra Gigabit Ethernet Connection)...Success."),
              std::string::npos)
        << "the run goes on with the next package";
    EXPECT_NE(Log().find("Setup installation of driver failed! (ID: 1001050)"), std::string::npos);
}

namespace {

// A repository of applications whose setup programs note their ID in the machine's order.txt.
struct DependencyFixture : ::testing::Test {
    twtest::TempDir dir;
    std::string product = twtest::MakeProductFolder(
        dir / "product", true,
        "[PATHS]\r\nXML_PATH=..\\repo\\xml\r\nDRIVER_PATH=..\\repo\\driver\r\nSOFTWARE_PATH=.."
        "\\repo\\software\r\n[CONFIG]\r\nINSTALL_SETTLE_SECONDS=0\r\nINF_SETTLE_SECONDS=0\r\n");
    std::string repo = dir / "repo";
    std::string machine = twtest::MakeProfile(dir / "machine", twtest::kVeyraDesktopJson);

    void Application(const std::string& id, const std::string& sequence, bool runnable = true) {
        twtest::WriteFile(
            repo + "/xml/" + id + ".xml",
            "<APPLICATION><PACKAGENAME>" + id + ".zip</PACKAGENAME><PACKAGEID>" + id +
                "</PACKAGEID><DESCRIPTION>App " + id +
                "</DESCRIPTION><SETUPFILE>setup.exe</SETUPFILE><SETUPPARAMETER>/s</"
                "SETUPPARAMETER><REBOOT>no</REBOOT><RELEASEDATE/><VERSION/><MANUFACTURER/><CRC/>"
                "<APPLANG>*</APPLANG><OPERATINGSYSTEMS><OS S=\"" +
                sequence +
                "\">Win10x64</OS></OPERATINGSYSTEMS><DETECTINSTALL><REGKEYS/>"
                "</DETECTINSTALL></APPLICATION>");
        fs::create_directories(repo + "/software");
        twtest::MakeZip(repo + "/software/" + id + ".zip",
                        {{"setup.exe", runnable ? "#!/bin/sh\necho " + id +
                                                      " >> \"$TARNWELL_MACHINE/order.txt\"\n"
                                                : "not a program"}});
    }
    twtest::ProcessResult Run(const std::string& catalogPackages,
                              const std::vector<std::string>& args) {
        twtest::WriteFile(repo + "/xml/twmain.xml",
                          "<TARNWELL><SYSTEMS><SYSTEM><WMI1>VB-4120</WMI1>" + catalogPackages +
                              "</SYSTEM></SYSTEMS></TARNWELL>");
        twtest::RunOptions options;
        options.env["TARNWELL_MACHINE"] = machine;
        return twtest::Run(product + "/twcmd", args, options);
    }
    std::string Order() { return twtest::ReadFile(machine + "/order.txt"); }
};

const char* kParentWithDependencies =
    "<PACKAGE><PACKAGEID TYPE=\"\" METHOD=\"dynamic\">2000001</PACKAGEID><DEPENDENCIES>"
    "<PACKAGEID TYPE=\"post\" METHOD=\"dynamic\">2000003</PACKAGEID>"
    "<PACKAGEID TYPE=\"PRE\" METHOD=\"dynamic\">2000002</PACKAGEID>"
    "</DEPENDENCIES></PACKAGE>"
    "<PACKAGE><PACKAGEID TYPE=\"\" METHOD=\"dynamic\">2000009</PACKAGEID><DEPENDENCIES/>"
    "</PACKAGE>";

}  // namespace

TEST_F(DependencyFixture, DependenciesAreInstalledBeforeAndAfterTheirParent) {
    Application("2000001", "20");
    Application("2000002", "30");
    Application("2000003", "10");
    Application("2000009", "40");
    twtest::ProcessResult r = Run(kParentWithDependencies, {"/APP"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Order(), "2000002\n2000001\n2000003\n2000009\n")
        << "pre, parent, post, then the next package; dependencies are not packages of their own";
    EXPECT_NE(r.out.find("Installing application 1 of 2 (Package ID: 2000001"), std::string::npos)
        << r.out;
}

TEST_F(DependencyFixture, AParentThatFailsGetsNoPostDependencies) {
    Application("2000001", "20", false);
    Application("2000002", "30");
    Application("2000003", "10");
    Application("2000009", "40");
    twtest::ProcessResult r = Run(kParentWithDependencies, {"/APP"});
    EXPECT_EQ(r.exitCode, 40) << r.out;
    EXPECT_EQ(Order(), "2000002\n2000009\n");
    std::string log = twtest::ReadFile(product + "/twcmd.log.xml");
    EXPECT_NE(log.find("Application installation failed! (ID: 2000001)"), std::string::npos);
}
