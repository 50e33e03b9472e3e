/*
 * Checks starting and finding processes on a simulated machine through Platform::processes(). The
 * fixture makes a profile whose C: drive lives under drives/C and puts a shell script there. The
 * script records its arguments, an environment variable and its working directory, then exits with
 * 7. The tests check how command lines split into program and arguments, the errors a failed start
 * gives, how bare names are found, timeouts and Terminate, and that OpenByName finds a running
 * program only on its own machine.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "TestSupport.h"
#include "platform/Platform.h"
#include "platform/WinTypes.h"

namespace fs = std::filesystem;
using tw::port::Process;

namespace {

// A machine with a script that writes what it was given to "seen.txt" beside itself.
struct ProcessFixture : ::testing::Test {
    twtest::TempDir dir;
    std::string profile = twtest::MakeProfile(dir / "machine");
    // Created once per test; every test starts its processes through it.
    std::unique_ptr<tw::port::Platform> platform = tw::port::Platform::CreateForProfile(profile);
    // The host path that C:\Setup Files maps to on this machine.
    std::string folder = profile + "/drives/C/Setup Files";

    ProcessFixture() {
        fs::create_directories(folder);
        // The script joins its arguments with '|', then writes one line with the machine variable
        // and one with its working directory. Its exit code of 7 shows the code is passed through.
        twtest::WriteFile(folder + "/setup.cmd",
                          "#!/bin/sh\n"
                          "out=\"$(dirname \"$0\")/seen.txt\"\n"
                          "for a in \"$@\"; do printf '%s|' \"$a\"; done > \"$out\"\n"
                          "printf '\\n%s\\n%s\\n' \"$TARNWELL_MACHINE\" \"$PWD\" >> \"$out\"\n"
                          "exit 7\n");
    }
    // Starts a command line and waits without limit for its exit code, storing the start error in
    // *error when asked. It returns 0xFFFFFFFF when nothing was started, a value none of the
    // scripts here exits with.
    uint32_t Run(const std::string& commandLine, long* error = nullptr) {
        long rc = 0;
        auto process = platform->processes().Start(commandLine, true, &rc);
        if (error)
            *error = rc;
        if (!process)
            return 0xFFFFFFFF;
        uint32_t code = 0;
        EXPECT_EQ(process->Wait(Process::kInfinite, &code), 0);
        return code;
    }
};

}  // namespace

TEST_F(ProcessFixture, ProgramsRunWithTheirArgumentsTheMachineAndTheirExitCode) {
    // Each case gives a command line and the arguments the script must record, joined by '|'. A
    // backslash before a quote gives a literal quote, so a\"b is the single argument a"b. A host
    // path followed only by a blank gives no arguments.
    struct Case {
        std::string commandLine;
        const char* args;
    } cases[] = {
        // Unquoted with a blank in the path: the shortest run of words that names a program.
        {"C:\\Setup Files\\setup.cmd /s \"two words\"", "/s|two words|"},
        {"\"C:\\Setup Files\\setup.cmd\" a\\\"b", "a\"b|"},
        {folder + "/setup.cmd ", ""},
    };
    for (const Case& c : cases) {
        fs::remove(folder + "/seen.txt");
        // The script writes $PWD, so the current directory set here must become the child's
        // working directory.
        ASSERT_TRUE(platform->shell().SetCurrentDirectory(folder));
        EXPECT_EQ(Run(c.commandLine), 7u) << c.commandLine;
        // The second line shows that the machine variable holds the profile path.
        EXPECT_EQ(twtest::ReadFile(folder + "/seen.txt"),
                  std::string(c.args) + "\n" + profile + "\n" + folder + "\n")
            << c.commandLine;
    }
    EXPECT_NE(
        twtest::ReadFile(profile + "/events.log").find("Process\t\"C:\\Setup Files\\setup.cmd\""),
        std::string::npos)
        << "every start is recorded with its command line";
}

// A file that exists but cannot be run gives a different error from one that is missing; an empty
// command line counts as missing.
TEST_F(ProcessFixture, WhatCannotBeStartedSaysWhy) {
    twtest::WriteFile(folder + "/data.exe", "MZ not a program here");
    struct Case {
        std::string commandLine;
        long error;
    } cases[] = {
        {"C:\\Setup Files\\missing.exe /s", tw::win::kErrorFileNotFound},
        {"nosuchtool.exe", tw::win::kErrorFileNotFound},
        {"\"C:\\Setup Files\\data.exe\"", 193},  // neither a program nor a script
        {"", tw::win::kErrorFileNotFound},
    };
    for (const Case& c : cases) {
        long error = 0;
        EXPECT_EQ(platform->processes().Start(c.commandLine, true, &error), nullptr)
            << c.commandLine;
        EXPECT_EQ(error, c.error) << c.commandLine;
    }
}

TEST_F(ProcessFixture, BareNamesComeFromTheMachinesProgramsAndBuiltIns) {
    // profile/bin holds the machine's own programs, which are found by bare name.
    fs::create_directories(profile + "/bin");
    twtest::WriteFile(profile + "/bin/Flash.exe", "#!/bin/sh\nexit 3\n");
    EXPECT_EQ(Run("flash.EXE /x"), 3u) << "names ignore case";
    // The built-in reg.exe, started directly and by a script through its PATH.
    EXPECT_EQ(Run("reg.exe add HKLM\\SOFTWARE\\Demo /v Version /d 1.0 /f"), 0u);
    // A script calling reg.exe by bare name must find it through the PATH it was started with. Its
    // /d 0x10 is read as hexadecimal and stored as the dword 16, written as 00000010.
    twtest::WriteFile(folder + "/register.cmd",
                      "#!/bin/sh\nreg.exe add 'HKLM\\SOFTWARE\\Demo' /v Count /t REG_DWORD /d 0x10 "
                      "/f >/dev/null\n");
    EXPECT_EQ(Run("\"" + folder + "/register.cmd\""), 0u);
    // Both reg.exe runs write to the profile's registry.reg.
    std::string registry = twtest::ReadFile(profile + "/registry.reg");
    EXPECT_NE(registry.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Demo]"), std::string::npos) << registry;
    EXPECT_NE(registry.find("\"Version\"=\"1.0\""), std::string::npos) << registry;
    EXPECT_NE(registry.find("\"Count\"=dword:00000010"), std::string::npos) << registry;
}

TEST_F(ProcessFixture, WaitingEndsAtTheTimeoutOrWhenTheProgramIsStopped) {
    twtest::WriteFile(folder + "/slow.cmd", "#!/bin/sh\nsleep 30\n");
    long error = 0;
    auto process = platform->processes().Start("\"" + folder + "/slow.cmd\"", true, &error);
    ASSERT_NE(process, nullptr);
    uint32_t code = 0;
    // 50 ms is far short of the script's 30-second sleep, so Wait must return kWaitTimeout.
    EXPECT_EQ(process->Wait(50, &code), Process::kWaitTimeout);
    // The code passed to Terminate becomes the exit code that the next Wait reports.
    EXPECT_EQ(process->Terminate(99), 0);
    EXPECT_EQ(process->Wait(Process::kInfinite, &code), 0);
    EXPECT_EQ(code, 99u);
}

namespace {

TEST_F(ProcessFixture, ARunningProgramIsFoundByNameOnItsOwnMachineOnly) {
    long rc = 0;
    // The script runs until it is stopped, so it is still alive when looked up by name.
    twtest::WriteFile(folder + "/Notifier.exe", "#!/bin/sh\nwhile true; do sleep 0.05; done\n");
    auto started = platform->processes().Start("\"" + folder + "/Notifier.exe\"", true, &rc);
    ASSERT_NE(started, nullptr) << rc;

    twtest::TempDir other;
    auto elsewhere = tw::port::Platform::CreateForProfile(twtest::MakeProfile(other / "m"));
    // A platform on another profile must not see this machine's process, even though both run on
    // the same host.
    EXPECT_EQ(elsewhere->processes().OpenByName("Notifier.exe", &rc), nullptr);
    EXPECT_EQ(rc, tw::win::kErrorFileNotFound);
    EXPECT_EQ(platform->processes().OpenByName("Other.exe", &rc), nullptr);

    std::unique_ptr<Process> found;
    for (int i = 0; i < 50 && !found; ++i) {  // until the interpreter has started the script
        found = platform->processes().OpenByName("notifier.EXE", &rc);
        if (!found)
            usleep(20000);
    }
    ASSERT_NE(found, nullptr);
    // The handle found by name refers to the same process as the one from Start.
    EXPECT_EQ(found->Id(), started->Id());
    uint32_t code = 0;
    EXPECT_EQ(found->Wait(50, &code), Process::kWaitTimeout);
    // Terminating through the found handle ends the process that Start began, and Wait then
    // returns.
    EXPECT_EQ(found->Terminate(0), 0);
    EXPECT_EQ(found->Wait(Process::kInfinite, &code), 0);
}

}  // namespace
