/*
 * Drives the engine singleton through BIOS flashes on a temporary machine profile, with shell
 * scripts as the flash tool and its batch file. The fixture loads a one-package offer from XML,
 * zips tool and batch, queues the package and runs Install. It judges the outcome by the reboot
 * flags, the status messages sent to a callback, and whether the offer remains. Other tests cover
 * the engine replacing a known older batch, which downloaded packages may be flashed, the rule
 * that switches some boards off instead of rebooting, and the batch's message for each tool exit
 * code. The engine is shared by every test, so each resets its lists and flags and calls Finalize.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <pugixml.hpp>

#include "ScopedPlatform.h"
#include "ServiceProcess.h"
#include "TestSupport.h"
#include "install/data/RomtideBatch.h"
#include "model/DownloadPackage.h"
#include "public/BIOSUpdate.h"
#include "public/Tarnwell.h"
#include "public/XmlLog.h"

namespace {

// The engine on a desktop of the maker, flashing a BIOS package whose flash tool is a script.
struct FlashFixture : ::testing::Test {
    // Declared first so it outlives the platform and everything the engine wrote under it.
    twtest::TempDir dir;
    // Built in the constructor before Init, and destroyed only after the destructor body has
    // finalized the engine.
    std::unique_ptr<twtest::ScopedPlatform> platform;
    // A reference to the process-wide engine; any state left in it carries into the next test
    // unless reset.
    CTarnwell& engine = CTarnwell::Instance();
    // Every status message with its parameters in the order sent; Flash clears it before Install,
    // so Sent sees only that run.
    std::vector<std::pair<eStatusMessage, std::vector<std::string>>> messages;
    bool Notify(eStatusMessage m, const std::vector<std::string>& p) {
        messages.emplace_back(m, p);
        return true;
    }
    // Binds Notify on this fixture; the engine outlives the fixture, so the destructor must remove
    // it.
    CTarnwell::TTarnwellMsgCallback<FlashFixture> callback{this, &FlashFixture::Notify};

    FlashFixture() {
        platform = std::make_unique<twtest::ScopedPlatform>(
            twtest::MakeProfile(dir / "m", twtest::kVeyraDesktopJson));
        // Init runs after the platform exists, so the engine reads this machine profile.
        engine.Init(ExecutableCommandLine);
        // Clearing the lists and both reboot flags gives every test the same starting state,
        // whatever ran before.
        engine.ResetInstallationFiles();
        engine.SetRebootRequired(false);
        engine.SetForceReboot(false);
        engine.AddMsgCallback(&callback);
    }
    ~FlashFixture() override {
        // The callback is removed first, so cleanup never calls into a fixture being destroyed.
        engine.RemoveMsgCallback(&callback);
        engine.ResetInstallationFiles();
        engine.Finalize();
    }
    // Offers a BIOS package whose batch ends with `exitCode`, and flashes it.
    bool Flash(int exitCode, bool withBatch = true, std::vector<twtest::ZipEntry> extra = {}) {
        pugi::xml_document doc;
        doc.load_string(
            "<BIOSPackages><BIOSPackage><PackageID>9001010</PackageID><Name>BIOS</Name>"
            "<VersionMajor>1</VersionMajor><VersionMinor>20</VersionMinor><Date>20160131</Date>"
            "<Url>bios.zip</Url><Size>1</Size><UpdateOnReboot>false</UpdateOnReboot>"
            "<MessageBefore/></BIOSPackage></BIOSPackages>");
        // LoadXml makes the single package in this XML the current offer, which GetPackage then
        // returns.
        engine.GetBIOSUpdate()->LoadXml(doc);
        CBIOSPackage* package = engine.GetBIOSUpdate()->GetPackage();
        // The tool prints numbered messages with CR LF line ends, and message 1036 wraps onto a
        // second line; the failure text is taken from this output.
        std::vector<twtest::ZipEntry> files{
            {"RomTide.exe",
             "#!/bin/sh\nprintf '1035\\tDowngrading is prohibited.\\r\\n1036\\tThe BIOS version is "
             "not\\r\\n compatible.\\r\\n1037\\tAccess denied.\\r\\n'\n"}};
        files.insert(files.end(), extra.begin(), extra.end());
        // The batch writes the wanted code to the file named by TARNWELL_EXIT_CODE_FILE and exits
        // with 1; code 0 still counts as success, so the engine goes by the file, not by the exit
        // status.
        if (withBatch)
            files.push_back({"RomTide2.bat", "#!/bin/sh\necho " + std::to_string(exitCode) +
                                                 " > \"$TARNWELL_EXIT_CODE_FILE\"\nexit 1\n"});
        twtest::MakeZip(dir / "bios.zip", files);
        engine.AddBIOSUpdateToInstall(package);
        package->SetPath(dir / "bios.zip");
        // Cleared here so Sent reports only messages from this Install.
        messages.clear();
        engine.Install();
        // A successful flash shows as the engine asking for a reboot.
        return engine.IsRebootRequired();
    }
    // True if any message of kind m was recorded since the last clear.
    bool Sent(eStatusMessage m) {
        for (auto& [kind, p] : messages) {
            if (kind == m)
                return true;
        }
        return false;
    }
};

}  // namespace

TEST_F(FlashFixture, ExitCodesZeroOneAnd400AreSuccessfulFlashes) {
    // 1 is "finished but reported a warning": flashed all the same.
    for (int code : {0, 1, 400}) {
        // A success in the previous round leaves the reboot flag set, so it is cleared each round.
        engine.SetRebootRequired(false);
        EXPECT_TRUE(Flash(code)) << code;
        // A successful flash also forces the reboot.
        EXPECT_TRUE(engine.ForceReboot());
        EXPECT_TRUE(Sent(SoftwareInstallationFinished));
        EXPECT_EQ(engine.GetBIOSUpdate()->GetPackage(), nullptr) << "the offer is used up";
        engine.ResetInstallationFiles();
    }
}

// Code 1036 is explained in the tool's output; the message is taken from that line, with the CR LF
// inside it removed, so not and compatible join with no space.
TEST_F(FlashFixture, AFailedFlashIsExplainedByTheToolsOwnText) {
    EXPECT_FALSE(Flash(1036));
    ASSERT_TRUE(Sent(BiosUpdateFailed));
    for (auto& [kind, p] : messages) {
        if (kind == BiosUpdateFailed) {
            EXPECT_EQ(p[0],
                      "Romtide returned an error: The BIOS version is notcompatible. (Error code: "
                      "1036)");
            // The second parameter carries the raw code as text.
            EXPECT_EQ(p[1], "1036");
        }
    }
    EXPECT_TRUE(Sent(SoftwareInstallationFailed));
    EXPECT_NE(engine.GetBIOSUpdate()->GetPackage(), nullptr) << "the offer remains";

    engine.ResetInstallationFiles();
    // The folder unpacked by the first run is removed so its batch cannot run again.
    std::filesystem::remove_all(engine.GetExtractionPath() + "/9001010");
    // Without RomTide2.bat in the zip nothing runs: no BIOS failure message, yet the installation
    // still fails.
    EXPECT_FALSE(Flash(0, false));
    EXPECT_FALSE(Sent(BiosUpdateFailed)) << "no batch file: nothing ran";
    EXPECT_TRUE(Sent(SoftwareInstallationFailed));
}

// The zip brings the known older batch as RomTide.bat and no RomTide2.bat; the engine writes its
// own RomTide2.bat into the package folder and runs it, and the tool reports 400.
TEST_F(FlashFixture, TheKnownOlderBatchIsReplacedByTheEnginesOwn) {
    const std::string oldBatch = twtest::ReadFile(twtest::TestDataFile("RomTide-old.bat"));
    const twtest::ZipEntry tool{"ROMTIDE.exe",
                                "#!/bin/sh\necho 400 > \"$TARNWELL_EXIT_CODE_FILE\"\n"};
    EXPECT_TRUE(Flash(0, false, {{"RomTide.bat", oldBatch}, tool}));
    EXPECT_TRUE(Sent(SoftwareInstallationFinished));
    EXPECT_TRUE(twtest::Exists(engine.GetExtractionPath() + "/9001010/RomTide2.bat"));

    // Any other batch of that name is not the known one: nothing runs.
    engine.ResetInstallationFiles();
    engine.SetRebootRequired(false);
    // The earlier RomTide2.bat is removed so the second attempt cannot fall back on it.
    std::filesystem::remove_all(engine.GetExtractionPath() + "/9001010");
    // One added comment line is enough to make the batch unknown: nothing is written or run.
    EXPECT_FALSE(Flash(0, false, {{"RomTide.bat", oldBatch + "# changed\n"}, tool}));
    EXPECT_FALSE(Sent(BiosUpdateFailed));
    EXPECT_TRUE(Sent(SoftwareInstallationFailed));
}

// One zip is served over verified HTTPS, over plain HTTP, and by a second service that announces
// 100 bytes more than it sends. The batch touches a file in the machine folder, so a flash is seen
// on disk.
TEST_F(FlashFixture, OnlyABiosPackageThatPassesTheTransferCheckIsFlashed) {
    std::filesystem::create_directories(dir / "repo");
    twtest::MakeZip(dir / "repo/bios.zip",
                    {{"RomTide2.bat", "#!/bin/sh\ntouch \"$TARNWELL_MACHINE/flashed\"\n"}});
    twtest::ServiceProcess service(dir / "repo", dir.path(), {}, true);
    std::filesystem::create_directories(dir / "short");
    twtest::ServiceProcess shortService(dir / "repo", dir / "short", {"--overstate", "100"});
    // Both services' certificates go into the trusted roots, so the short service is judged by its
    // length, not its certificate.
    twtest::WriteFile(
        dir / "m/trusted-roots.pem",
        twtest::ReadFile(service.certificate()) + twtest::ReadFile(shortService.certificate()));
    engine.SetInternetMode(true);  // BIOS offers come from the web service only
    struct Case {
        std::string base;
        bool flashed;
    } cases[] = {
        {service.https(), true},  // verified HTTPS
        {service.http(), false},  // plain HTTP without a check value: not to be trusted
        // Verified HTTPS that sends less than it announced, after a flash that left its
        // folder behind: neither the short file nor the old folder's batch runs.
        {service.https(), true},
        {shortService.https(), false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir / "m/flashed");
        // Only before the HTTP case is the package folder removed; the short case finds the folder
        // of the HTTPS flash before it, so it also checks that no old batch runs.
        if (c.base == service.http())
            std::filesystem::remove_all(engine.GetExtractionPath() + "/9001010");
        engine.SetRebootRequired(false);
        pugi::xml_document doc;
        doc.load_string(
            ("<BIOSPackages><BIOSPackage><PackageID>9001010</PackageID><Name>BIOS</Name>"
             "<VersionMajor>1</VersionMajor><VersionMinor>20</VersionMinor><Date>20160131"
             "</Date><Url>" +
             c.base +
             "/bios.zip</Url><Size>1</Size><UpdateOnReboot>false</UpdateOnReboot>"
             "<MessageBefore/></BIOSPackage></BIOSPackages>")
                .c_str());
        engine.GetBIOSUpdate()->LoadXml(doc);
        engine.AddBIOSUpdateToInstall(engine.GetBIOSUpdate()->GetPackage());
        ASSERT_EQ(engine.GetDownloadPackageCount(), 1);
        engine.StartDownload(true);
        // FileSize matches the announced size, which for the short service is 100 bytes over the
        // real file.
        EXPECT_EQ(engine.GetDownloadPackages()[0]->FileSize,
                  std::filesystem::file_size(dir / "repo/bios.zip") +
                      (c.base == shortService.https() ? 100 : 0))
            << c.base << ": the file was fetched";
        // A nonzero DownloadStatus marks an accepted download; it must agree with whether the case
        // may be flashed.
        EXPECT_EQ(engine.GetDownloadPackages()[0]->DownloadStatus != 0, c.flashed)
            << c.base << ": and accepted or refused";
        messages.clear();
        engine.Install();
        EXPECT_EQ(twtest::Exists(dir / "m/flashed"), c.flashed) << c.base;
        EXPECT_EQ(Sent(SoftwareInstallationFinished), c.flashed) << c.base;
        EXPECT_EQ(engine.IsRebootRequired(), c.flashed) << c.base;
        // Both lists are cleared so each case queues its package afresh.
        engine.ResetDownloadFiles();
        engine.ResetInstallationFiles();
    }
}

// Some older boards must be switched off after a flash while their BIOS predates a fixed date.
TEST(BiosShutdownRule, OnlyListedBoardsWithAnOlderBiosAreSwitchedOff) {
    struct Case {
        const char* board;
        const char* releaseDate;
        bool shutdown;
    };
    // Board names are matched with case; a 20151231 release date is older than the cut-off and
    // 20160202 is not; an empty date counts as older.
    const Case cases[] = {
        {"VB-4110A", "20151231000000.000000+000", true},
        {"vb-4110a", "20151231000000.000000+000", false},  // the list is matched as written
        {"VB-4110A", "20160202000000.000000+000", false},
        {"VB-4120", "20150101000000.000000+000", false},
        {"VB-5120A", "", true},  // no date is older than any date
    };
    for (const Case& c : cases) {
        twtest::TempDir dir;
        // Machine data as the engine reads it: board maker and product from Win32_BaseBoard,
        // release date from Win32_BIOS.
        const std::string json =
            std::string(R"({"wmi": {"root\\cimv2": {"Win32_BaseBoard": [{"Manufacturer": "Veyra", )"
                        R"("Product": ")") +
            c.board + R"("}], "Win32_BIOS": [{"ReleaseDate": ")" + c.releaseDate + R"("}]}}})";
        twtest::ScopedPlatform platform(twtest::MakeProfile(dir / "m", json));
        CTarnwell& engine = CTarnwell::Instance();
        engine.Init(ExecutableCommandLine);
        engine.SetShutdownInsteadOfReboot(false);
        // The global log is pointed into this round's folder, so the success line can be searched
        // for in it.
        g_log.SetLogFilePath(dir / "log/Tarnwell.log.xml");
        g_log.Enable();
        pugi::xml_document doc;
        doc.load_string(
            "<BIOSPackages><BIOSPackage><PackageID>9001011</PackageID><Name>BIOS</Name>"
            "<VersionMajor>1</VersionMajor><VersionMinor>20</VersionMinor><Date>20160131</Date>"
            "<Url>bios.zip</Url><Size>1</Size><UpdateOnReboot>false</UpdateOnReboot>"
            "<MessageBefore/></BIOSPackage></BIOSPackages>");
        engine.GetBIOSUpdate()->LoadXml(doc);
        CBIOSPackage* package = engine.GetBIOSUpdate()->GetPackage();
        twtest::MakeZip(dir / "bios.zip", {{"RomTide2.bat", "#!/bin/sh\nexit 0\n"}});
        engine.AddBIOSUpdateToInstall(package);
        package->SetPath(dir / "bios.zip");
        engine.Install();
        // Every case flashes successfully and asks for a reboot; only the shutdown flag differs.
        EXPECT_TRUE(engine.IsRebootRequired()) << c.board << " " << c.releaseDate;
        EXPECT_EQ(engine.DoShutdownInsteadOfReboot(), c.shutdown)
            << c.board << " " << c.releaseDate;
        EXPECT_NE(twtest::ReadFile(g_log.GetLogFilePath())
                      .find("BIOS Update installation was successful."),
                  std::string::npos);
        // The engine and the global log are shared by every round, so flags are cleared, the
        // engine finalized and the log disabled before the next temporary folder takes over.
        engine.ResetInstallationFiles();
        engine.SetRebootRequired(false);
        engine.SetForceReboot(false);
        engine.SetShutdownInsteadOfReboot(false);
        engine.Finalize();
        g_log.Disable();
    }
}

// Runs the engine's own batch text with a tool script that writes CODE to the exit-code file, then
// checks that the batch prints done with return code N followed by that code's message.
TEST(FlashBatch, EveryExitCodeOfTheFlashToolIsExplained) {
    twtest::TempDir dir;
    twtest::WriteFile(dir / "RomTide2.bat", tw::bios::kRomtideBatch);
    twtest::WriteFile(dir / "ROMTIDE.exe",
                      "#!/bin/sh\necho \"$CODE\" > \"$TARNWELL_EXIT_CODE_FILE\"\n");
    struct Case {
        int code;
        const char* message;
    } cases[] = {
        {0, "The BIOS update has finished successfully and it will take effect after reboot."},
        {1,
         "The BIOS update has finished but reported a warning.\nThe BIOS update has finished "
         "successfully"},
        {3, "General error\nThe BIOS file may not fit this hardware."},
        {5, "Syntax error in command line"},
        {9, "No valid BIOS file found!"},
        {20, "Insufficient disk space"},
        {25, "The requested operation requires elevation."},
        {40, "Missing confirmations for action"},
        {100, "Insufficient privileges"},
        {300, "seems to be damaged!\nPlease uninstall or reinstall Romtide."},
        {301, "Computer needs to be restarted before Romtide can run."},
        {302, "'Sentrel Instant' is already running."},
        {303, "An incompatible application is currently running."},
        {304, "Sentrel 5 installed."},
        {305, "Unsupported operating system."},
        {306, "Insufficient privileges"},
        {308, "Execution interrupted without system modifications"},
        {500, "Internal error."},
        {1024, "Bitlocker protected drives"},
        {1026, "The battery capacity couldn't be recognized. Please do not \nuse /W parameter."},
        {1027, "The battery is not attached."},
        {1028, "Please charge the battery \nand try again."},
        {1029, "Could not recognize battery capacity"},
        {1030, "plug in charged battery and \ntry again."},
        {1031, "AC adapter is not connected"},
        {1032, "Could not recognize AC adapter"},
        {1033, "Please connect AC adapter \nand do not use /W parameter."},
        {1034, "/IGNOREAC parameter is not supported on this system."},
        {1035, "Downgrading to this BIOS version is prohibited."},
        {1036, "not update compatible"},
        {1040, "Access denied."},
    };
    for (const Case& c : cases) {
        twtest::RunOptions options;
        options.env["CODE"] = std::to_string(c.code);
        options.env["TARNWELL_EXIT_CODE_FILE"] = dir / "code";
        // The shell first changes into the folder, so the batch finds the tool by a relative name.
        twtest::ProcessResult r = twtest::Run(
            "/bin/sh", {"-c", "cd \"" + dir.path() + "\" && sh RomTide2.bat EMBEDDED /NRB"},
            options);
        const std::string done = "done with return code " + std::to_string(c.code) + "\n";
        const size_t at = r.out.find(done);
        ASSERT_NE(at, std::string::npos) << c.code << "\n" << r.out;
        const std::string message = r.out.substr(at + done.size());
        // Only text before This window is searched, so a match in a closing note does not count.
        EXPECT_NE(message.substr(0, message.find("This window")).find(c.message), std::string::npos)
            << c.code << "\n"
            << r.out;
        // The exit-code file must hold the tool's code followed by exactly one line end.
        EXPECT_EQ(twtest::ReadFile(dir / "code"), std::to_string(c.code) + "\n") << c.code;
    }
}
