/*
 * Tests CCommandLine::ParseCommandLine by handing it argument lists and checking the result, the
 * run mode, the package IDs, the argument text and the flags it sets. The fixture builds a fresh
 * parser for every call, with a fixed program path as argv[0].
 */
#include <gtest/gtest.h>

#include "CommandLine.h"

namespace {

// A copy of what one parse produced, with `line` kept for the flags not copied here.
struct Parsed {
    int result;
    int mode;
    std::vector<std::string> ids;
    std::string argument;
    // Stays valid for the rest of the test because the fixture owns each parser through a
    // unique_ptr, and the object does not move when `lines` grows.
    CCommandLine* line;
};

struct ParserFixture : ::testing::Test {
    std::vector<std::unique_ptr<CCommandLine>> lines;
    Parsed Parse(std::vector<std::string> args) {
        // The program path goes first so that every case lists only its switches.
        args.insert(args.begin(), "C:\\Tools\\twcmd.exe");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        lines.push_back(std::make_unique<CCommandLine>());
        CCommandLine& line = *lines.back();
        int result = line.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        return {result, line.m_eRunMode, line.m_packageIDs, line.m_strArgument, &line};
    }
};

}  // namespace

// Every list here must make the parse return 1. The cases cover no switch, modifiers with no mode,
// two modes together, a package list missing its colon, a switch missing its value, a second
// schedule switch and an unknown switch.
TEST_F(ParserFixture, SyntaxErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"/X"},
        {"/AU"},
        {"/IBAT"},
        {"/OEM"},
        {"/ARB"},
        {"/list", "/web"},
        {"/PACK", "1001010"},
        {"/sppwd"},
        {"/schedulescanweekly", "/schedulescanmonthly"},
        {"/SCHEDULESCANWEEKLY"},
        {"/WEB"},
        {"/DRV", "/bogus"},
        {"/CHKSP"},
        {"/LIST", "/DRV"},
        {"/DRV", "/PACK:1001010"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        // The joined arguments name the failing case in the test output.
        EXPECT_EQ(Parse(args).result, 1) << shown;
    }
}

// The first switch picks the mode, whatever follows. Help and error codes win over a later /LIST,
// while /WEB and /CHKSP may go with /LIST.
TEST_F(ParserFixture, ModesAndFlags) {
    struct Case {
        std::vector<std::string> args;
        int mode;
    } cases[] = {
        {{"/?"}, ModeHelp},
        {{"/h"}, ModeHelp},
        {{"/help", "/LIST"}, ModeHelp},
        {{"/E", "/LIST"}, ModeErrorCodes},
        {{"/errorcode"}, ModeErrorCodes},
        {{"/LIST"}, ModeList},
        {{"/l"}, ModeList},
        {{"/web", "/list"}, ModeList},
        {{"/LIST", "/CHECKSUBPACKAGES"}, ModeList},
        {{"/WEB", "/LIST", "/CHKSP"}, ModeList},
        {{"/DRV", "/WIN", "/ARB"}, ModeByType},
        {{"/WEB", "/a", "/wu", "/d"}, ModeByType},
        {{"/X", "/application", "/q", "/silent"}, ModeByType},
        {{"/p:1001010"}, ModePackages},
        {{"/WEB", "/pack:1001010"}, ModePackages},
        {{"/initialscan"}, ModeInitialScan},
        {{"/scheduledscan"}, ModeScheduledScan},
        {{"/install=C:\\new"}, ModeInstallProduct},
        {{"/cleanupInstall=C:\\old"}, ModeCleanUpInstall},
        {{"/schedulescaninitial", "/schedulescanweekly"}, ModeSchedule},
        {{"/startinstallationupdate"}, ModeStartNotifierUpdate},
        {{"/finishinstallationupdate"}, ModeFinishNotifierUpdate},
        {{"/uninstall"}, ModeUninstall},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.args);
        EXPECT_EQ(p.result, 0) << c.args[0];
        EXPECT_EQ(p.mode, c.mode) << c.args[0];
    }
    // The modifiers of a by-type run each set their own flag, and /x sets none of the three type
    // flags.
    Parsed typed = Parse({"/IBAT", "/DRV", "/x", "/WIN", "/reboot", "/OEM", "/CHECKSUBPACKAGES"});
    EXPECT_TRUE(typed.line->m_bDriver && typed.line->m_bWindowsUpdate &&
                !typed.line->m_bApplication);
    EXPECT_TRUE(typed.line->m_bIgnoreBattery && typed.line->m_bRebootExitCode &&
                typed.line->m_bAllowReboot);
    EXPECT_TRUE(typed.line->m_bOem && typed.line->m_bCheckSubPackages);
    Parsed listed = Parse({"/LIST", "/CHKSP"});
    EXPECT_TRUE(listed.line->m_bCheckSubPackages);
}

// The expected lists show the rules: commas split the list, empty entries are skipped, spaces
// around an ID are trimmed, and a duplicate keeps only its first place. "/PACK: 1001010 ,1001010"
// trims to two equal IDs and so yields one. "/PACK:" still selects package mode, with no IDs.
TEST_F(ParserFixture, PackageIds) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> ids;
    } cases[] = {
        {{"/PACK:1001010,1002020,"}, {"1001010", "1002020"}},
        {{"/p:1001010"}, {"1001010"}},
        {{"/Pack:,,1001010,,1001010,1002020"}, {"1001010", "1002020"}},
        {{"/WEB", "/p:1001010,1002020"}, {"1001010", "1002020"}},
        {{"/PACK:1,2"}, {"1", "2"}},
        {{"/PACK:1001010,1001010_A"}, {"1001010", "1001010_A"}},
        {{"/PACK:9999999, 8888888"}, {"9999999", "8888888"}},
        {{"/PACK: 1001010 ,1001010"}, {"1001010"}},
        {{"/PACK:"}, {}},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.args);
        EXPECT_EQ(p.result, 0) << c.args.back();
        EXPECT_EQ(p.mode, ModePackages);
        EXPECT_EQ(p.ids, c.ids) << c.args.back();
    }
}

TEST_F(ParserFixture, MaintenanceArguments) {
    // The password must arrive as one quoted argument and is kept with its inner and outer spaces.
    Parsed password = Parse({"/sppwd", " my twcmd.exe secret  "});
    EXPECT_EQ(password.mode, ModeSaveProxyPassword);
    EXPECT_EQ(password.argument, " my twcmd.exe secret  ")
        << "the argument after the switch, exactly as given";
    EXPECT_EQ(Parse({"/sppwd", "my secret", "pass"}).result, 1)
        << "a password in pieces cannot be told apart: it must be quoted";

    Parsed retry = Parse({"/scheduledscan", "/retrycount=2"});
    EXPECT_EQ(retry.line->m_nRetryCount, 2);
    EXPECT_EQ(Parse({"/scheduledscan"}).line->m_nRetryCount, 0);
    // A retry count that is not a number leaves the default of 0 rather than failing the parse.
    EXPECT_EQ(Parse({"/scheduledscan", "/RETRYCOUNT=x"}).line->m_nRetryCount, 0);

    Parsed install = Parse({"/install=C:\\Program Files\\Veyra", "/q"});
    // The install argument is every argument after the program, joined with single spaces.
    EXPECT_EQ(install.argument, "/install=C:\\Program Files\\Veyra /q");
    // The program's own path may stand inside an argument; only the first word is the program.
    Parsed inside = Parse({"/cleanupInstall=C:\\Tools\\twcmd.exe\\..\\Tarnwell1234"});
    EXPECT_EQ(inside.argument, "/cleanupInstall=C:\\Tools\\twcmd.exe\\..\\Tarnwell1234");

    // Initial and monthly scheduling combine, each setting its own flag.
    Parsed schedule = Parse({"/schedulescaninitial", "/schedulescanmonthly"});
    EXPECT_TRUE(schedule.line->m_bScheduleInitial);
    EXPECT_TRUE(schedule.line->m_bScheduleMonthly);
    EXPECT_FALSE(schedule.line->m_bScheduleWeekly);
}
