// Web mode as an attacker or a broken network would have it: nothing that failed a check is
// installed, nothing leaves HTTPS, and no server can hold a run up.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <random>

#include "DemoFixture.h"
#include "ServiceProcess.h"
#include "SessionReports.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The demo fixture, with one update file in the repository replaced by random bytes, and readers
// for the machine's event log and its catalog cache folder.
struct WebTrustFixture : DemoFixture {
    // The demo's Windows update, made `size` bytes large.
    void ServeTheUpdate(size_t size) {
        std::string msu(size, '\0');
        std::mt19937 random(3033929);
        for (char& c : msu)
            c = static_cast<char>(random());
        // This overwrites the demo's update file in the served repository, so a run with /WIN
        // downloads these bytes.
        twtest::WriteFile(repository + "/hotfix/Win10/windows10.0-kb3033929-x64.msu", msu);
    }
    std::string Events() { return twtest::ReadFile(machine + "/events.log"); }
    std::string CacheFolder() {
        // The listing in ADamagedCatalogCacheIsFetchedAnew expects one file here after a first
        // /WEB /LIST.
        return machine + "/drives/C/ProgramData/Veyra/Tarnwell/download/xml/cache";
    }
};

}  // namespace

TEST_F(WebTrustFixture, ADownloadThatEndsShortIsNeverInstalled) {
    // The fixed seed makes the 2,000,026 bytes the same in every run, so the update is served with
    // the same content and size in each case.
    ServeTheUpdate(2000026);
    // Each case is a download fault passed to the service, the twcmd arguments, the package whose
    // download fails, and the text in the event log that an install would have left.
    struct Case {
        std::vector<std::string> fault;
        std::vector<std::string> args;
        const char* package;
        const char* installedSign;  // in events.log when it was installed
    } cases[] = {
        {{"--overstate", "100"}, {"/WEB", "/PACK:1001010"}, "1001010", "\tDriverInstall\t"},
        {{"--overstate", "100"}, {"/WEB", "/WIN"}, "3001020", "kb3033929"},
        {{"--cut"}, {"/WEB", "/WIN"}, "3001020", "kb3033929"},  // half of 2,000,026 bytes
    };
    for (const Case& c : cases) {
        std::vector<std::string> options = c.fault;
        // Each case gets its own report database, for example "/PACK:1001010" with "--overstate"
        // gives reports-PACoverstate.db and "/WIN" with "--cut" gives reports-WINcut.db, so
        // reports of earlier cases are not counted again.
        const std::string database =
            dir / ("reports-" + std::string(c.args[1].substr(1, 3)) + c.fault[0].substr(2) + ".db");
        options.insert(options.end(), {"--database", database});
        // A new service is started for each case with that case's fault options and database.
        Serve(options);
        // The event log and twcmd's log are removed so that lines from the previous case cannot
        // satisfy or spoil this case's checks.
        fs::remove(machine + "/events.log");
        fs::remove(product + "/twcmd.log.xml");
        twtest::ProcessResult r = Twcmd(c.args);
        const std::string what = c.fault[0] + " " + c.args[1];
        // 40 is the exit code the test expects from a run whose only download failed.
        EXPECT_EQ(r.exitCode, 40) << what << "\n" << r.out;
        EXPECT_EQ(Events().find(c.installedSign), std::string::npos) << what << "\n" << Events();
        EXPECT_EQ(r.out.find("Download finished."), std::string::npos) << what << "\n" << r.out;
        EXPECT_NE(r.out.find("1 of 1 file(s) could not be downloaded"), std::string::npos)
            << what << "\n"
            << r.out;
        EXPECT_NE(Log().find("Package " + std::string(c.package) +
                             " was not installed: its download failed"),
                  std::string::npos)
            << what << "\n"
            << Log();
        service.reset();  // the reports are in the database once the service has stopped
        std::vector<std::string> reports = twtest::Reports(database);
        // Both report lines must be in the database, each with the package ID in it.
        for (const std::string& report : {"TWWS2 " + std::string(c.package) + " df 1 ",
                                          "TWWS2 " + std::string(c.package) + " if 1 "}) {
            EXPECT_NE(std::find(reports.begin(), reports.end(), report), reports.end())
                << what << ": " << report << "\n"
                << testing::PrintToString(reports);
        }
    }
}

TEST_F(WebTrustFixture, EverythingOfTheDemoInstallsInWebMode) {
    Serve();
    twtest::ProcessResult r = Twcmd({"/WEB", "/WIN", "/DRV", "/APP"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::string events = Events();
    // The demo in web mode must give one update run through wusa.exe, five driver installs and two
    // application setups.
    EXPECT_EQ(twtest::Count(events, "\twusa.exe "), 1u) << events;
    EXPECT_EQ(twtest::Count(events, "\tDriverInstall\t"), 5u) << events;
    // The two setup counts are added, so the check needs only the two setup runs together.
    EXPECT_EQ(
        twtest::Count(events, "2001040/setup.exe\"") + twtest::Count(events, "2001010/setup.exe\""),
        2u)
        << events;
    // A second listing after the install must find no driver, application or update still to
    // install.
    twtest::ProcessResult after = Twcmd({"/WEB", "/LIST"});
    for (const char* none :
         {"0 Driver(s) found.", "0 Application(s) found.", "0 Windows update(s) found."}) {
        EXPECT_NE(after.out.find(none), std::string::npos) << none << "\n" << after.out;
    }
}

TEST_F(WebTrustFixture, NothingThatBeganOnHttpsGoesOnInTheClear) {
    // The catalog service sends its clients to plain HTTP: the serial number and the catalog
    // with its check values would travel in the clear.
    Serve({"--redirect-to-http", "services"}, true, true);
    // Exit code 110 together with "not HTTPS" is the refusal the test expects when the catalog
    // service redirects to plain HTTP.
    twtest::ProcessResult list = Twcmd({"/WEB", "/LIST"});
    EXPECT_EQ(list.exitCode, 110) << list.out;
    EXPECT_NE(list.out.find("not HTTPS"), std::string::npos) << list.out;

    // The download host does: the package would arrive unverified.
    Serve({"--redirect-to-http", "downloads"}, true, true);
    twtest::ProcessResult install = Twcmd({"/WEB", "/PACK:1001010"});
    // The download redirect ends the install with 40, as in the short-download cases, and no
    // driver is installed.
    EXPECT_EQ(install.exitCode, 40) << install.out;
    EXPECT_EQ(Events().find("\tDriverInstall\t"), std::string::npos) << Events();
}

TEST_F(WebTrustFixture, ADamagedCatalogCacheIsFetchedAnew) {
    Serve();
    // A first listing fills the cache with the catalog.
    ASSERT_EQ(Twcmd({"/WEB", "/LIST"}).exitCode, 0);
    std::vector<fs::path> cached;
    for (const auto& entry : fs::directory_iterator(CacheFolder()))
        cached.push_back(entry.path());
    ASSERT_EQ(cached.size(), 1u);
    const std::string whole = twtest::ReadFile(cached[0]);
    // The cached catalog is cut to half its length, so it no longer holds the whole catalog.
    twtest::WriteFile(cached[0], whole.substr(0, whole.size() / 2));
    // A second ZIP file beside the current one in the cache folder.
    const std::string stale = CacheFolder() + "/00000000000000000000000000000000.zip";
    twtest::WriteFile(stale, "an older catalog");

    // Two runs: the first meets the damaged cache and must fetch the catalog anew, and the second
    // must work from what the first wrote.
    for (int run = 0; run < 2; ++run) {
        twtest::ProcessResult r = Twcmd({"/WEB", "/LIST"});
        EXPECT_EQ(r.exitCode, 0) << "run " << run << "\n" << r.out;
        EXPECT_NE(r.out.find("5 Driver(s) found:"), std::string::npos) << r.out;
    }
    EXPECT_EQ(twtest::ReadFile(cached[0]), whole) << "the cache holds the whole catalog again";
    EXPECT_FALSE(fs::exists(stale)) << "older copies are pruned";
}

TEST_F(WebTrustFixture, ACacheNameFromTheRegistryNamesNoOtherFile) {
    const std::string victim = machine + "/drives/C/ProgramData/Veyra/Tarnwell/victim.zip";
    twtest::WriteFile(victim, "not a catalog");
    // A key section in .reg form, with CRLF line ends, is appended to the machine's registry,
    // naming a catalog hash that climbs out of the cache folder with "..".
    twtest::WriteFile(machine + "/registry.reg",
                      twtest::ReadFile(machine + "/registry.reg") +
                          "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell]\r\n"
                          "\"XmlCatalogHash\"=\"../../../victim\"\r\n");
    Serve();
    twtest::ProcessResult r = Twcmd({"/WEB", "/LIST"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The listing still succeeds, and the file the registry value points at keeps its content.
    EXPECT_EQ(twtest::ReadFile(victim), "not a catalog");
}

TEST_F(WebTrustFixture, AHungSessionServiceIsGivenUpAndTheInstallGoesOn) {
    Serve({"--hang-reports"});
    // twcmd is run through twtest::Run here so the test can give it the machine variable and its
    // own 120-second timeout.
    twtest::RunOptions options;
    options.env["TARNWELL_MACHINE"] = machine;
    options.timeoutSeconds = 120;
    twtest::ProcessResult r = twtest::Run(product + "/twcmd", {"/WEB", "/PACK:1001010"}, options);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(twtest::Count(Events(), "\tDriverInstall\t"), 1u) << Events();
    const std::string log = Log();
    // Exactly one report is given up, and the log states once that reporting stops for the run,
    // while the driver is still installed once.
    EXPECT_EQ(twtest::Count(log, "was given up"), 1u) << log;
    EXPECT_EQ(twtest::Count(log, "No further session reports are sent in this run."), 1u) << log;
}

TEST_F(WebTrustFixture, CtrlCEndsAStalledDownload) {
    // A package large enough that the host stops after its first 64 KB.
    MakeLanPackageLarge(1 << 20);
    Serve({"--stall"});
    std::string out;
    // TwcmdUntil returns the running child once "Downloading file" appears in its output, or
    // nothing if it never does.
    auto started = TwcmdUntil({"/WEB", "/PACK:1001010"}, "Downloading file", &out);
    ASSERT_TRUE(started) << out;
    twtest::ChildProcess& run = *started;
    // The run is given 0.3 s into the download before SIGINT is sent.
    usleep(300000);
    run.Kill(SIGINT);
    // Wait runs on its own thread so that a run that ignores the signal fails the test after 30 s
    // instead of blocking it.
    auto ended = std::async(std::launch::async, [&run] { return run.Wait(); });
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "Ctrl-C was not seen while the host was silent";
    // The test expects exit code 200 after Ctrl-C, with no driver installed.
    EXPECT_EQ(ended.get(), 200) << out;
    EXPECT_EQ(Events().find("\tDriverInstall\t"), std::string::npos) << Events();
}

// A run killed during a download (a shutdown, a killed task) leaves what arrived resumable:
// the next run asks only for the rest.
TEST_F(WebTrustFixture, AKilledRunsDownloadGoesOnWhereItStopped) {
    // The package is made 4 MiB large, and with "--slow" it arrives slowly enough to be caught
    // part way.
    MakeLanPackageLarge(4 << 20);
    const std::string file = repository + "/driver/LAN_I217_1001010.zip";
    const std::string original = twtest::ReadFile(file);
    Serve({"--slow", "20"});
    std::string out;
    auto started = TwcmdUntil({"/WEB", "/PACK:1001010"}, "Downloading file", &out);
    ASSERT_TRUE(started) << out;
    // Killed once some of the file is on disk.
    fs::path part;
    // The machine folder is polled up to 300 times, 50 ms apart (about 15 s), for a .partial file
    // of at least 256 KiB (262,144 bytes). The error_code keeps files that vanish during the walk
    // from throwing.
    for (int i = 0; i < 300 && part.empty(); ++i) {
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(machine, ec)) {
            if (entry.path().extension() == ".partial" && entry.file_size(ec) >= (256u << 10))
                part = entry.path();
        }
        usleep(50000);
    }
    // SIGKILL gives twcmd no chance to tidy up, so what remains is what a killed run leaves.
    started->Kill(SIGKILL);
    started->Wait();
    ASSERT_FALSE(part.empty()) << "no part of the file arrived";
    const size_t kept = fs::file_size(part);
    ASSERT_LT(kept, original.size());
    // The kept bytes must be exactly the start of the server's file.
    EXPECT_EQ(twtest::ReadFile(part.string()), original.substr(0, kept));
    ASSERT_TRUE(fs::exists(part.string() + ".validator"))
        << "without the validator the kept bytes are thrown away";

    // The server's copy changes where the kept bytes are, its size and time do not: a run that
    // fetched the whole file again would get a broken archive.
    const auto when = fs::last_write_time(file);
    // The first byte lies inside the kept bytes, which are at least 256 KiB. Only a resumed
    // download keeps the original first byte, and size and time stay as before.
    std::string changed = original;
    changed[0] = 'X';
    twtest::WriteFile(file, changed);
    fs::last_write_time(file, when);
    // The service is started again without "--slow" for the run that resumes.
    Serve();
    twtest::ProcessResult r = Twcmd({"/WEB", "/PACK:1001010"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(twtest::Count(Events(), "\tDriverInstall\t"), 1u) << Events();
    EXPECT_FALSE(fs::exists(part)) << "the finished file took the part's place";
    EXPECT_FALSE(fs::exists(part.string() + ".validator"));
}

TEST_F(WebTrustFixture, AnAnswerLargerThanAnyRealOneIsRefused) {
    // A catalog of some 50 MB that does not compress: its answer is about 70 MB of Base64.
    std::string junk(52 << 20, '\0');
    std::mt19937 random(52);
    // The buffer is filled four bytes at a time from 32-bit values. 52 << 20 is a multiple of 4,
    // so the last copy stays inside it.
    for (size_t i = 0; i < junk.size(); i += 4) {
        const uint32_t r = random();
        std::memcpy(&junk[i], &r, 4);
    }
    twtest::WriteFile(repository + "/html/xml/junk.xml", junk);
    Serve();
    twtest::ProcessResult r = Twcmd({"/WEB", "/LIST"});
    EXPECT_EQ(r.exitCode, 110) << r.out;
    // 52 << 20 = 54,525,952 bytes in Base64 is 72,701,272 characters, above the limit of
    // 67,108,864 bytes (64 MiB).
    EXPECT_NE(r.out.find("the answer is larger than 67108864 bytes"), std::string::npos) << r.out;
}
