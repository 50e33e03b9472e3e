/*
 * Covers two parts of CUpdate. Install copies the product into a named folder and asks the front
 * end, through the engine's message callback, whether to make a desktop shortcut.
 * IsUpdateFolderName recognizes update folder names. The fixture builds a profile whose registry
 * names the common desktop folder, starts the CTarnwell singleton as a command-line program and
 * registers the callback. Its destructor removes the callback before finalizing the engine.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ScopedPlatform.h"
#include "TestSupport.h"
#include "public/Tarnwell.h"
#include "public/Update.h"

namespace {

// The installation step of the relay, run by a front end that wants the desktop shortcut.
struct InstallFixture : ::testing::Test {
    twtest::TempDir dir;
    std::unique_ptr<twtest::ScopedPlatform> platform;
    CTarnwell& engine = CTarnwell::Instance();
    bool shortcutWanted = true;
    std::string finishedFolder;
    // Stores the folder reported with Update_Installation_Finished and answers that message with
    // shortcutWanted; every other message is answered with true.
    bool Notify(eStatusMessage m, const std::vector<std::string>& p) {
        if (m == Update_Installation_Finished && !p.empty()) {
            finishedFolder = p[0];
            return shortcutWanted;
        }
        return true;
    }
    // Registered in the constructor and removed in the destructor before Finalize, so the engine
    // drops its pointer before the fixture goes away.
    CTarnwell::TTarnwellMsgCallback<InstallFixture> callback{this, &InstallFixture::Notify};

    InstallFixture() {
        // The registry places the common desktop at C:\Users\Public\Desktop, which the profile
        // maps to dir/m/drives/C/Users/Public/Desktop, the folder the test creates.
        platform = std::make_unique<twtest::ScopedPlatform>(twtest::MakeProfile(
            dir / "m", "{}",
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
            "Folders]\r\n\"Common Desktop\"=\"C:\\\\Users\\\\Public\\\\Desktop\"\r\n"));
        engine.Init(ExecutableCommandLine);
        engine.AddMsgCallback(&callback);
    }
    ~InstallFixture() override {
        engine.RemoveMsgCallback(&callback);
        engine.Finalize();
    }
};

TEST_F(InstallFixture, TheProductIsCopiedAndTheShortcutMadeWhenTheFrontEndWantsIt) {
    const std::string desktop = dir / "m/drives/C/Users/Public/Desktop";
    std::filesystem::create_directories(desktop);
    // The run without a shortcut comes first, so its check sees an empty desktop, and only the
    // second run can create Tarnwell.lnk.
    for (bool wanted : {false, true}) {
        shortcutWanted = wanted;
        const std::string target = dir / (wanted ? "with shortcut" : "without");
        std::filesystem::create_directories(target);
        // The target is quoted inside the /install= switch because one folder name contains a
        // space. Install is expected to return false in both runs.
        EXPECT_FALSE(CUpdate().Install("/install=\"" + target + "\""));
        EXPECT_EQ(finishedFolder, target);
        EXPECT_TRUE(twtest::Exists(target + "/twcmd"));
        EXPECT_TRUE(twtest::Exists(target + "/libTarnwellCore.so"));
        EXPECT_EQ(twtest::Exists(desktop + "/Tarnwell.lnk"), wanted);
    }
    // The shortcut made in the second run must point at the Tarnwell program inside that run's
    // folder.
    EXPECT_NE(twtest::ReadFile(desktop + "/Tarnwell.lnk")
                  .find("Target=" + (dir / "with shortcut") + "/Tarnwell"),
              std::string::npos);
    // The clean-up started from there leaves the program folder it was named alone.
    EXPECT_TRUE(twtest::Exists(CTarnwell::GetApplicationDirectory() + "/twcmd"));
}

// Only "Tarnwell" with that exact case, followed by exactly eight hex digits of either case, names
// an update folder. Seven or nine digits, a non-hex character, a lowercase prefix or an empty name
// all fail.
TEST(UpdateFolders, OnlyTheProductWordAndEightHexDigitsNameAnUpdateFolder) {
    struct Case {
        const char* name;
        bool update;
    } cases[] = {{"Tarnwell0a1b2c3d", true},
                 {"TarnwellFFFF7fff", true},
                 {"Tarnwell0a1b2c3", false},
                 {"Tarnwell0a1b2c3d4", false},
                 {"Tarnwell0a1b2c3g", false},
                 {"tarnwell0a1b2c3d", false},
                 {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(CUpdate::IsUpdateFolderName(c.name), c.update) << c.name;
}

}  // namespace
