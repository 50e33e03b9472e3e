// Hostile catalogs and descriptions: refused with a clear word, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DemoFixture.h"
#include "TestSupport.h"

namespace {

// Wraps text in the given number of <a> elements. Each level adds three characters to open and
// four to close, so reserve asks for 7 per level: 700000 plus the text for 100000 levels.
std::string Nested(size_t levels, const std::string& text) {
    std::string out;
    out.reserve(levels * 7 + text.size());
    for (size_t i = 0; i < levels; ++i)
        out += "<a>";
    out += text;
    for (size_t i = 0; i < levels; ++i)
        out += "</a>";
    return out;
}

}  // namespace

TEST_F(DemoFixture, TextNestedAHundredThousandLevelsDeepIsRefused) {
    const std::string catalog = repository + "/html/xml/twmain.xml";
    // The demo catalog is kept so the second half can put it back and test a nested description on
    // its own.
    const std::string demo = twtest::ReadFile(catalog);
    // The model name sits 100000 levels deep, far beyond the 256-level limit that the log names.
    twtest::WriteFile(catalog, "<TARNWELL><SYSTEMS><SYSTEM><WMI1>" + Nested(100000, "VB-4120") +
                                   "</WMI1></SYSTEM></SYSTEMS></TARNWELL>");
    twtest::ProcessResult r = Twcmd({"/LIST"});
    EXPECT_EQ(r.exitCode, 141) << r.out << r.err;
    EXPECT_NE(Log().find("nested more than 256 levels deep"), std::string::npos) << Log();

    // A description: the package is not offered, the rest is.
    twtest::WriteFile(catalog, demo);
    const std::string lan = repository + "/html/xml/1001010.xml";
    std::string text = twtest::ReadFile(lan);
    const std::string description = "<DESCRIPTION>Veyra Gigabit Ethernet Connection</DESCRIPTION>";
    ASSERT_NE(text.find(description), std::string::npos) << text;
    text.replace(text.find(description), description.size(),
                 "<DESCRIPTION>" + Nested(100000, "x") + "</DESCRIPTION>");
    twtest::WriteFile(lan, text);
    r = Twcmd({"/LIST"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Package 1001010 is missing while the others are still listed; 1001030 appears twice because
    // it fits two devices.
    EXPECT_EQ(Listed(r.out),
              (std::vector<std::string>{"1001030", "1001030", "1001050", "1001040"}));
    EXPECT_NE(Log().find("1001010.xml cannot be read: elements nested more than 256"),
              std::string::npos)
        << Log();
}

TEST_F(DemoFixture, DescriptionFieldsNeverLeaveThePackageFolder) {
    // Each case replaces one element of a demo description, runs the tool with the given switches,
    // and expects the exit code and a log line. The run must neither start anything the field
    // names nor install a driver.
    struct Case {
        const char* file;     // description in the demo repository
        const char* element;  // its element replaced
        const char* from;
        const char* to;
        std::vector<std::string> args;
        int exitCode;
        const char* logged;
    } cases[] = {
        {"2001010.xml", "PACKAGEID", "2001010", "../../x", {"/LIST"}, 0, "no valid ID"},
        {"2001010.xml", "PACKAGEID", "2001010", "", {"/LIST"}, 0, "no valid ID"},
        {"2001010.xml",
         "SETUPFILE",
         "setup.exe",
         "..\\..\\..\\..\\usr\\bin\\touch",
         {"/PACK:2001010"},
         40,
         "not inside its package folder"},
        {"2001010.xml",
         "SETUPFILE",
         "setup.exe",
         "a\" /q \"b.msi",
         {"/PACK:2001010"},
         40,
         "not inside its package folder"},
        {"1001010.xml",
         "INSTALLATIONFILE",
         "LAN\\e1c65x64.inf",
         "..\\1001030\\chipset.inf",
         {"/PACK:1001010"},
         40,
         "not inside its package folder"},
    };
    for (const Case& c : cases) {
        const std::string path = repository + "/html/xml/" + c.file;
        const std::string original = twtest::ReadFile(path);
        std::string text = original;
        const std::string from =
            "<" + std::string(c.element) + ">" + c.from + "</" + c.element + ">";
        ASSERT_NE(text.find(from), std::string::npos) << from;
        text.replace(text.find(from), from.size(),
                     "<" + std::string(c.element) + ">" + c.to + "</" + c.element + ">");
        twtest::WriteFile(path, text);
        // The log and event file are removed before each run, so the finds below see only this
        // case's output.
        std::filesystem::remove(product + "/twcmd.log.xml");
        std::filesystem::remove(machine + "/events.log");
        twtest::ProcessResult r = Twcmd(c.args);
        const std::string what = std::string(c.element) + " " + c.to;
        EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.out;
        EXPECT_NE(Log().find(c.logged), std::string::npos) << what << "\n" << Log();
        const std::string events = twtest::ReadFile(machine + "/events.log");
        // "touch" would appear among the events had the climbing SETUPFILE started that program.
        EXPECT_EQ(events.find("touch"), std::string::npos) << what << "\n" << events;
        EXPECT_EQ(events.find("\tDriverInstall\t"), std::string::npos) << what << "\n" << events;
        // For the package ID cases, the package's description must be missing from the list as
        // well.
        if (c.args[0] == "/LIST") {
            EXPECT_EQ(r.out.find("Veyra Power Manager"), std::string::npos) << r.out;
        }
        // Restoring the description keeps each case to its own single change.
        twtest::WriteFile(path, original);
    }
    // A package ID of "../../x" would have unpacked into dir/x.
    EXPECT_FALSE(std::filesystem::exists(dir / "x")) << "nothing was unpacked outside";
}

TEST_F(DemoFixture, ASetupThatNeverEndsIsEndedAfterItsLimit) {
    std::string config = twtest::ReadFile(product + "/config.ini");
    // "[CONFIG]" is eight characters long, so the replace keeps the header and puts the limit on
    // the next line.
    config.replace(config.find("[CONFIG]"), 8, "[CONFIG]\r\nSETUP_TIMEOUT_SECONDS=1");
    twtest::WriteFile(product + "/config.ini", config);
    twtest::MakeZip(repository + "/software/PowerManager_2001010.zip",
                    {{"setup.exe", "#!/bin/sh\nexec sleep 600\n", false, true}});
    twtest::ProcessResult r = Twcmd({"/PACK:2001010"});
    // An ended setup counts as a failed install: exit code 40 and a "Failed." line.
    EXPECT_EQ(r.exitCode, 40) << r.out;
    EXPECT_NE(r.out.find("Veyra Power Manager)...Failed."), std::string::npos) << r.out;
    EXPECT_NE(Log().find("did not end within 1 seconds and was ended."), std::string::npos)
        << Log();
}
