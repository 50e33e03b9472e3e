/*
 * Checks the machine-profile shell in three ways. Windows paths map into folders below the
 * profile: drives/<letter> for drive-qualified and rooted paths, and unc/ for server shares.
 * Relative and already-native paths only get their separators turned. %name% variables expand from
 * built-in defaults or the profile's own "environment" entries. Message boxes take the profile's
 * "messageBoxAnswers" entry for their caption and are logged in the profile's events.log. Each
 * test builds a fresh profile in a temporary folder and a platform from it, so no state passes
 * between tests.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "platform/Platform.h"

using twtest::TempDir;

TEST(SimShell, OutsidePathsLiveInTheProfilesDrives) {
    TempDir dir;
    std::string profile = twtest::MakeProfile(dir / "machine");
    // Created beforehand so that a differently cased input can resolve to this existing spelling,
    // which the second case expects.
    std::filesystem::create_directories(profile + "/drives/C/Program Files/Veyra");
    auto platform = tw::port::Platform::CreateForProfile(profile);
    tw::port::Shell& shell = platform->shell();
    struct Case {
        const char* input;
        std::string expected;
    } cases[] = {
        {"C:\\Program Files\\Veyra\\Tarnwell", profile + "/drives/C/Program Files/Veyra/Tarnwell"},
        {"c:\\PROGRAM FILES\\veyra",
         profile + "/drives/C/Program Files/Veyra"},  // existing spelling wins
        {"D:\\drv", profile + "/drives/D/drv"},
        {"C:", profile + "/drives/C"},
        {"\\Windows\\Temp", profile + "/drives/C/Windows/Temp"},
        {"\\\\server\\share\\pkg", profile + "/unc/server/share/pkg"},
        {"..\\driver", "../driver"},
        {"/already/native", "/already/native"},
    };
    // Each failure is labelled with its input. For example, "\\Windows\\Temp" has no drive and
    // lands under drive C, and "C:" alone maps to the drive folder itself.
    for (const Case& c : cases)
        EXPECT_EQ(shell.ToNativePath(c.input), c.expected) << c.input;
}

TEST(SimShell, ExpandsTheMachinesVariables) {
    TempDir dir;
    std::string profile = twtest::MakeProfile(
        dir / "machine", R"({"environment": {"TEMP": "D:\\Tmp", "Depot": "\\\\srv\\d"}})");
    auto platform = tw::port::Platform::CreateForProfile(profile);
    // An empty Problem() means the profile's JSON was accepted; checking it first makes a bad
    // profile fail here rather than as wrong expansions.
    ASSERT_EQ(platform->Problem(), "");
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"%ProgramData%\\Veyra\\Tarnwell", "C:\\ProgramData\\Veyra\\Tarnwell"},
        {"%SYSTEMROOT%\\System32", "C:\\Windows\\System32"},
        {"%temp%\\tw", "D:\\Tmp\\tw"},  // the machine's own value
        {"%Depot%\\x", "\\\\srv\\d\\x"},
        {"%NoSuchThing%\\a", "%NoSuchThing%\\a"},
        {"100%", "100%"},
        {"%%windir%", "%C:\\Windows"},
        {"50% of %windir%", "50% of C:\\Windows"},
    };
    // Names match in any case, and unknown names and a lone % stay as written, with the call still
    // returning true. In "%%windir%" the first % is kept as text and the %windir% after it
    // expands, giving "%C:\\Windows".
    for (const Case& c : cases) {
        std::string out;
        EXPECT_TRUE(platform->shell().ExpandEnvironmentStrings(c.input, &out));
        EXPECT_EQ(out, c.expected) << c.input;
    }
}

TEST(SimShell, MessageBoxesTakeTheMachinesAnswerAndAreRecorded) {
    TempDir dir;
    std::string profile =
        twtest::MakeProfile(dir / "machine", R"({"messageBoxAnswers": {"Warning": "cancel"}})");
    auto platform = tw::port::Platform::CreateForProfile(profile);
    using tw::port::MessageBoxButtons;
    // The caption "Warning" has a configured answer, so cancel is returned whatever buttons are
    // offered.
    EXPECT_EQ(platform->shell().MessageBox("delete?", "Warning", MessageBoxButtons::YesNoCancel),
              tw::port::kAnswerCancel);
    // A caption with no entry in the profile gets Yes here.
    EXPECT_EQ(platform->shell().MessageBox("go?", "Other", MessageBoxButtons::YesNo),
              tw::port::kAnswerYes);
    // Each box leaves a tab-separated line with its kind, caption and text.
    std::string events = twtest::ReadFile(profile + "/events.log");
    EXPECT_NE(events.find("MessageBox\tWarning\tdelete?"), std::string::npos) << events;
}
