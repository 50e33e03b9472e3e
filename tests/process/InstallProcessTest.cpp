/*
 * Runs the command-line tool against the demo repository and against small repositories built by
 * InstallFixture. The tests check what gets installed, in which order, and what the console, log,
 * event file and registry show afterwards. InstallFixture writes package descriptions and archives
 * and collects the offered packages in catalog. It writes the catalog only when Run is called, so
 * the Offer calls made before Run decide what is listed. Its setup scripts append their package ID
 * to order.txt, which records the order in which they ran, and Machine rebuilds the simulated
 * machine so a test can switch between 32- and 64-bit systems.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "DemoFixture.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

using twtest::Count;

}  // namespace

TEST_F(DemoFixture, InstallingTheOfferedDriversLeavesNoneToOffer) {
    twtest::ProcessResult r = Twcmd({"/DRV"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Only the first and last of the five driver lines are checked, plus the rescan line that
    // follows the pass.
    for (const char* line :
         {"Installing driver 1 of 5 (Package ID: 1001030, PCI Express Root Port)...Success.",
          "Installing driver 5 of 5 (Package ID: 1001040, USB 2.0 Card Reader)...Success.",
          "Checking for additional devices..."}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
    std::string events = twtest::ReadFile(machine + "/events.log");
    EXPECT_EQ(Count(events, "\tDriverInstall\t"), 5u) << events;
    // The run creates a restore point named after the product in the event log.
    EXPECT_NE(events.find("\tRestorePoint\tTarnwell"), std::string::npos);
    // 1001050 is installed by its setup program with /s, not from an INF.
    EXPECT_NE(events.find("1001050/setup.exe\" /s"), std::string::npos)
        << "the graphics driver comes with its setup program";
    std::string log = Log();
    EXPECT_NE(log.find("Starting 64-bit Inf driver installation: 1001010 "), std::string::npos);
    EXPECT_NE(log.find("64-bit Inf driver installation was successful. (ID: 1001010)"),
              std::string::npos);
    EXPECT_NE(log.find("Setup installation of driver was successful. (ID: 1001050)"),
              std::string::npos);
    EXPECT_EQ(twtest::ReadFile(machine + "/registry.reg").find("TarnwellRescan"), std::string::npos)
        << "the command line never registers the rescan after a restart";

    // Listing again shows no driver left to offer, so each install changed the machine's driver
    // state.
    twtest::ProcessResult again = Twcmd({"/LIST"});
    EXPECT_NE(again.out.find("0 Driver(s) found."), std::string::npos) << again.out;
    EXPECT_TRUE(Listed(again.out).empty());
}

TEST_F(DemoFixture, EverythingInstalledThenTheAllowedReboot) {
    twtest::ProcessResult r = Twcmd({"/WIN", "/DRV", "/APP", "/ARB"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The rescan after the installs lists 2001010 again, yet it is installed only once.
    EXPECT_EQ(Count(r.out, "(Package ID: 2001010, Veyra Power Manager)...Success."), 1u)
        << "installed once although the rescan lists it again";
    EXPECT_EQ(Count(r.out, "Package ID: 3001020"), 1u) << "the update is installed once";
    EXPECT_NE(r.out.find("Initializing reboot..."), std::string::npos) << r.out;
    EXPECT_NE(twtest::ReadFile(machine + "/events.log").find("\tReboot\trestart now"),
              std::string::npos)
        << "an installed update asks for a restart";
    // The update is installed by starting wusa.exe, and the log shows that command.
    EXPECT_NE(Log().find("Starting hotfix installation. (ID: 3001020, 'wusa.exe \""),
              std::string::npos);

    twtest::ProcessResult after = Twcmd({"/LIST"});
    for (const char* line :
         {"0 Driver(s) found.", "0 Application(s) found.", "0 Windows update(s) found."}) {
        EXPECT_NE(after.out.find(line), std::string::npos) << line << "\n" << after.out;
    }
    // With nothing left to install, /ARB only reports that no restart is needed.
    twtest::ProcessResult nothing = Twcmd({"/DRV", "/ARB"});
    EXPECT_NE(nothing.out.find("Reboot parameter set - no reboot required!"), std::string::npos)
        << nothing.out;
    twtest::ProcessResult flagged = Twcmd({"/APP", "/X"});
    // With /X every success is reported as 300. A Unix exit status keeps only the low eight bits,
    // so the process ends with 300 % 256 = 44.
    EXPECT_EQ(flagged.exitCode, 300 % 256) << "/X turns every success into 300";
    EXPECT_NE(flagged.out.find("  300   Success. Reboot required."), std::string::npos);
}

TEST_F(DemoFixture, PackagesByIdAndTheirErrors) {
    // An unknown package ID ends the run with exit code 50.
    EXPECT_EQ(Twcmd({"/PACK:9999999"}).exitCode, 50);
    twtest::ProcessResult r = Twcmd({"/PACK:2001010"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::string registry = twtest::ReadFile(machine + "/registry.reg");
    // The demo setup writes this key, lines separated by CRLF as in a .reg file, so finding it
    // shows the setup ran. The network tools' key must be absent because only the requested
    // package is installed.
    EXPECT_NE(registry.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\PowerManager]\r\n\"Version\"="
                            "\"2.1\""),
              std::string::npos)
        << registry;
    EXPECT_EQ(registry.find("NetTools"), std::string::npos) << "only the package asked for";
}

TEST_F(DemoFixture, ASetupProgramThatCannotStartFailsTheRunAndTheLogSaysWhich) {
    twtest::TempDir source;
    // The graphics archive is replaced by one whose setup.exe cannot run, with an INF beside it.
    twtest::MakeZip(repository + "/driver/GRAPHICS_1001050.zip",
                    {{"setup.exe", "MZ\x90 not a program on this machine"},
                     {"graphics/igdlh64.inf", "[Version]\nDriverVer=11/11/2013,1\n"}});
    twtest::ProcessResult r = Twcmd({"/DRV"});
    EXPECT_EQ(r.exitCode, 40) << r.out;
    EXPECT_NE(r.out.find("(Package ID: 1001050, HD Graphics 2500)...Failed."), std::string::npos)
        << r.out;
    // A failed package does not stop the pass; the LAN driver after it is still installed.
    EXPECT_NE(r.out.find("(Package ID: 1001010, Veyra Gigabit Ethernet Connection)...Success."),
              std::string::npos)
        << "the run goes on with the next package";
    EXPECT_NE(Log().find("Setup installation of driver failed! (ID: 1001050)"), std::string::npos);
}

namespace {

// A repository built by the test for a desktop of the maker with one network adapter. Setup
// programs that run note their package ID in the machine's order.txt.
struct InstallFixture : ::testing::Test {
    twtest::TempDir dir;
    // The product folder points its repository paths at ../repo and sets both settle values to 0.
    std::string product = twtest::MakeProductFolder(
        dir / "product", true,
        "[PATHS]\r\nXML_PATH=..\\repo\\xml\r\nDRIVER_PATH=..\\repo\\driver\r\nSOFTWARE_PATH=.."
        "\\repo\\software\r\nHOTFIX_PATH=..\\repo\\hotfix\r\n[CONFIG]\r\n"
        "INSTALL_SETTLE_SECONDS=0\r\nINF_SETTLE_SECONDS=0\r\n");
    std::string repo = dir / "repo";
    std::string machine;
    std::string catalog;

    // Every test starts on a 64-bit machine that needs no restart after driver installs.
    InstallFixture() { Machine(true, false); }
    // The profile holds one PCI network adapter whose hardware ID the driver packages match, with
    // an older driverDate than theirs. Removing the old machine folder first drops order.txt, the
    // events and any installed state from an earlier case.
    void Machine(bool is64Bit, bool needsReboot) {
        nlohmann::json doc = nlohmann::json::parse(twtest::kVeyraDesktopJson);
        doc["os"] = {{"is64Bit", is64Bit}};
        doc["driverInstallNeedsReboot"] = needsReboot;
        doc["devices"] = {{{"enumerator", "PCI"},
                           {"hardwareIds", {"PCI\\VEN_8086&DEV_1502"}},
                           {"driver", "{4d36e972-e325-11ce-bfc1-08002be10318}\\0001"},
                           {"driverDate", "6-21-2012"},
                           {"matchingDeviceId", "pci\\ven_8086&dev_1502"}}};
        fs::remove_all(dir / "machine");
        machine = twtest::MakeProfile(dir / "machine", doc.dump());
    }
    // Each script appends its ID as one line, so order.txt reads "2000002\n2000001\n" after those
    // two setups ran in that order.
    static std::string Script(const std::string& id) {
        return "#!/bin/sh\necho " + id + " >> \"$TARNWELL_MACHINE/order.txt\"\n";
    }
    // Writes an application description whose OS entry carries sequence as its S attribute and
    // whose REBOOT element holds reboot. It packs setupFile into an archive with setup as content,
    // the ID-noting script when empty, and offers the package.
    void Application(const std::string& id, const std::string& sequence,
                     const std::string& setupFile = "setup.exe", std::string setup = "",
                     const std::string& reboot = "no") {
        if (setup.empty())
            setup = Script(id);
        twtest::WriteFile(repo + "/xml/" + id + ".xml",
                          "<APPLICATION><PACKAGENAME>" + id + ".zip</PACKAGENAME><PACKAGEID>" + id +
                              "</PACKAGEID><DESCRIPTION>App " + id + "</DESCRIPTION><SETUPFILE>" +
                              setupFile +
                              "</SETUPFILE><SETUPPARAMETER>/s</SETUPPARAMETER><REBOOT>" + reboot +
                              "</REBOOT><RELEASEDATE/><VERSION/><MANUFACTURER/><CRC/>"
                              "<APPLANG>*</APPLANG><OPERATINGSYSTEMS><OS S=\"" +
                              sequence +
                              "\">Win10x64</OS></OPERATINGSYSTEMS><DETECTINSTALL><REGKEYS/>"
                              "</DETECTINSTALL></APPLICATION>");
        fs::create_directories(repo + "/software");
        twtest::MakeZip(repo + "/software/" + id + ".zip", {{setupFile, setup}});
        Offer(id);
    }
    // Writes a driver description for the adapter's hardware ID on both Win10x64 and Win10, with
    // the INF under LAN, and escapes & as &amp; for the XML. The archive gets a setup program only
    // when setupFile is given.
    void Driver(const std::string& id, const std::string& setupFile = "") {
        twtest::WriteFile(
            repo + "/xml/" + id + ".xml",
            "<DRIVER><PACKAGENAME>" + id + ".zip</PACKAGENAME><PACKAGEID>" + id +
                "</PACKAGEID><SETUPFILE>" + setupFile +
                "</SETUPFILE><SETUPPARAMETER/><REBOOT>0</REBOOT><CRC/><INFDATA><DATE>3-14-2014"
                "</DATE><VERSION>12.10.30.0</VERSION><INSTALLATIONFILE>LAN\\lan.inf"
                "</INSTALLATIONFILE><MANUFACTURER><NAME>V</NAME><DEVICE><PCIID>PCI\\VEN_8086&amp;"
                "DEV_1502</PCIID><DESCRIPTION>LAN</DESCRIPTION></DEVICE></MANUFACTURER>"
                "<OPERATINGSYSTEMS><OS S=\"1\">Win10x64</OS><OS S=\"1\">Win10</OS>"
                "</OPERATINGSYSTEMS></INFDATA></DRIVER>");
        fs::create_directories(repo + "/driver");
        std::vector<twtest::ZipEntry> files{
            {"LAN/lan.inf", "[Version]\r\nDriverVer=03/14/2014,12.10.30.0\r\n"}};
        if (!setupFile.empty())
            files.push_back({setupFile, Script(id)});
        twtest::MakeZip(repo + "/driver/" + id + ".zip", files);
        Offer(id);
    }
    // Appends one catalog entry; dependencies is raw XML placed inside DEPENDENCIES.
    void Offer(const std::string& id, const std::string& dependencies = "") {
        catalog += "<PACKAGE><PACKAGEID TYPE=\"\" METHOD=\"dynamic\">" + id +
                   "</PACKAGEID><DEPENDENCIES>" + dependencies + "</DEPENDENCIES></PACKAGE>";
    }
    // The catalog is rewritten on every run under the model name VB-4120, so packages offered or
    // cleared since the last run take effect.
    twtest::ProcessResult Run(const std::vector<std::string>& args) {
        twtest::WriteFile(repo + "/xml/twmain.xml",
                          "<TARNWELL><SYSTEMS><SYSTEM><WMI1>VB-4120</WMI1>" + catalog +
                              "</SYSTEM></SYSTEMS></TARNWELL>");
        twtest::RunOptions options;
        options.env["TARNWELL_MACHINE"] = machine;
        return twtest::Run(product + "/twcmd", args, options);
    }
    std::string Order() { return twtest::ReadFile(machine + "/order.txt"); }
    std::string Events() { return twtest::ReadFile(machine + "/events.log"); }
    std::string Log() { return twtest::ReadFile(product + "/twcmd.log.xml"); }
};

// A post and a pre dependency, written in that order and with the pre type in upper case. The
// install order in the test shows that type, not position, decides, and that the type matches
// regardless of case.
const char* kDependencies =
    "<PACKAGEID TYPE=\"post\" METHOD=\"dynamic\">2000003</PACKAGEID>"
    "<PACKAGEID TYPE=\"PRE\" METHOD=\"dynamic\">2000002</PACKAGEID>";

}  // namespace

TEST_F(InstallFixture, DependenciesAreInstalledBeforeAndAfterTheirParent) {
    // 2000002 carries S=30 and its parent S=20, yet 2000002 runs first: a pre dependency goes
    // before its parent whatever its sequence.
    Application("2000002", "30");
    Application("2000003", "10");
    catalog.clear();  // the two are dependencies, not packages of the model
    Application("2000001", "20");
    // The parent's entry is dropped and offered again with its dependencies.
    catalog.clear();
    Offer("2000001", kDependencies);
    Application("2000009", "40");
    twtest::ProcessResult r = Run({"/APP"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Order(), "2000002\n2000001\n2000003\n2000009\n")
        << "pre, parent, post, then the next package";
    // Only the two top-level packages are counted; dependencies do not raise the total.
    EXPECT_NE(r.out.find("Installing application 1 of 2 (Package ID: 2000001"), std::string::npos)
        << r.out;

    // When the parent cannot be installed its post dependency is not either.
    fs::remove(machine + "/order.txt");
    // An archive whose setup.exe is not a program makes the parent fail.
    twtest::MakeZip(repo + "/software/2000001.zip", {{"setup.exe", "not a program"}});
    r = Run({"/APP"});
    EXPECT_EQ(r.exitCode, 40) << r.out;
    // The pre dependency still ran, the post one was skipped, and the next package was still
    // installed.
    EXPECT_EQ(Order(), "2000002\n2000009\n");
    EXPECT_NE(Log().find("Application installation failed! (ID: 2000001)"), std::string::npos);
}

TEST_F(InstallFixture, InstallerPackagesAndTheRebootText) {
    fs::create_directories(machine + "/bin");
    // The script logs its arguments to order.txt, so the expected line shows the exact command:
    // /i, the extracted .msi path and the package's /s parameter.
    twtest::WriteFile(machine + "/bin/msiexec.exe",
                      "#!/bin/sh\necho \"msiexec $*\" >> \"$TARNWELL_MACHINE/order.txt\"\n");
    Application("2000001", "1", "tool.msi", "msi data");
    Application("2000003", "3", "setup.exe", "", "YES");
    twtest::ProcessResult r = Run({"/APP", "/ARB"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Order(), "msiexec /i " + machine +
                           "/drives/C/ProgramData/Veyra/Tarnwell/2000001/tool.msi /s\n2000003\n");
    EXPECT_NE(r.out.find("Initializing reboot..."), std::string::npos)
        << "a reboot text of YES asks for a restart";

    // Because the extension test is case-sensitive, TOOL.MSI is started directly with /s, as the
    // event shows, and fails.
    Application("2000002", "2", "TOOL.MSI", "msi data");  // the test is case-sensitive
    r = Run({"/APP"});
    EXPECT_EQ(r.exitCode, 40) << "TOOL.MSI is not a program" << r.out;
    EXPECT_NE(Events().find("/2000002/TOOL.MSI\" /s"), std::string::npos) << Events();
}

TEST_F(InstallFixture, InfDriversOnEachKindOfSystem) {
    Driver("1000001");
    // Each case picks 32- or 64-bit and whether infinst64.exe sits in the product folder. It then
    // expects a log line, whether the helper started, whether a driver install event appears and
    // whether a restart begins. The machine always needs a restart after driver installs; only the
    // infinst64.exe case skips it.
    struct Case {
        const char* name;
        bool is64Bit;
        bool infinst;
        const char* logLine;
        bool helper;
        bool installed;
        bool reboot;
    } cases[] = {
        {"32-bit Windows installs itself", false, false,
         "32-bit Inf driver installation was successful. (ID: 1000001)", false, true, true},
        {"64-bit Windows asks the helper", true, false,
         "64-bit Inf driver installation was successful. (ID: 1000001)", true, true, true},
        {"infinst64.exe takes over and never asks for a restart", true, true,
         "64-bit Inf driver installation was successful. (ID: 1000001)", false, false, false},
    };
    for (const Case& c : cases) {
        // Machine rebuilds the machine folder, so the events and order.txt start empty for each
        // case.
        Machine(c.is64Bit, true);
        // Removed first so the script from the infinst case does not carry into a later case.
        fs::remove(product + "/infinst64.exe");
        if (c.infinst) {
            twtest::WriteFile(
                product + "/infinst64.exe",
                "#!/bin/sh\necho \"infinst64 $*\" >> \"$TARNWELL_MACHINE/order.txt\"\n");
        }
        twtest::ProcessResult r = Run({"/DRV", "/ARB"});
        EXPECT_EQ(r.exitCode, 0) << c.name << r.out;
        EXPECT_NE(Log().find(c.logLine), std::string::npos) << c.name;
        std::string events = Events();
        EXPECT_EQ(events.find("TarnwellCore64 /createNamedPipe") != std::string::npos, c.helper)
            << c.name << events;
        EXPECT_EQ(events.find("\tDriverInstall\tPCI\\VEN_8086&DEV_1502\t") != std::string::npos,
                  c.installed)
            << c.name << events;
        EXPECT_EQ(r.out.find("Initializing reboot...") != std::string::npos, c.reboot)
            << c.name << r.out;
        if (c.infinst) {
            // infinst64.exe receives "update", the extracted INF path and the hardware ID.
            EXPECT_EQ(Order(), "infinst64 update " + machine +
                                   "/drives/C/ProgramData/Veyra/Tarnwell/1000001/LAN/lan.inf "
                                   "PCI\\VEN_8086&DEV_1502\n");
        }
    }
}

TEST_F(InstallFixture, ADriverWithASetupProgramIsInstalledByItOnly) {
    Driver("1000001", "setup.exe");
    twtest::ProcessResult r = Run({"/DRV"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Only the setup program ran; the INF beside it was not installed separately.
    EXPECT_EQ(Order(), "1000001\n");
    EXPECT_EQ(Events().find("DriverInstall"), std::string::npos) << "the INF is left to it";
    EXPECT_NE(Log().find("Setup installation of driver was successful. (ID: 1000001)"),
              std::string::npos);
}

TEST_F(InstallFixture, APackageThatCannotBeUnpackedIsNotInstalledFromWhatLiesInItsFolder) {
    Driver("1000001", "setup.exe");
    // An earlier run left the package's folder behind; this run's archive is broken.
    const std::string folder = machine + "/drives/C/ProgramData/Veyra/Tarnwell/1000001";
    // A stale setup.exe from an earlier run waits in the package folder and would add "stale" to
    // order.txt if started.
    twtest::WriteFile(folder + "/setup.exe", Script("stale"));
    std::string archive = twtest::ReadFile(repo + "/driver/1000001.zip");
    // Halving the archive leaves it unreadable, so extraction fails.
    twtest::WriteFile(repo + "/driver/1000001.zip", archive.substr(0, archive.size() / 2));
    twtest::ProcessResult r = Run({"/DRV"});
    EXPECT_EQ(r.exitCode, 40) << r.out;
    // Neither the stale setup nor anything else was started.
    EXPECT_FALSE(twtest::Exists(machine + "/order.txt")) << Order();
    std::string log = Log();
    EXPECT_NE(log.find("Package extraction failed! (ID: 1000001)"), std::string::npos);
    EXPECT_NE(log.find("Package 1000001 was not installed: it could not be unpacked or copied."),
              std::string::npos);
}

TEST_F(DemoFixture, ASetupInAFolderWithABlankIsTheOneThatRuns) {
    // The extraction folder has a blank in its name, and its parent holds a program named by
    // the folder's first word: an unquoted command line would start that program instead.
    std::string config = twtest::ReadFile(product + "/config.ini");
    const std::string line = "EXTRACT_PATH=%ProgramData%\\Veyra\\Tarnwell";
    // Dropping the last four characters and appending them after a blank splits the last folder
    // name into two words. The first word matches the program written below.
    config.replace(config.find(line), line.size(), line.substr(0, line.size() - 4) + " well");
    twtest::WriteFile(product + "/config.ini", config);
    // A script at the first word's path, beside the folder; it leaves a marker if an unquoted
    // command line starts it.
    twtest::WriteFile(machine + "/drives/C/ProgramData/Veyra/Tarn",
                      "#!/bin/sh\ntouch \"$TARNWELL_MACHINE/tarn-ran\"\n");
    twtest::ProcessResult r = Twcmd({"/PACK:2001010"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_FALSE(twtest::Exists(machine + "/tarn-ran"))
        << twtest::ReadFile(machine + "/events.log");
    // The event shows the setup started with its full quoted path and /s.
    EXPECT_NE(twtest::ReadFile(machine + "/events.log").find("Tarn well/2001010/setup.exe\" /s"),
              std::string::npos)
        << twtest::ReadFile(machine + "/events.log");
}

TEST_F(DemoFixture, AnOlderVersionsFilesNeverRunAsTheNewOne) {
    // The package's folder holds the setup of an earlier version; the new archive keeps its
    // setup in a folder that the description does not name.
    const std::string folder = machine + "/drives/C/ProgramData/Veyra/Tarnwell/2001010";
    // The old setup would leave a marker if started.
    twtest::WriteFile(folder + "/setup.exe",
                      "#!/bin/sh\ntouch \"$TARNWELL_MACHINE/old-setup-ran\"\n");
    twtest::MakeZip(repository + "/software/PowerManager_2001010.zip",
                    {{"Disk1/setup.exe", "#!/bin/sh\nexit 0\n"}});
    twtest::ProcessResult r = Twcmd({"/PACK:2001010"});
    EXPECT_FALSE(twtest::Exists(machine + "/old-setup-ran")) << r.out;
    // The folder is emptied before extraction, so the old setup.exe is gone and only the new Disk1
    // copy remains.
    EXPECT_FALSE(twtest::Exists(folder + "/setup.exe"));
    EXPECT_TRUE(twtest::Exists(folder + "/Disk1/setup.exe"));
    // The description names setup.exe at the folder root, which no longer exists there, so the
    // install cannot succeed.
    EXPECT_EQ(r.out.find("Success."), std::string::npos) << r.out;
    EXPECT_NE(r.exitCode, 0) << r.out;
}

TEST_F(DemoFixture, ADriverPackageThatFitsTwoDevicesIsInstalledOnBothAndNamesEach) {
    // 1001030 matches two devices on the demo machine: one install each, numbered 1 of 2 and 2 of
    // 2, each with its own device name.
    twtest::ProcessResult r = Twcmd({"/PACK:1001030"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    for (const char* line :
         {"Installing driver 1 of 2 (Package ID: 1001030, PCI Express Root Port)...Success.",
          "Installing driver 2 of 2 (Package ID: 1001030, SMBus Controller)...Success."}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
    const std::string events = twtest::ReadFile(machine + "/events.log");
    EXPECT_EQ(Count(events, "\tDriverInstall\t"), 2u) << events;
    twtest::ProcessResult after = Twcmd({"/LIST"});
    // Afterwards neither device offers the package any longer.
    EXPECT_EQ(after.out.find("1001030"), std::string::npos) << after.out;
}
