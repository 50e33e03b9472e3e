/*
 * Starts the twcmd program from a throwaway product folder against a simulated machine profile and
 * checks its exit codes, console output, twcmd.log.xml and the changes it makes to the profile and
 * to config.ini. Each test builds its own profiles under the fixture's temporary folder. Helper
 * processes hold the single-instance lock or write to the log so that concurrent runs can be
 * tested. The tests cover help and errorlevel listing, syntax errors, elevation, locking,
 * config.ini checks, proxy passwords, tracing and the first-start record.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <set>

#include "TestSupport.h"
#include "engine/PasswordScrambler.h"

namespace {

struct TwcmdFixture : ::testing::Test {
    twtest::TempDir dir;
    std::string product = twtest::MakeProductFolder(dir / "product");
    std::string profile = twtest::MakeProfile(dir / "machine", twtest::kVeyraDesktopJson);

    twtest::ProcessResult Twcmd(const std::vector<std::string>& args,
                                const std::string& machine = "") {
        twtest::RunOptions options;
        // An empty machine argument falls back to the fixture's default profile.
        options.env["TARNWELL_MACHINE"] = machine.empty() ? profile : machine;
        return twtest::Run(product + "/twcmd", args, options);
    }
    // The log lives in the product folder, next to the binary, and builds up over every run in a
    // test.
    std::string Log() { return twtest::ReadFile(product + "/twcmd.log.xml"); }
};

}  // namespace

TEST_F(TwcmdFixture, HelpAndExitCodesPrintWithoutAResultLine) {
    twtest::ProcessResult help = Twcmd({"/?"});
    EXPECT_EQ(help.exitCode, 0);
    // The output must begin with the version line; rfind at position 0 tests for a prefix.
    EXPECT_EQ(help.out.rfind("TWCMD Version 4.15\n", 0), 0u) << help.out;
    EXPECT_EQ(help.out.find("Press any key"), std::string::npos) << "no pause without a console";
    EXPECT_EQ(help.out.find("Success."), std::string::npos);
    // The result line is left out of the output, but the log still records code 0.
    EXPECT_NE(Log().find("twcmd.exe returned with error code 0: Success."), std::string::npos);

    twtest::ProcessResult codes = Twcmd({"/E", "/LIST"});
    EXPECT_EQ(codes.exitCode, 0);
    // The errorlevel list starts at 0 and reaches four-digit codes, shown here by 1025.
    EXPECT_EQ(codes.out.rfind("TWCMD Errorlevels\n    0   Success.\n", 0), 0u);
    EXPECT_NE(codes.out.find(" 1025   The remaining battery"), std::string::npos);
}

TEST_F(TwcmdFixture, SyntaxErrorsEndWithOne) {
    // Each case fails differently: no arguments, an unknown switch, two modes together, /PACK with
    // its id as a separate argument, /sppwd without a password, two schedules, and an unknown
    // switch after /DRV.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"/X"},
        {"/list", "/web"},
        {"/PACK", "1001010"},
        {"/sppwd"},
        {"/schedulescanweekly", "/schedulescanmonthly"},
        {"/DRV", "/unknown"},
    };
    for (const auto& args : cases) {
        twtest::ProcessResult r = Twcmd(args);
        EXPECT_EQ(r.exitCode, 1) << (args.empty() ? "(none)" : args[0]);
        EXPECT_NE(r.out.find("    1   Syntax error in command line.\n"), std::string::npos)
            << r.out;
    }
}

TEST_F(TwcmdFixture, ANonElevatedRunEndsWith22AndSaysSoInTheLog) {
    // Only the elevated flag is set in this profile; that is enough for the run to end with 22
    // before anything else fails.
    std::string machine = twtest::MakeProfile(dir / "user", R"({"elevated": false})");
    twtest::ProcessResult r = Twcmd({"/LIST"}, machine);
    EXPECT_EQ(r.exitCode, 22);
    EXPECT_NE(r.out.find("   22   Tarnwell requires administrator rights."), std::string::npos);
    EXPECT_NE(Log().find("type=\"Error\">\n\t\t<Description>twcmd.exe must run elevated."),
              std::string::npos);
    // Systems before elevation existed count as elevated.
    std::string old =
        twtest::MakeProfile(dir / "xp", R"({"elevated": false, "os": {"major": 5, "minor": 1}})");
    EXPECT_NE(Twcmd({"/LIST"}, old).exitCode, 22);
}

TEST_F(TwcmdFixture, ASecondInstanceOnTheSameMachineEndsWith6) {
    twtest::RunOptions options;
    options.env["TARNWELL_MACHINE"] = profile;
    // The holder takes this profile's lock and prints "held"; waiting for that line keeps the
    // checks below from racing the lock.
    twtest::ChildProcess holder(twtest::BinDir() + "/tw_mutexholder", {}, options);
    ASSERT_EQ(holder.ReadLine(), "held");
    EXPECT_EQ(Twcmd({"/LIST"}).exitCode, 6);
    EXPECT_EQ(Twcmd({"/?"}).exitCode, 0) << "help does not need the machine to itself";
    EXPECT_EQ(Twcmd({"/sppwd", "x"}).exitCode, 0) << "maintenance modes do not check the mutex";
    std::string other = twtest::MakeProfile(dir / "other");
    EXPECT_NE(Twcmd({"/LIST"}, other).exitCode, 6) << "another machine is another machine";
    // Closing its input lets the holder exit and free the lock, so the last run is no longer
    // refused with 6.
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_NE(Twcmd({"/LIST"}).exitCode, 6);
}

TEST_F(TwcmdFixture, ARunningWindowsRescanEntryOutlivesATwcmdStart) {
    // The entry uses .reg escaping: the value in the file is the quoted path with its backslash
    // doubled.
    const std::string entry =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
        "RunOnce]\r\n\"TarnwellRescan\"=\"\\\"C:\\\\Tarnwell.exe\\\"\"\r\n";
    std::string machine =
        twtest::MakeProfile(dir / "rescan", twtest::kVeyraDesktopJson,
                            "Windows Registry Editor Version 5.00\r\n\r\n" + entry);
    twtest::RunOptions options;
    options.env["TARNWELL_MACHINE"] = machine;
    {
        // The window runs an installation: its entry stays, whatever twcmd is asked.
        twtest::ChildProcess window(twtest::BinDir() + "/tw_mutexholder", {}, options);
        ASSERT_EQ(window.ReadLine(), "held");
        // Both the errorlevel listing and a scan must leave the entry in place while the holder
        // keeps the lock.
        for (std::vector<std::string> args : {std::vector<std::string>{"/E"}, {"/LIST"}}) {
            Twcmd(args, machine);
            EXPECT_NE(twtest::ReadFile(machine + "/registry.reg").find("TarnwellRescan"),
                      std::string::npos)
                << args[0];
        }
        window.CloseInput();
        EXPECT_EQ(window.Wait(), 0);
    }
    // No window runs: the entry is a leftover of a run that did not end.
    Twcmd({"/E"}, machine);
    EXPECT_EQ(twtest::ReadFile(machine + "/registry.reg").find("TarnwellRescan"),
              std::string::npos);
}

TEST_F(TwcmdFixture, ALockThatCannotBeTakenStopsTheRun) {
    // The machine's lock folder is a file: the lock can be neither created nor joined.
    std::string machine = twtest::MakeProfile(dir / "nolock", twtest::kVeyraDesktopJson);
    // With a plain file where the folder should be, the run must stop with 6 and its own message
    // instead of going on unlocked.
    std::filesystem::remove_all(machine + "/mutex");
    twtest::WriteFile(machine + "/mutex", "not a folder");
    twtest::ProcessResult r = Twcmd({"/LIST"}, machine);
    EXPECT_EQ(r.exitCode, 6) << r.out;
    EXPECT_NE(r.out.find("The single-instance lock could not be taken"), std::string::npos)
        << r.out;
}

TEST_F(TwcmdFixture, AConfigIniThatIsNoTextFileIsNamed) {
    // Little-endian UTF-16: a FF FE mark, then every ASCII character followed by a zero byte.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("[CONFIG]\r\nWEBUPDATE=1\r\n"))
        utf16 += std::string(1, c) + '\0';
    struct Case {
        const char* name;
        std::string text;
        const char* said;
    } cases[] = {
        {"UTF-16", utf16, "it is saved as UTF-16"},
        {"binary", std::string("[CONFIG]\0\x01\x02", 11), "it is not a text file"},
        {"CR only", "[CONFIG]\rWEBUPDATE=1\r[PATHS]\rXML_PATH=x\r",
         "its lines end with a carriage return alone"},
        {"empty", "", "it is empty"},
    };
    for (const Case& c : cases) {
        twtest::WriteFile(product + "/config.ini", c.text);
        twtest::ProcessResult r = Twcmd({"/LIST"});
        // Every unusable file ends the run with 3, and the message says why.
        EXPECT_EQ(r.exitCode, 3) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find(std::string("ERROR: config.ini cannot be used: ") + c.said),
                  std::string::npos)
            << c.name << "\n"
            << r.out;
    }
}

TEST_F(TwcmdFixture, WithoutConfigIniTheRunEndsWith3) {
    // Built with false, the folder has no config.ini, as the expected message shows, so the run
    // uses its own twcmd.
    std::string bare = twtest::MakeProductFolder(dir / "bare", false);
    twtest::RunOptions options;
    options.env["TARNWELL_MACHINE"] = profile;
    twtest::ProcessResult r = twtest::Run(bare + "/twcmd", {"/LIST"}, options);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.out.find("    3   Configuration file \"config.ini\" not found."),
              std::string::npos);
    EXPECT_NE(twtest::ReadFile(bare + "/twcmd.log.xml").find("returned with error code 3"),
              std::string::npos);
}

TEST_F(TwcmdFixture, TheRebootExitCodeLeavesFailuresAlone) {
    twtest::ProcessResult failing = Twcmd({"/LIST", "/X"});
    // With /X added, the catalog failure 141 is still the exit code.
    EXPECT_EQ(failing.exitCode, 141) << "no catalog in this machine's folders: the failure stays";
    EXPECT_NE(failing.out.find("  141   Opening main catalog failed."), std::string::npos);
}

TEST_F(TwcmdFixture, SavedProxyPasswordsAreScrambledAndNeverLogged) {
    // The leading comment line checks that saving keeps the existing text and appends a new
    // [PROXY] section after it.
    twtest::WriteFile(product + "/config.ini", "; site settings\r\n[CONFIG]\r\nWEBUPDATE=1\r\n");
    twtest::ProcessResult r = Twcmd({"/SPPWD", "pa ss word"});
    EXPECT_EQ(r.exitCode, 0);
    std::string config = twtest::ReadFile(product + "/config.ini");
    EXPECT_EQ(
        config.rfind("; site settings\r\n[CONFIG]\r\nWEBUPDATE=1\r\n[PROXY]\r\nPROXY_PASSWORD=", 0),
        0u)
        << config;
    EXPECT_EQ(config.find("pa ss"), std::string::npos);
    std::string log = Log();
    // The logged command line shows ***** where the password was; neither the config nor the log
    // holds any part of it.
    EXPECT_NE(log.find("/SPPWD *****'."), std::string::npos) << log;
    EXPECT_EQ(log.find("pa ss"), std::string::npos);
}

TEST_F(TwcmdFixture, ProxyPasswordsThatCannotBeStoredAreRefused) {
    struct Case {
        std::vector<std::string> args;
        bool withConfig;
        // A password with "twcmd" in it and trailing spaces is accepted and stored whole. 400
        // characters, no password, and a password split over two arguments are refused with 1.
        // Without config.ini the run ends with 3 and creates no file.
        int exitCode;
    } cases[] = {
        {{"/SPPWD", "abctwcmdxyz  "}, true, 0},
        {{"/SPPWD", std::string(400, 'x')}, true, 1},
        {{"/SPPWD"}, true, 1},
        {{"/SPPWD", "pa ss", "word"}, true, 1},
        {{"/SPPWD", "secret"}, false, 3},
    };
    for (const Case& c : cases) {
        const std::string before = "[CONFIG]\r\nWEBUPDATE=1\r\n";
        std::filesystem::remove(product + "/config.ini");
        if (c.withConfig)
            twtest::WriteFile(product + "/config.ini", before);
        twtest::ProcessResult r = Twcmd(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.size() << "\n" << r.out;
        if (c.exitCode == 0) {
            const std::string text = twtest::ReadFile(product + "/config.ini");
            const size_t at = text.find("PROXY_PASSWORD=");
            ASSERT_NE(at, std::string::npos) << text;
            // 15 is the length of "PROXY_PASSWORD="; the scrambled value runs up to the \r that
            // ends its line.
            std::string scrambled = text.substr(at + 15);
            scrambled = scrambled.substr(0, scrambled.find('\r'));
            EXPECT_EQ(tw::UnscramblePassword(scrambled), c.args[1]) << "stored whole";
        } else {
            // A refused save must neither create config.ini nor change its bytes.
            EXPECT_EQ(twtest::Exists(product + "/config.ini"), c.withConfig);
            if (c.withConfig) {
                EXPECT_EQ(twtest::ReadFile(product + "/config.ini"), before) << "nothing written";
            }
        }
    }
}

TEST_F(TwcmdFixture, ConcurrentPasswordSavesNeverLeaveConfigIniEmpty) {
    const std::string config = product + "/config.ini";
    twtest::WriteFile(config, "[CONFIG]\r\nWEBUPDATE=1\r\n");
    constexpr int kWriters = 6;
    twtest::RunOptions options;
    options.env["TARNWELL_MACHINE"] = profile;
    std::vector<std::unique_ptr<twtest::ChildProcess>> writers;
    // Six twcmd processes save different passwords at once into the same config.ini.
    for (int i = 0; i < kWriters; ++i) {
        writers.push_back(std::make_unique<twtest::ChildProcess>(
            product + "/twcmd", std::vector<std::string>{"/SPPWD", "pw" + std::to_string(i)},
            options));
    }
    size_t reads = 0, broken = 0;
    // kill with signal 0 sends nothing and only reports whether the pid still exists.
    auto running = [&] {
        for (auto& w : writers) {
            if (kill(w->pid(), 0) == 0)
                return true;
        }
        return false;
    };
    // The reader reads at least 50 times and at most 20000, checking each time that the file still
    // holds WEBUPDATE=1. A missing line means the file was read while empty or half written.
    for (int spins = 0; spins < 20000 && (spins < 50 || running()); ++spins) {
        const std::string text = twtest::ReadFile(config);
        ++reads;
        if (text.find("WEBUPDATE=1") == std::string::npos)
            ++broken;
    }
    for (auto& w : writers)
        EXPECT_EQ(w->Wait(), 0);
    EXPECT_EQ(broken, 0u) << "of " << reads << " reads";
    EXPECT_NE(twtest::ReadFile(config).find("PROXY_PASSWORD="), std::string::npos);
}

TEST_F(TwcmdFixture, AnUnusableMachineIsNamedClearly) {
    struct Case {
        std::string machineJson;
        std::string registry;
        const char* words;
    } cases[] = {
        {"{\n\"os\": {\"major\": 10,}\n}", "", "machine.json line 2, column"},
        {R"({"os": {"major": "10"}})", "", "\"os.major\" must be a whole number"},
        {"{}",
         "Windows Registry Editor Version "
         "5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\"x\"=oops\r\n",
         "registry.reg line 4: a value must be"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string machine =
            twtest::MakeProfile(dir / ("bad" + std::to_string(n++)), c.machineJson, c.registry);
        twtest::ProcessResult r = Twcmd({"/LIST"}, machine);
        EXPECT_EQ(r.exitCode, 2);
        // The message goes to stderr, and a broken registry.reg must be left exactly as it was
        // written.
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
        if (!c.registry.empty()) {
            EXPECT_EQ(twtest::ReadFile(machine + "/registry.reg"), c.registry);
        }
    }
    twtest::RunOptions none;
    none.unsetEnv.push_back("TARNWELL_MACHINE");
    // Without the variable, twcmd looks for a machine folder next to itself; here there is none,
    // so the run ends with 2.
    twtest::ProcessResult r = twtest::Run(product + "/twcmd", {"/LIST"}, none);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(
        r.err.find("TARNWELL_MACHINE is not set and \"" + product + "/machine\" does not exist"),
        std::string::npos);
}

namespace {

std::string TraceKey(const std::string& module) {
    // The key the product reads its trace settings from for one module at version 4.15.
    return "[HKEY_LOCAL_MACHINE\\Software\\Veyra\\Common\\Tracing\\" + module + "\\4.15]\r\n";
}

// A registry that has twcmd trace at `level` into `file`.
std::string TracingRegistry(int level, const std::string& file) {
    // The level is written as the last of eight hex digits, so only levels 0 to 9 make a
    // well-formed dword; 3 gives dword:00000003.
    return "Windows Registry Editor Version 5.00\r\n\r\n" + TraceKey("twcmd") +
           "\"Trace\"=dword:00000001\r\n\"TraceLevel\"=dword:0000000" + std::to_string(level) +
           "\r\n\"TraceGlobalEnable\"=dword:00000001\r\n\"TraceFile\"=\"" + file + "\"\r\n";
}

// The text of every trace file in `folder` whose name holds `part`.
std::string TraceFiles(const std::string& folder, const std::string& part) {
    std::string all;
    // Only file names are matched, so one part such as "twcmd_" collects the files of several
    // runs.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().find(part) != std::string::npos)
            all += twtest::ReadTraceFile(entry.path());
    }
    return all;
}

}  // namespace

TEST_F(TwcmdFixture, ATraceRunShowsEnterAndLeaveOfProgramAndLibraryButNoPassword) {
    std::string machine = twtest::MakeProfile(dir / "traced", twtest::kVeyraDesktopJson,
                                              TracingRegistry(3, dir / "twcmd_%PID%.trace.txt"));
    // The scan fails with 141 because the profile has no catalog; it is still traced.
    EXPECT_EQ(Twcmd({"/LIST"}, machine).exitCode, 141);
    EXPECT_EQ(Twcmd({"/SPPWD", "hunter2secret"}, machine).exitCode, 0);

    const std::string all = TraceFiles(dir.path(), "twcmd_");
    ASSERT_FALSE(all.empty());
    EXPECT_NE(all.find("\tCTarnwell\tInit\tEnter\t"), std::string::npos)
        << "the library writes into the program's file";
    size_t enters = 0;
    for (size_t p = all.find("\tCTarnwell\tInit\tEnter\t"); p != std::string::npos;
         p = all.find("\tCTarnwell\tInit\tEnter\t", p + 1)) {
        ++enters;
    }
    // Each of the two runs must log exactly one Enter for CTarnwell Init, in the program's own
    // trace file.
    EXPECT_EQ(enters, 2u) << "one Enter record per call, with its details";
    EXPECT_NE(all.find("libTarnwellCore.so\tCTarnwell\tInit\tLeave\t"), std::string::npos)
        << "with its module column";
    EXPECT_NE(all.find("/twcmd\tCCommandLine\tRun\tEnter"), std::string::npos);
    // Level 3 leaves out Verbose records, which start at level 4.
    EXPECT_EQ(all.find("\tVerbose\t"), std::string::npos) << "level 4 facts stay out at level 3";
    EXPECT_EQ(all.find("hunter2secret"), std::string::npos);
    EXPECT_EQ(Log().find("hunter2secret"), std::string::npos);
}

TEST_F(TwcmdFixture, NoDetailedTraceShowsAProxyPassword) {
    std::string machine = twtest::MakeProfile(dir / "verbose", twtest::kVeyraDesktopJson,
                                              TracingRegistry(4, dir / "verbose_%PID%.trace.txt"));
    // Both ways of passing the password are checked: as a separate argument and joined with a
    // colon.
    Twcmd({"/sppwd", "S3cr3t pass"}, machine);
    Twcmd({"/sppwd:Typo3secret"}, machine);
    const std::string all = TraceFiles(dir.path(), "verbose_");
    // The check guards against passing only because nothing was traced: at level 4 the command
    // line is in the trace.
    ASSERT_NE(all.find("CommandLine"), std::string::npos) << "the command line is traced";
    for (const char* secret : {"S3cr3t", "Typo3secret"}) {
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
        EXPECT_EQ(Log().find(secret), std::string::npos) << secret;
    }
}

TEST_F(TwcmdFixture, ProgramsWritingOneLogAtOnceLeaveAWellFormedDocument) {
    constexpr int kRuns = 8;
    std::vector<std::unique_ptr<twtest::ChildProcess>> runs;
    twtest::RunOptions options;
    options.env["TARNWELL_MACHINE"] = profile;
    // Each run gets its own extra argument, so its start entry can be told apart in the shared
    // log.
    for (int i = 0; i < kRuns; ++i) {
        runs.push_back(std::make_unique<twtest::ChildProcess>(
            product + "/twcmd", std::vector<std::string>{"/?", "run" + std::to_string(i)},
            options));
    }
    for (auto& run : runs)
        EXPECT_EQ(run->Wait(), 0);
    pugi::xml_document document;
    pugi::xml_parse_result parsed = document.load_file((product + "/twcmd.log.xml").c_str());
    ASSERT_TRUE(parsed) << parsed.description();
    pugi::xpath_node_set entries = document.select_nodes("/TarnwellLog/Entry");
    // The log must still parse as one document, with exactly two entries per run and none lost or
    // merged.
    EXPECT_EQ(entries.size(), 2u * kRuns) << "a start and an end entry per run";
    std::set<std::string> descriptions;
    for (const pugi::xpath_node& entry : entries)
        descriptions.insert(entry.node().child_value("Description"));
    for (int i = 0; i < kRuns; ++i) {
        std::string started = "twcmd.exe started with command line '" + product + "/twcmd /? run" +
                              std::to_string(i) + "'.";
        EXPECT_EQ(descriptions.count(started), 1u) << started;
    }
}

TEST_F(TwcmdFixture, ManyEntriesFromSeveralProcessesAtOnceAllArrive) {
    // Four writers of 250 entries each must leave 1000 entries in one document.
    constexpr int kWriters = 4, kEntries = 250;
    std::string log = dir / "shared.log.xml";
    std::vector<std::unique_ptr<twtest::ChildProcess>> writers;
    twtest::RunOptions options;
    options.env["TARNWELL_MACHINE"] = profile;
    for (int i = 0; i < kWriters; ++i) {
        writers.push_back(std::make_unique<twtest::ChildProcess>(
            twtest::BinDir() + "/tw_logwriter",
            std::vector<std::string>{log, "w" + std::to_string(i), std::to_string(kEntries)},
            options));
    }
    for (auto& writer : writers)
        EXPECT_EQ(writer->Wait(), 0);
    pugi::xml_document document;
    pugi::xml_parse_result parsed = document.load_file(log.c_str());
    ASSERT_TRUE(parsed) << parsed.description();
    EXPECT_EQ(document.select_nodes("/TarnwellLog/Entry").size(),
              static_cast<size_t>(kWriters * kEntries));
}

TEST_F(TwcmdFixture, RunningFromTheInstalledFolderRecordsTheFirstStart) {
    // The installed path is compared without its trailing backslash.
    std::string registry =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell]\r\n\"InstallPath\"=\"" +
        product + "\\\\\"\r\n";
    // On every supported system, Windows 8 and 8.1 included.
    for (auto [major, minor] : {std::pair{6, 1}, {6, 2}, {6, 3}, {10, 0}}) {
        nlohmann::json machine = nlohmann::json::parse(twtest::kVeyraDesktopJson);
        machine["os"]["major"] = major;
        machine["os"]["minor"] = minor;
        const std::string name = "installed" + std::to_string(major) + std::to_string(minor);
        std::string installed = twtest::MakeProfile(dir / name, machine.dump(), registry);
        Twcmd({"/LIST"}, installed);
        std::string after = twtest::ReadFile(installed + "/registry.reg");
        // A FirstStartup string value must be written on each version tried.
        EXPECT_NE(after.find("\"FirstStartup\"=\"20"), std::string::npos)
            << major << "." << minor << "\n"
            << after;
    }

    // An install path that is not this product folder must not record a first start.
    std::string elsewhere =
        twtest::MakeProfile(dir / "elsewhere", "{}",
                            "Windows Registry Editor Version 5.00\r\n\r\n"
                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell]\r\n"
                            "\"InstallPath\"=\"C:\\\\Program Files\\\\Veyra\\\\Tarnwell\"\r\n");
    Twcmd({"/LIST"}, elsewhere);
    EXPECT_EQ(twtest::ReadFile(elsewhere + "/registry.reg").find("FirstStartup"),
              std::string::npos);
}
