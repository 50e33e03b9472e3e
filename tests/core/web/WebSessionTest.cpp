/*
 * Checks the machine facts the web session reports. CDetectFx turns the .NET NDP registry keys
 * into a version text, limited by the runtimes the machine profile says can load, and compares
 * dotted versions. CTarnwellWebSession gives the installed-packages text with its length cap and
 * makes session IDs. Each case writes a machine profile from JSON and a .reg text and makes it the
 * process's platform through ScopedPlatform for the calls under test.
 */
#include <gtest/gtest.h>

#include "RegKey.h"
#include "ScopedPlatform.h"
#include "TestSupport.h"
#include "public/DetectFx.h"
#include "web/WebSession.h"

// The registry below describes frameworks from 2.0 to 4.x. Only the versions whose runtime is
// listed in "dotNetRuntimes" are expected in the text, so the same registry gives a shorter text
// when only v4.0.30319 can be loaded.
TEST(WebSession, TheDotNetVersionsOfTheMachine) {
    twtest::TempDir dir;
    const std::string ndp = "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\NET Framework Setup\\NDP\\";
    // The .reg text uses CRLF line ends and a blank line between keys, as exported registry files
    // do.
    std::string registry =
        "Windows Registry Editor Version 5.00\r\n\r\n" + ndp +
        "v2.0.50727]\r\n\"Install\"=dword:00000001\r\n\"SP\"=dword:00000002\r\n\r\n" + ndp +
        "v3.0\\Setup]\r\n\"InstallSuccess\"=dword:00000001\r\n\"Version\"=\"3.0.30729."
        "4926\"\r\n\r\n" +
        ndp + "v3.0]\r\n\"SP\"=dword:00000002\r\n\r\n" + ndp +
        "v3.5]\r\n\"Install\"=dword:00000001\r\n\"Version\"=\"3.5.30729.4926\"\r\n\"SP\"=dword:"
        "00000001\r\n\r\n" +
        ndp + "v4\\Client]\r\n\"Install\"=dword:00000001\r\n\"Version\"=\"4.6.01055\"\r\n\r\n" +
        ndp +
        "v4\\Full]\r\n\"Install\"=dword:00000001\r\n\"Version\"=\"4.6.01055\"\r\n\"Release\"=dword:"
        "0006040e\r\n\"Servicing\"=dword:00000003\r\n";
    struct Case {
        const char* runtimes;
        const char* text;
    } cases[] = {
        {R"(["v2.0.50727", "v4.0.30319"])",
         "2.0SP2 3.0SP2 3.5SP1 4.0CP 4.0FullSP3 4.5SP3 4.5.1SP3 4.5.2SP3 4.6SP3 4.6.1SP3"},
        {R"(["v4.0.30319"])", "4.0CP 4.0FullSP3 4.5SP3 4.5.1SP3 4.5.2SP3 4.6SP3 4.6.1SP3"},
        {"[]", ""},  // nothing can be loaded: nothing is reported
    };
    for (const Case& c : cases) {
        std::string profile =
            twtest::MakeProfile(dir / ("m" + std::string(c.runtimes).substr(0, 3)),
                                std::string("{\"dotNetRuntimes\": ") + c.runtimes + "}", registry);
        // The profile becomes the platform only inside this iteration. Each case reads the
        // registry through its own runtimes list, and the platform is restored before the next
        // one.
        twtest::ScopedPlatform platform(profile);
        EXPECT_EQ(CDetectFx::GetVersionsText(), c.text) << c.runtimes;
    }
    // Equal versions count as at least each other.
    EXPECT_TRUE(CDetectFx::IsVersionAtLeast("3.0.4506.26", "3.0.4506.26"));
    // Parts are compared as numbers, so 30729 > 4506 makes this true. A character comparison would
    // stop at '3' < '4' and give false.
    EXPECT_TRUE(CDetectFx::IsVersionAtLeast("3.0.30729.4926", "3.0.4506.26")) << "as numbers";
    // Equal up to the last part, where 9 < 26 makes it false.
    EXPECT_FALSE(CDetectFx::IsVersionAtLeast("3.0.4506.9", "3.0.4506.26"));
}

TEST(WebSession, InstalledPackagesAreCutAt4000Characters) {
    twtest::TempDir dir;
    std::string registry =
        "Windows Registry Editor Version "
        "5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Veyra\\Tarnwell\\InstalledPackages]\r\n";
    // 300 values of 30 characters each once printed (name, '=', quoted date, newline) make 9000
    // characters, far beyond the cap.
    for (int i = 0; i < 300; ++i) {
        char line[64];
        // The seven-digit zero-padded names P0000000 to P0000299 make the values sort in the order
        // written.
        std::snprintf(line, sizeof line, "\"P%07d\"=\"2014-01-01 12:00\"\r\n", i);
        registry += line;
    }
    registry += "\"Count\"=dword:00000001\r\n";
    twtest::ScopedPlatform platform(twtest::MakeProfile(dir / "m", "{}", registry));
    std::string text = CTarnwellWebSession::InstalledPackagesText();
    // The text is cut at 3980 characters and "\nLIMIT EXCEEDED!" (16 characters) is appended,
    // giving 3996. 3980 / 30 = 132.67, so the cut falls inside the 133rd line.
    EXPECT_EQ(text.size(), 3980u + 16u);
    EXPECT_EQ(text.substr(text.size() - 16), "\nLIMIT EXCEEDED!");
    // The output starts with the first package, printed as its .reg line with a bare newline
    // instead of CRLF.
    EXPECT_EQ(text.rfind("\"P0000000\"=\"2014-01-01 12:00\"\n", 0), 0u);

    // A machine without the InstalledPackages key reports an empty text.
    twtest::ScopedPlatform empty(twtest::MakeProfile(dir / "e"));
    EXPECT_EQ(CTarnwellWebSession::InstalledPackagesText(), "");
    // Each call makes a new ID, and each ID is 36 characters long.
    EXPECT_NE(CTarnwellWebSession::CreateSessionID(), CTarnwellWebSession::CreateSessionID());
    EXPECT_EQ(CTarnwellWebSession::CreateSessionID().size(), 36u);
}
