/*
 * Tests self-update: the fixture enables SELFUPDATE in config.ini and marks the installed read-me
 * as version 4.15. Publish packs a 4.16 read-me, the current config and stripped copies of the
 * three programs into the archive that the service offers. The fixture's Serve runs the service
 * with a version block and an instant-update URL. The tests cover a successful update relay,
 * updates whose download fails its check, /install copying, and which folders /cleanupinstall
 * removes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "DemoFixture.h"
#include "ServiceProcess.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A demo product that may update itself, against twservice offering a newer version.
struct SelfUpdateFixture : DemoFixture {
    std::string temp = machine + "/drives/C/Windows/Temp";

    SelfUpdateFixture() {
        std::string config = twtest::ReadFile(product + "/config.ini");
        size_t at = config.find("SELFUPDATE=\"0\"");
        // 14 is the length of SELFUPDATE="0". The demo config must contain that text, since
        // replace throws std::out_of_range when find returns npos.
        config.replace(at, 14, "SELFUPDATE=\"1\"");
        twtest::WriteFile(product + "/config.ini", config);
        twtest::WriteFile(product + "/twcmd_README.txt", "version 4.15\n");
        twtest::WriteFile(machine + "/drives/C/ProgramData/Veyra/Tarnwell/webstatus.dat", "1");
    }
    // The newer version: today's programs with a new read-me.
    void Publish() {
        std::vector<twtest::ZipEntry> files{
            {"twcmd_README.txt", "version 4.16\n"},
            {"config.ini", twtest::ReadFile(product + "/config.ini")}};
        // Each program is stripped with objcopy into the test folder and stored with its
        // executable flag set, so the updated copy can run.
        for (const char* program : {"twcmd", "TarnwellCore64", "libTarnwellCore.so"}) {
            // Without their debugging sections the archive is a tenth of the size.
            const std::string stripped = dir / (std::string(program) + ".stripped");
            twtest::Run("/usr/bin/objcopy", {"--strip-debug", product + "/" + program, stripped});
            twtest::ZipEntry e{program, twtest::ReadFile(stripped)};
            e.executable = true;
            files.push_back(e);
        }
        fs::create_directories(repository + "/product");
        twtest::MakeZip(repository + "/product/TarnwellInstant.zip", files);
    }
    void Serve(const std::string& instantUrl) {
        DemoFixture::Serve({"--version-blocked", "--instant-url", instantUrl}, true, true);
    }
    // Looks in the machine's Temp folder for any entry whose name begins with the update-folder
    // prefix (rfind at position 0 is a prefix test). If Temp is missing, the error_code leaves the
    // loop empty and the result is false.
    bool TempFolderLeft() {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(temp, ec)) {
            if (e.path().filename().string().rfind("Tarnwell", 0) == 0)
                return true;
        }
        return false;
    }
    // Whether the relay has ended: no temporary folder and no marker left.
    bool RelayEnded(int seconds) {
        // Checks every 100 ms, seconds*10 times: 30 seconds means 300 checks.
        for (int i = 0; i < seconds * 10; ++i) {
            if (!TempFolderLeft() && !twtest::Exists(product + "/update.lock"))
                return true;
            usleep(100000);
        }
        return false;
    }
};

// Exit code 155 means the run handed over to the update. The events log must show the /install and
// /cleanupInstall runs, and the read-me must read 4.16 once the relay ends.
TEST_F(SelfUpdateFixture, ANewerVersionReplacesTheProgramsAndLeavesNothingBehind) {
    Publish();
    Serve("@DOWNLOAD@/product/TarnwellInstant.zip");
    twtest::ProcessResult r = Twcmd({"/WEB", "/LIST"});
    EXPECT_EQ(r.exitCode, 155) << r.out;
    EXPECT_NE(r.out.find("Starting download of new Tarnwell version."), std::string::npos);
    ASSERT_TRUE(RelayEnded(30)) << "the temporary folder or update.lock stayed";
    EXPECT_EQ(twtest::ReadFile(product + "/twcmd_README.txt"), "version 4.16\n");
    std::string events = twtest::ReadFile(machine + "/events.log");
    EXPECT_NE(events.find("/install="), std::string::npos) << events;
    EXPECT_NE(events.find("/cleanupInstall=\""), std::string::npos) << events;
    EXPECT_EQ(Twcmd({"/?"}).exitCode, 0) << "the updated copy works";
}

// Each broken download must end with 157, the 4.15 read-me still in place, no temporary folder and
// a working program.
TEST_F(SelfUpdateFixture, AnUpdateThatFailsItsCheckLeavesTheOldCopyWorking) {
    Publish();
    struct Case {
        const char* why;
        std::string url;  // "@DOWNLOAD@" is the verified HTTPS host
    } cases[] = {
        {"plain HTTP, no check value", "@PLAIN@/product/TarnwellInstant.zip"},
        {"not an archive", "@DOWNLOAD@/product/broken.zip"},
        {"no such file", "@DOWNLOAD@/product/missing.zip"},
    };
    twtest::WriteFile(repository + "/product/broken.zip", "PK\x03\x04 truncated");
    for (const Case& c : cases) {
        // Serves once with a dummy URL only to learn the plain HTTP address. substr(7) then drops
        // the seven-character @PLAIN@ placeholder.
        Serve("x");  // the plain host's address is known once the service runs
        std::string url = c.url;
        if (url.rfind("@PLAIN@", 0) == 0)
            url = service->http() + url.substr(7);
        Serve(url);
        twtest::ProcessResult r = Twcmd({"/WEB", "/LIST"});
        EXPECT_EQ(r.exitCode, 157) << c.why << "\n" << r.out;
        EXPECT_EQ(twtest::ReadFile(product + "/twcmd_README.txt"), "version 4.15\n") << c.why;
        EXPECT_FALSE(TempFolderLeft()) << c.why;
        EXPECT_EQ(Twcmd({"/?"}).exitCode, 0) << c.why;
    }
}

}  // namespace

namespace {

// The first case installs into a quoted path that contains a space. The second points below a
// file, which cannot be a folder, and expects the machine's fallback folder.
TEST_F(SelfUpdateFixture, InstallCopiesTheProductAndStartsTheCleanUpThere) {
    struct Case {
        std::string argument;  // after "/install="
        std::string installedIn;
    } cases[] = {
        {"\"" + (dir / "target dir") + "\"", dir / "target dir"},
        // A folder that cannot be written: the fallback folder of the machine.
        {product + "/config.ini/sub", machine + "/drives/C/Program Files/Veyra/Tarnwell Instant"},
    };
    fs::create_directories(dir / "target dir");
    for (const Case& c : cases) {
        twtest::ProcessResult r = Twcmd({"/install=" + c.argument});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        for (const char* file : {"twcmd", "libTarnwellCore.so", "config.ini", "twcmd_README.txt"})
            EXPECT_TRUE(twtest::Exists(c.installedIn + "/" + file)) << c.installedIn << file;
        std::string events = twtest::ReadFile(machine + "/events.log");
        EXPECT_NE(events.find(c.installedIn + "/twcmd"), std::string::npos) << events;
        EXPECT_NE(events.find("/cleanupInstall=\"" + product + "\""), std::string::npos);
    }
    // The clean-up started from there never deletes a folder that is not an update folder.
    usleep(500000);
    EXPECT_TRUE(twtest::Exists(product + "/twcmd"));
}

TEST_F(SelfUpdateFixture, TheCleanUpRemovesOnlyATemporaryUpdateFolderAndTheMarker) {
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {{"Tarnwell0a1b2c3d", true}, {"Tarnwell0a1b2c3", false}, {"Programs", false}};
    for (const Case& c : cases) {
        const std::string folder = temp + "/" + c.name;
        twtest::WriteFile(folder + "/twcmd", "old");
        twtest::WriteFile(product + "/update.lock", "2026-12-16 12:00:00\n");
        EXPECT_EQ(Twcmd({"/cleanupinstall=\"" + folder + "\""}).exitCode, 0);
        EXPECT_EQ(!twtest::Exists(folder), c.removed) << c.name;
        EXPECT_FALSE(twtest::Exists(product + "/update.lock")) << c.name;
    }
}

}  // namespace
