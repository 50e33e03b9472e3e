/*
 * Tests CTarnwell's driver install history. UpdateDriverInstallHistory keeps, under a
 * DriverHistory registry key per hardware id, an UpdateCheckCounter for the offered update.
 * BlockDriverInstallByHistory then withholds that update while the installed date stays the same.
 * Settings rewrites the profile's registry file with EnableHistory and
 * BlockDriverInstallByHistory. It drops the platform first and creates a new one afterwards, so
 * the new values are loaded.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "RegKey.h"
#include "ScopedPlatform.h"
#include "TestSupport.h"
#include "public/Tarnwell.h"
#include "public/XmlLog.h"

namespace {

struct HistoryFixture : ::testing::Test {
    twtest::TempDir dir;
    std::string profile = twtest::MakeProfile(dir / "m");
    std::unique_ptr<twtest::ScopedPlatform> platform;
    CTarnwell& engine = CTarnwell::Instance();

    // Each value is appended to a seven-zero prefix to give eight hex digits, so only single
    // digits work.
    void Settings(uint32_t enable, uint32_t block) {
        platform.reset();
        twtest::WriteFile(profile + "/registry.reg",
                          "Windows Registry Editor Version "
                          "5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell]\r\n"
                          "\"EnableHistory\"=dword:0000000" +
                              std::to_string(enable) +
                              "\r\n\"BlockDriverInstallByHistory\"=dword:0000000" +
                              std::to_string(block) + "\r\n");
        platform = std::make_unique<twtest::ScopedPlatform>(profile);
    }
    // Inside the key name the backslash of the hardware id becomes a slash. The counter reads 0
    // when the key or value is absent.
    uint32_t Counter() {
        CCRegKey key(
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell\\DriverHistory\\PCI/VEN_1&DEV_2",
            tw::win::kKeyRead);
        uint32_t value = 0;
        return key.QueryDWORDValue("UpdateCheckCounter", &value) ? value : 0;
    }
};

}  // namespace

TEST_F(HistoryFixture, AnUpdateRecordedOnceIsWithheldWhileTheInstalledDateStays) {
    Settings(1, 1);
    const std::string id = "PCI\\VEN_1&DEV_2";
    // The dates passed are the installed driver's date, then the offered update's date. With no
    // record yet, nothing is withheld.
    EXPECT_FALSE(engine.BlockDriverInstallByHistory(id, "1-1-2013", "2-2-2014"))
        << "no history yet";
    engine.UpdateDriverInstallHistory(id, "1-1-2013", "2-2-2014");
    EXPECT_EQ(Counter(), 1u);
    EXPECT_TRUE(engine.BlockDriverInstallByHistory(id, "1-1-2013", "2-2-2014"));
    // Once the installed date equals the offered one the update has taken effect, and a different
    // offered date is a different package.
    EXPECT_FALSE(engine.BlockDriverInstallByHistory(id, "2-2-2014", "2-2-2014"))
        << "the update took";
    EXPECT_FALSE(engine.BlockDriverInstallByHistory(id, "1-1-2013", "3-3-2015"))
        << "another package";
    engine.UpdateDriverInstallHistory(id, "1-1-2013", "2-2-2014");
    EXPECT_EQ(Counter(), 2u) << "the same update again";
    engine.UpdateDriverInstallHistory(id, "1-1-2013", "3-3-2015");
    // The counter climbs while the same update is offered again and goes back to 1 when another
    // update is recorded.
    EXPECT_EQ(Counter(), 1u) << "a new update starts over";
    // The history key must be written back to the profile's registry file.
    EXPECT_NE(twtest::ReadFile(profile + "/registry.reg").find("DriverHistory\\PCI/VEN_1&DEV_2]"),
              std::string::npos);
}

TEST_F(HistoryFixture, NothingIsKeptOrWithheldWithoutHistoryOrBlocking) {
    const std::string id = "PCI\\VEN_1&DEV_2";
    // With EnableHistory 0 nothing is recorded. With blocking off, the record is kept but nothing
    // is withheld, and BlockedAtLastRuntime is stored as 0.
    Settings(0, 1);
    engine.UpdateDriverInstallHistory(id, "1-1-2013", "2-2-2014");
    EXPECT_EQ(Counter(), 0u);
    Settings(1, 0);
    engine.UpdateDriverInstallHistory(id, "1-1-2013", "2-2-2014");
    EXPECT_FALSE(engine.BlockDriverInstallByHistory(id, "1-1-2013", "2-2-2014"))
        << "blocking is off";
    EXPECT_NE(
        twtest::ReadFile(profile + "/registry.reg").find("\"BlockedAtLastRuntime\"=dword:00000000"),
        std::string::npos);
}

TEST_F(HistoryFixture, OnlyAWindowAsksAboutABlockedDriverAConsoleRunLogsIt) {
    const std::string id = "PCI\\VEN_1&DEV_2";
    // Each pass restarts the engine as a window program or a console program with
    // DisplayPopupIfBlocked set. That line is appended at the end of the file, so it falls under
    // the Tarnwell key written last.
    for (eExecutableType type : {ExecutableGui, ExecutableCommandLine}) {
        Settings(1, 1);
        platform.reset();
        twtest::WriteFile(profile + "/registry.reg",
                          twtest::ReadFile(profile + "/registry.reg") +
                              "\"DisplayPopupIfBlocked\"=dword:00000001\r\n");
        platform = std::make_unique<twtest::ScopedPlatform>(profile);
        // Removing the event log and the XML log makes sure each pass only sees its own message
        // box or log line.
        std::filesystem::remove(profile + "/events.log");
        engine.Init(type);
        const std::string log = dir / "log.xml";
        std::filesystem::remove(log);
        g_log.SetLogFilePath(log);
        g_log.Enable();
        engine.UpdateDriverInstallHistory(id, "1-1-2013", "2-2-2014");
        EXPECT_TRUE(engine.BlockDriverInstallByHistory(id, "1-1-2013", "2-2-2014"));
        const bool asked =
            twtest::ReadFile(profile + "/events.log").find("\tMessageBox\t") != std::string::npos;
        const bool logged = twtest::ReadFile(log).find("will be blocked") != std::string::npos;
        // A window program shows a message box, while a console program writes "will be blocked"
        // to the XML log.
        EXPECT_EQ(asked, type == ExecutableGui) << type;
        EXPECT_EQ(logged, type == ExecutableCommandLine) << type;
        // The log is disabled and the engine finalized each pass, so the next pass starts clean
        // under its own type.
        g_log.Disable();
        engine.Finalize();
    }
}
