/*
 * Starts the 64-bit helper binary as a child process against a simulated machine profile and talks
 * to it over a simulated named pipe. HelperFixture builds a profile with one network adapter and
 * puts an INF file in a folder whose name holds a blank. Start launches the helper with the
 * profile in its environment, and Call sends one request, retrying while the pipe does not exist
 * yet. The tests check the replies to class-name and install requests, and that paths outside the
 * extraction folder are refused. They also check that wrong command lines never create the pipe,
 * that another user's request is rejected, and that the helper ends when its starter dies.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "platform/WinTypes.h"
#include "platform/sim/SimPipes.h"

namespace {

// Every test reaches the helper by this exact pipe name; a call to it returns the file-not-found
// code while no helper serves it.
const char* kPipe = "\\\\.\\pipe\\{A0CE48E1-46DE-46CF-9C59-C783B51803FA}";

// The helper serving a machine with one network adapter, and a client of its pipe.
struct HelperFixture : ::testing::Test {
    twtest::TempDir dir;
    std::string machine;
    // Built with an empty profile only so the member can exist; the constructor replaces it once
    // the profile path is known.
    tw::port::sim::SimPipes pipes{""};
    std::unique_ptr<twtest::ChildProcess> helper;
    // The path runs through "a folder", which holds a blank, so install requests must quote it to
    // arrive as one argument.
    std::string inf;  // a package's INF, below the extraction folder

    HelperFixture() {
        nlohmann::json doc = {{"driverInstallNeedsReboot", false},
                              {"devices",
                               {{{"enumerator", "PCI"},
                                 {"hardwareIds", {"PCI\\VEN_8086&DEV_1502"}},
                                 {"driver", "{4d36e972-e325-11ce-bfc1-08002be10318}\\0001"},
                                 {"classGuid", "{4d36e972-e325-11ce-bfc1-08002be10318}"},
                                 {"classDescription", "Network adapters"}}}}};
        // The profile gives the adapter's class the description "Network adapters", which the
        // class-name requests return, and reports driver installs as needing no restart.
        machine = twtest::MakeProfile(dir / "machine", doc.dump());
        pipes = tw::port::sim::SimPipes(machine);
        inf = machine + "/drives/C/ProgramData/Veyra/Tarnwell/1000001/a folder/lan.inf";
        // The install copies this DriverVer date into machine.json as driverDate in dash form,
        // which the first test looks for afterwards.
        twtest::WriteFile(inf, "[Version]\nDriverVer=3/14/2014,12.10.30.0\n");
    }
    // Kills a helper still running when a test fails or stops early, so no process outlives the
    // test; a test that ends the helper itself resets the pointer first.
    ~HelperFixture() override {
        if (helper)
            helper->Kill(SIGKILL);
    }
    void Start() {
        twtest::RunOptions options;
        // The helper finds the simulated machine through this variable, so it must be in the
        // environment before the process starts.
        options.env["TARNWELL_MACHINE"] = machine;
        helper = std::make_unique<twtest::ChildProcess>(
            twtest::BinDir() + "/TarnwellCore64", std::vector<std::string>{"/createNamedPipe"},
            options);
    }
    // One request, retried while the helper is still starting.
    long Call(const std::string& request, std::string* reply) {
        // Starting at file-not-found makes the loop run at least once, and any other code, success
        // or failure, ends it at once. At most 300 tries, 10 ms apart, give the helper about three
        // seconds to create its pipe.
        long rc = tw::win::kErrorFileNotFound;
        for (int i = 0; i < 300 && rc == tw::win::kErrorFileNotFound; ++i) {
            rc = pipes.Call(kPipe, request, reply, 1024);
            if (rc == tw::win::kErrorFileNotFound)
                usleep(10000);
        }
        return rc;
    }
};

}  // namespace

TEST_F(HelperFixture, ServesInstallsAndClassNamesUntilToldToExit) {
    Start();
    // Upper-case switch and GUID, or a quoted GUID, get the same answer. An unknown or malformed
    // GUID gets "0", while a missing argument, an unknown switch or an empty request gets an empty
    // reply.
    struct Case {
        std::string request, reply;
    } cases[] = {
        {"/gdcn \"{4d36e972-e325-11ce-bfc1-08002be10318}\"", "1 Network adapters"},
        {"/GDCN {4D36E972-E325-11CE-BFC1-08002BE10318}", "1 Network adapters"},
        {"/gdcn {00000000-0000-0000-0000-000000000000}", "0"},
        {"/gdcn not-a-guid", "0"},
        {"/gdcn", ""},
        {"/ii \"" + inf + "\"", "0"},  // too few arguments
        {"/ii \"" + inf + ".missing" + "\" \"PCI\\VEN_8086&DEV_1502\"", "0"},
        {"/ii \"" + inf + "\" \"PCI\\VEN_DEAD\"", "0"},
        {"/ii \"\" \"" + inf + "\" \"PCI\\VEN_8086&DEV_1502\"", "1"},
        {"/unknown x", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Starting from "unset" shows whether the helper wrote a reply at all; the expected empty
        // strings mean it answered with nothing.
        std::string reply = "unset";
        ASSERT_EQ(Call(c.request, &reply), 0) << c.request;
        EXPECT_EQ(reply, c.reply) << c.request;
    }
    // The dashed driverDate is written only if the install ran with the full quoted INF path,
    // blank included.
    EXPECT_NE(twtest::ReadFile(machine + "/machine.json").find("\"driverDate\": \"3-14-2014\""),
              std::string::npos)
        << "the quoted path with its blank reached the installer";

    std::string reply;
    // The exit switch is upper case and follows an empty quoted argument, yet it is recognised;
    // the helper answers "1" and then ends with code 0.
    ASSERT_EQ(Call("\"\" /EXIT", &reply), 0);
    EXPECT_EQ(reply, "1");
    EXPECT_EQ(helper->Wait(), 0);
    // Resetting after Wait keeps the fixture destructor from killing a process that has already
    // been reaped.
    helper.reset();
    // Called directly rather than through Call, so a missing pipe is reported at once instead of
    // being retried for seconds.
    EXPECT_EQ(pipes.Call(kPipe, "/gdcn x", &reply, 1024), tw::win::kErrorFileNotFound)
        << "the pipe went with the helper";
}

TEST_F(HelperFixture, TheRebootNeedOfAnInstallIsAnsweredWithTwo) {
    // The flag is changed before Start, so the helper serves a machine whose installs already need
    // a restart.
    nlohmann::json doc = nlohmann::json::parse(twtest::ReadFile(machine + "/machine.json"));
    doc["driverInstallNeedsReboot"] = true;
    twtest::WriteFile(machine + "/machine.json", doc.dump());
    Start();
    std::string reply;
    ASSERT_EQ(Call("/ii \"" + inf + "\" PCI\\VEN_8086&DEV_1502", &reply), 0);
    // "2" reports an install that asks for a restart, where the first test's successful install
    // answered "1".
    EXPECT_EQ(reply, "2");
}

TEST_F(HelperFixture, InstallsOnlyInfFilesBelowTheExtractionFolder) {
    // This INF lies outside the extraction folder and carries its own DriverVer text, which must
    // never appear in machine.json.
    const std::string outside = dir / "elsewhere/lan.inf";
    twtest::WriteFile(outside, "[Version]\nDriverVer=1/1/2001,1.0.0.0\n");
    const std::string extraction = machine + "/drives/C/ProgramData/Veyra/Tarnwell";
    // The link sits inside the extraction folder but points to the outside folder, so a check that
    // only compares path text would accept it.
    std::filesystem::create_directory_symlink(dir / "elsewhere", extraction + "/linked");
    Start();
    // Four ways out: an absolute outside path, a path that climbs out with "..", a path through
    // the link, and a bare relative name; each must get "0".
    for (const std::string& path :
         {outside, extraction + "/1000001/../../../../../../../elsewhere/lan.inf",
          extraction + "/linked/lan.inf", std::string("lan.inf")}) {
        std::string reply;
        ASSERT_EQ(Call("/ii \"" + path + "\" \"PCI\\VEN_8086&DEV_1502\"", &reply), 0) << path;
        EXPECT_EQ(reply, "0") << path;
    }
    // The outside INF's DriverVer text holds "2001", so its absence shows that none of the four
    // paths reached the installer.
    EXPECT_EQ(twtest::ReadFile(machine + "/machine.json").find("2001"), std::string::npos)
        << "an INF from outside reached the installer";
}

TEST_F(HelperFixture, OnlyTheCoreLibraryMayStartIt) {
    // The switch is matched case-sensitively and must stand alone: no switch, a lower-case switch
    // and an added argument each end with exit code 1 and the message.
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, {"/createnamedpipe"}, {"/createNamedPipe", "extra"}}) {
        twtest::RunOptions options;
        options.env["TARNWELL_MACHINE"] = machine;
        twtest::ProcessResult r = twtest::Run(twtest::BinDir() + "/TarnwellCore64", args, options);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "This executable can only be called from TarnwellCore.dll.\n");
    }
    std::string reply;
    // A direct call without retries: every refused start must have ended without creating the
    // pipe.
    EXPECT_EQ(pipes.Call(kPipe, "/exit", &reply, 1024), tw::win::kErrorFileNotFound)
        << "no pipe was made";
}

TEST_F(HelperFixture, ARequestFromAnotherUserIsRefused) {
    // Acting as another user takes root, so without it the test is skipped rather than failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    Start();
    std::string reply;
    // This first call also waits out the helper's start-up, so the pipe exists before the child
    // tries it.
    ASSERT_EQ(Call("/gdcn x", &reply), 0) << "serving";
    // The forked child runs only the block below and leaves with _exit, so it never returns into
    // the test body or runs the fixture destructor, which would kill the helper.
    pid_t child = fork();
    if (child == 0) {
        // The group is changed first because after setuid the process no longer has the right to
        // change it; exit code 3 marks a failed switch and fails the expectation below.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        tw::port::sim::SimPipes other(machine);
        std::string answer;
        long rc =
            other.Call(kPipe, "/ii \"" + inf + "\" \"PCI\\VEN_8086&DEV_1502\"", &answer, 1024);
        // Exit code 1 means the call failed or was refused, and 0 means it went through.
        _exit(rc == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the other user's request did not go through";
    // Had the install run, the INF's date in dash form would appear in machine.json.
    EXPECT_EQ(twtest::ReadFile(machine + "/machine.json").find("3-14-2014"), std::string::npos)
        << "and nothing was installed";
    ASSERT_EQ(Call("/gdcn x", &reply), 0) << "the helper still serves its own user";
}

TEST(HelperProcess, TheHelperEndsWithTheProgramThatStartedIt) {
    twtest::TempDir dir;
    std::string profile = twtest::MakeProfile(dir / "m");
    twtest::RunOptions options;
    options.env["TARNWELL_MACHINE"] = profile;
    // A stand-in for the core's program: starts the helper, says its number, and is killed.
    twtest::ChildProcess starter(
        "/bin/sh",
        {"-c", "\"" + twtest::BinDir() +
                   "/TarnwellCore64\" /createNamedPipe >/dev/null & echo $!; "
                   "exec sleep 60"},
        options);
    // The shell prints the helper's process ID through echo $! and then becomes sleep through
    // exec, so killing the starter kills the very process that launched the helper.
    const pid_t helper = std::atoi(starter.ReadLine(10).c_str());
    ASSERT_GT(helper, 0);
    // Gives the helper 300 ms to start; kill with signal 0 only tests whether the process exists.
    usleep(300000);
    ASSERT_EQ(kill(helper, 0), 0) << "the helper serves";
    starter.Kill(SIGKILL);
    starter.Wait();
    // Polls up to 100 times, 100 ms apart, so the helper has about ten seconds to end.
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
        usleep(100000);
        // Gone, or a zombie left for whoever adopted it to collect.
        const std::string stat = twtest::ReadFile("/proc/" + std::to_string(helper) + "/stat");
        // The state letter follows ") " after the command name, and rfind is used because the name
        // itself may contain ')'. If no ')' is found, only the kill test decides.
        const size_t close = stat.rfind(')');
        ended = kill(helper, 0) != 0 ||
                (close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z');
    }
    EXPECT_TRUE(ended) << "the helper kept running after its starter was killed";
    // Leaves no helper running after a failed expectation.
    if (!ended)
        kill(helper, SIGKILL);
}
