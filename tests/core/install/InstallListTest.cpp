/*
 * Checks how the engine's install and download lists fill as packages are queued. Each package
 * appears once, dependencies stay out of the install list, and every package whose path is a web
 * or FTP address gets a download record: a lower-cased address, a file name and a target under the
 * extraction folder. Further tests keep target names inside each package's folder and distinct by
 * case, and check when a graphical run leaves a rescan entry in the RunOnce key. The fixture
 * starts the singleton engine for a chosen front end and clears its lists; its destructor
 * finalizes it.
 */
#include <gtest/gtest.h>

#include "RegKey.h"
#include "ScopedPlatform.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "install/RestartManager.h"
#include "model/DownloadPackage.h"
#include "public/Tarnwell.h"

namespace {

// The engine on a machine of its own, started by one of the front ends.
struct EngineFixture : ::testing::Test {
    twtest::TempDir dir;
    // platform is initialized from profile, which relies on this declaration order.
    std::string profile = twtest::MakeProfile(dir / "m");
    twtest::ScopedPlatform platform{profile};
    CTarnwell& engine = CTarnwell::Instance();

    // Called once per case, so lists and the cancel flag left by an earlier Start are cleared
    // every time.
    void Start(eExecutableType type) {
        engine.Init(type);
        engine.ResetInstallationFiles();
        engine.ResetDownloadFiles();
        engine.ResetCancel();
    }
    ~EngineFixture() override {
        engine.ResetCancel();
        engine.Finalize();
    }
    std::string RescanEntry() {
        CCRegKey key(RestartManager::kRunOnceKey, tw::win::kKeyRead);
        std::string value;
        return key.QueryString(RestartManager::kValueName, &value) ? value : "<none>";
    }
};

// A driver with only ID, name and optional parent set; a nonempty parent makes it a dependency.
CPackageDriver Driver(const std::string& id, const std::string& name,
                      const std::string& parent = "") {
    CPackageDriver d;
    d.SetID(id);
    d.SetName(name);
    d.m_sParentPackage = parent;
    return d;
}

}  // namespace

TEST_F(EngineFixture, TheListsHoldEachPackageOnceAndWebPackagesGetADownloadRecord) {
    Start(ExecutableCommandLine);
    CPackageDriver web = Driver("1001010", "HTTP://Files.Example/Drivers/LAN_1.ZIP");
    CPackageDriver local = Driver("1001020", "AUDIO_2.zip");
    CPackageDriver dependency = Driver("1001030", "https://files.example/dep.zip", "1001010");
    CHotfix hotfix;
    hotfix.SetID("3001010");
    hotfix.SetPath("FTP://files.example/KB1.msu");
    hotfix.SetName("Update");

    engine.AddPackageToInstall(&web, false, true);
    // Queuing the same package twice keeps a single entry.
    engine.AddPackageToInstall(&web, false, true);
    engine.AddPackageToInstall(&local, false, true);
    engine.AddPackageToInstall(&hotfix, false, true);
    // With true as the last argument the dependency is not queued at all; with false, below, it
    // gets a download record only.
    engine.AddPackageToInstall(&dependency, false, true);  // skipped: a dependency
    EXPECT_EQ(engine.GetInstallPackageCount(), 3);
    ASSERT_EQ(engine.GetDownloadPackageCount(), 2);

    const CDownloadPackage& record = *engine.GetDownloadPackages()[0];
    EXPECT_EQ(record.PackageID, "1001010");
    EXPECT_EQ(record.DownloadUrl, "http://files.example/drivers/lan_1.zip");
    EXPECT_EQ(record.PackageFileName, "lan_1.zip");
    EXPECT_EQ(record.TargetPath, engine.GetExtractionPath() + "/download/files/1001010/lan_1.zip");
    EXPECT_EQ(web.GetPath(), record.TargetPath) << "the package is unpacked from its own file";
    // No size is known before the download.
    EXPECT_EQ(record.FileSize, 0u);
    EXPECT_EQ(web.GetName(), "lan_1.zip") << "the package is now named by its file";
    EXPECT_EQ(local.GetName(), "AUDIO_2.zip") << "a local package is left alone";
    EXPECT_EQ(engine.GetDownloadPackages()[1]->DownloadUrl, "ftp://files.example/kb1.msu");
    EXPECT_EQ(hotfix.GetName(), "Update") << "an update keeps its name";
    EXPECT_EQ(hotfix.GetPath(), engine.GetDownloadPackages()[1]->TargetPath);

    // A dependency asked for on its own is fetched but never installed by itself.
    engine.AddPackageToInstall(&dependency, false, false);
    EXPECT_EQ(engine.GetInstallPackageCount(), 3);
    EXPECT_EQ(engine.GetDownloadPackageCount(), 3);

    engine.ResetDownloadFiles();
    engine.ResetInstallationFiles();
    EXPECT_EQ(engine.GetInstallPackageCount(), 0);
    EXPECT_EQ(engine.GetDownloadPackageCount(), 0);
}

TEST_F(EngineFixture, FilesNamedAlikeButForCaseGetTargetsOfTheirOwn) {
    Start(ExecutableCommandLine);
    CPackageDriver graphics = Driver("1001040", "https://files.example/a/Pkg.zip");
    CPackageDriver power = Driver("2001010", "https://files.example/b/pkg.zip");
    engine.AddPackageToInstall(&graphics, false, true);
    engine.AddPackageToInstall(&power, false, true);
    ASSERT_EQ(engine.GetDownloadPackageCount(), 2);
    const std::string a = engine.GetDownloadPackages()[0]->TargetPath;
    const std::string b = engine.GetDownloadPackages()[1]->TargetPath;
    // Compared without case, so two names equal but for case must still not map to one file.
    EXPECT_NE(tw::ToLower(a), tw::ToLower(b));
    EXPECT_EQ(graphics.GetPath(), a);
    EXPECT_EQ(power.GetPath(), b);
}

TEST_F(EngineFixture, ADownloadAddressNeverNamesAPlaceOutsideItsPackagesFolder) {
    Start(ExecutableCommandLine);
    const std::string folder = engine.GetExtractionPath() + "/download/files/";
    struct Case {
        const char* id;
        const char* url;
        const char* file;
    } cases[] = {
        {"1000001", "https://host/a/..", "download"},
        {"1000002", "https://host/a/", "download"},
        {"1000003", "https://host/a/..\\..\\evil.exe", "evil.exe"},
        {"1000004", "https://host/a/c:x\"y.zip", "cxy.zip"},
        {"1000005", "https://host/a/lan_1.zip", "lan_1.zip"},
    };
    // reserve prevents reallocation, so the pointers handed to the engine stay valid across
    // push_back.
    std::vector<CPackageDriver> drivers;
    drivers.reserve(std::size(cases));
    for (const Case& c : cases) {
        drivers.push_back(Driver(c.id, c.url));
        engine.AddPackageToInstall(&drivers.back(), false, true);
        // Addresses ending in .. or / give the name download, backslash parts count as separators,
        // and colon and quote are dropped.
        EXPECT_EQ(drivers.back().GetPath(), folder + c.id + "/" + c.file) << c.url;
    }
}

TEST_F(EngineFixture, OnlyAGraphicalRunRegistersTheRescanAndACancelledRunKeepsIt) {
    CPackageDriver package = Driver("1001010", "LAN_1.zip");
    struct Case {
        eExecutableType type;
        bool internet;
        bool cancel;
        std::string expected;
    } cases[] = {
        {ExecutableGui, false, true, "\"" + platform->shell().ExecutablePath() + "\""},
        {ExecutableGui, true, true, "\"" + platform->shell().ExecutablePath() + "\" /startscanweb"},
        {ExecutableGui, false, false, "<none>"},  // a run that ends removes it
        {ExecutableCommandLine, false, true, "<none>"},
    };
    for (const Case& c : cases) {
        Start(c.type);
        engine.SetInternetMode(c.internet);
        engine.AddPackageToInstall(&package, false, true);
        // Cancelling before Install makes the run end as cancelled, which leaves the rescan entry
        // in place.
        if (c.cancel)
            engine.Cancel();
        engine.Install();
        EXPECT_EQ(RescanEntry(), c.expected) << c.type << c.internet << c.cancel;
        // Whatever the case, the engine is idle again after Install.
        EXPECT_EQ(engine.GetTarnwellStatus(), StatusIdle);
        engine.ResetCancel();
    }
    // A front end's start leaves a running window's entry alone; the front end removes a
    // leftover once it holds the single-instance mutex.
    Start(ExecutableGui);
    engine.AddPackageToInstall(&package, false, true);
    engine.Cancel();
    engine.Install();
    engine.ResetCancel();
    // Starting the command-line front end leaves the entry from the cancelled graphical run in
    // place.
    Start(ExecutableCommandLine);
    EXPECT_NE(RescanEntry(), "<none>") << "a start alone removes nothing";
    // The static call removes the leftover entry.
    CTarnwell::RemoveLeftoverRescanEntry();
    EXPECT_EQ(RescanEntry(), "<none>");
}
