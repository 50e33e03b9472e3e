#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <random>

#include "ScopedPlatform.h"
#include "ServiceProcess.h"
#include "TestSupport.h"
#include "engine/Digest.h"
#include "model/DownloadPackage.h"
#include "public/MD5.h"
#include "public/Tarnwell.h"

namespace {

// The engine of a machine that trusts the service, downloading packages from its repository.
struct DownloadFixture : ::testing::Test {
    twtest::TempDir dir;
    std::string repository = dir / "repo";
    std::string profile = twtest::MakeProfile(dir / "m");
    std::unique_ptr<twtest::ScopedPlatform> platform;
    CTarnwell& engine = CTarnwell::Instance();
    std::vector<std::unique_ptr<CPackageDriver>> packages;
    std::mutex lock;
    std::vector<std::pair<eStatusMessage, std::vector<std::string>>> messages;
    bool cancelAtProgress = false;

    bool Notify(eStatusMessage m, const std::vector<std::string>& p) {
        std::lock_guard<std::mutex> guard(lock);
        messages.emplace_back(m, p);
        if (cancelAtProgress && m == Download_File_Progress)
            engine.CancelDownload();
        return true;
    }
    CTarnwell::TTarnwellMsgCallback<DownloadFixture> callback{this, &DownloadFixture::Notify};

    DownloadFixture() {
        std::mt19937 random(7);
        for (auto [name, size] : {std::pair<const char*, size_t>{"a.zip", 1 << 20},
                                  {"b.zip", 300000},
                                  {"big.zip", 4 << 20}}) {
            std::string data(size, '\0');
            for (char& c : data)
                c = static_cast<char>(random());
            twtest::WriteFile(repository + "/files/" + name, data);
        }
    }
    ~DownloadFixture() override {
        engine.RemoveMsgCallback(&callback);
        engine.Finalize();
    }
    void Start(const twtest::ServiceProcess& service) {
        twtest::WriteFile(profile + "/trusted-roots.pem", twtest::ReadFile(service.certificate()));
        platform.reset();  // the previous machine goes back before the next one comes
        platform = std::make_unique<twtest::ScopedPlatform>(profile);
        engine.Init(ExecutableCommandLine);
        engine.ResetDownloadFiles();
        engine.ResetInstallationFiles();
        engine.AddMsgCallback(&callback);
    }
    CPackageDriver* Package(const std::string& id, const std::string& url,
                            const std::string& check = "", const std::string& sha256 = "") {
        packages.push_back(std::make_unique<CPackageDriver>());
        CPackageDriver* p = packages.back().get();
        p->SetID(id);
        p->SetName(url);
        p->m_sCRC = check;
        p->SetSha256(sha256);
        engine.AddPackageToInstall(p, false, true);
        return p;
    }
    const CDownloadPackage& Record(size_t i) { return *engine.GetDownloadPackages()[i]; }
    bool Downloaded(size_t i, const std::string& source) {
        return Record(i).DownloadStatus == 1 &&
               twtest::ReadFile(Record(i).TargetPath) == twtest::ReadFile(source);
    }
    std::vector<eStatusMessage> Kinds() {
        std::vector<eStatusMessage> kinds;
        for (auto& [m, p] : messages) {
            if (m != Download_File_Progress)
                kinds.push_back(m);
        }
        return kinds;
    }
    std::string Md5(const std::string& file) {
        std::string digest;
        MD5::CalculateFromFile(file, digest);
        return digest;
    }
    // A run whose download of big.zip is cut half way: its target path, the half kept beside it.
    std::string CutHalfWay() {
        twtest::ServiceProcess cutting(repository, dir.path(), {"--cut"});
        Start(cutting);
        Package("1000001", cutting.https() + "/files/big.zip");
        engine.StartDownload(true);
        const std::string target = Record(0).TargetPath;
        EXPECT_EQ(Record(0).DownloadStatus, 0);
        EXPECT_FALSE(twtest::Exists(target)) << "a part is never where the package is looked for";
        engine.Finalize();
        packages.clear();
        return target;
    }
    std::string Sha256(const std::string& file) {
        std::string digest;
        tw::digest::OfFile(tw::digest::Kind::Sha256, file, &digest);
        return digest;
    }
};

}  // namespace

TEST_F(DownloadFixture, FilesArriveWithTheirSizesAndProgress) {
    twtest::ServiceProcess service(repository, dir.path());
    Start(service);
    Package("1000001", service.https() + "/files/a.zip");
    Package("1000002", service.https() + "/files/b.zip");
    engine.StartDownload(true);
    EXPECT_TRUE(Downloaded(0, repository + "/files/a.zip"));
    EXPECT_TRUE(Downloaded(1, repository + "/files/b.zip"));
    EXPECT_EQ(Record(0).FileSize, 1u << 20);
    EXPECT_EQ(Kinds(),
              (std::vector<eStatusMessage>{Download_Init, Download_Init_Size, Download_File_Init,
                                           Download_File_Init, Download_Finished}));
    EXPECT_EQ(messages[1].second, std::vector<std::string>{std::to_string((1 << 20) + 300000)});
    EXPECT_EQ(messages[2].second, (std::vector<std::string>{"1", "1048576", "a.zip"}));
}

TEST_F(DownloadFixture, AnEmptyListStillReportsItsStartAndEnd) {
    twtest::ServiceProcess service(repository, dir.path());
    Start(service);
    engine.StartDownload(true);
    EXPECT_EQ(Kinds(),
              (std::vector<eStatusMessage>{Download_Init, Download_Init_Size, Download_Finished}));
    EXPECT_EQ(messages[1].second, std::vector<std::string>{"0"});
}

TEST_F(DownloadFixture, UnavailableCutAndUncheckedFilesAreNotDownloaded) {
    {
        // Three 503 answers to the first size query: that file is skipped, the next one comes.
        twtest::ServiceProcess service(repository, dir.path(), {"--unavailable", "3"});
        Start(service);
        Package("1000001", service.https() + "/files/a.zip");
        Package("1000002", service.https() + "/files/b.zip");
        engine.StartDownload(true);
        EXPECT_EQ(Record(0).FileSize, 0u);
        EXPECT_EQ(Record(0).DownloadStatus, 0);
        EXPECT_FALSE(twtest::Exists(Record(0).TargetPath));
        EXPECT_TRUE(Downloaded(1, repository + "/files/b.zip"));
        engine.Finalize();
    }
    for (std::vector<std::string> fault :
         {std::vector<std::string>{"--cut"}, std::vector<std::string>{"--overstate", "1000"}}) {
        // The connection drops half way, or after the whole file when more was announced:
        // nothing of the file stays, even when its bytes would pass the check.
        twtest::ServiceProcess service(repository, dir.path(), fault);
        Start(service);
        Package("1000003", service.https() + "/files/a.zip", Md5(repository + "/files/a.zip"));
        engine.StartDownload(true);
        EXPECT_EQ(Record(0).DownloadStatus, 0) << fault[0] << ": the transfer ended short";
        EXPECT_FALSE(twtest::Exists(Record(0).TargetPath)) << fault[0];
        engine.Finalize();
    }
    {
        // Over plain HTTP only the check value vouches for a file.
        twtest::ServiceProcess service(repository, dir.path(), {}, true);
        Start(service);
        Package("1000004", service.http() + "/files/a.zip", "00112233445566778899aabbccddeeff");
        Package("1000005", service.http() + "/files/b.zip");
        Package("1000006", service.http() + "/files/big.zip", Md5(repository + "/files/big.zip"));
        engine.StartDownload(true);
        EXPECT_EQ(Record(0).DownloadStatus, 0);
        EXPECT_FALSE(twtest::Exists(Record(0).TargetPath)) << "a file failing the check is deleted";
        EXPECT_EQ(Record(1).DownloadStatus, 0) << "no check value at all";
        EXPECT_FALSE(twtest::Exists(Record(1).TargetPath));
        EXPECT_TRUE(Downloaded(2, repository + "/files/big.zip")) << "the check value matches";
    }
}

// A SHA-256 in the description decides alone, over plain HTTP and over verified HTTPS alike,
// whatever the MD5 says.
TEST_F(DownloadFixture, ASha256DecidesWhateverTheMd5Says) {
    const std::string a = repository + "/files/a.zip", b = repository + "/files/b.zip";
    const std::string wrong(64, '0');
    for (bool plain : {true, false}) {
        twtest::ServiceProcess service(repository, dir.path(), {}, plain);
        Start(service);
        const std::string base = plain ? service.http() : service.https();
        Package("1000001", base + "/files/a.zip", "00112233445566778899aabbccddeeff", Sha256(a));
        Package("1000002", base + "/files/b.zip", Md5(b), wrong);
        engine.StartDownload(true);
        EXPECT_TRUE(Downloaded(0, a)) << plain << ": the SHA-256 matches, the MD5 does not";
        EXPECT_EQ(Record(1).DownloadStatus, 0) << plain << ": the MD5 matches, the SHA-256 not";
        EXPECT_FALSE(twtest::Exists(Record(1).TargetPath)) << plain;
        engine.Finalize();
        packages.clear();
    }
}

// A transfer cut off part-way keeps what arrived, never where a package is looked for, and the
// next run asks only for the rest: the first half is not fetched again.
TEST_F(DownloadFixture, ACutDownloadGoesOnWhereItStopped) {
    const std::string file = repository + "/files/big.zip";
    const std::string original = twtest::ReadFile(file);
    const std::string target = CutHalfWay();
    EXPECT_EQ(twtest::ReadFile(target + ".partial"), original.substr(0, original.size() / 2));
    // The server's first half changes, its size and time do not: a client that fetched the
    // first half again would bring the new bytes.
    const auto when = std::filesystem::last_write_time(file);
    std::string changed = original;
    changed[10] = static_cast<char>(changed[10] ^ 0x5A);
    twtest::WriteFile(file, changed);
    std::filesystem::last_write_time(file, when);
    twtest::ServiceProcess whole(repository, dir.path());
    Start(whole);
    Package("1000001", whole.https() + "/files/big.zip");
    engine.StartDownload(true);
    EXPECT_EQ(Record(0).DownloadStatus, 1);
    EXPECT_TRUE(twtest::ReadFile(Record(0).TargetPath) == original)
        << "the kept half and the rest, not the whole file again";
    EXPECT_FALSE(twtest::Exists(target + ".partial"));
    EXPECT_FALSE(twtest::Exists(target + ".partial.validator"));
}

// The rate shown while the rest of a cut file comes is that of the bytes that move: the kept
// half, there from the start, is no transfer (it made the rate a hundred times too high, and
// the time left far too short, for the first seconds).
TEST_F(DownloadFixture, AResumedFilesRateCountsOnlyTheBytesThatMove) {
    CutHalfWay();
    messages.clear();
    // The host pauses 100 ms after each 64 KB: at most 655 bytes per millisecond.
    twtest::ServiceProcess slow(repository, dir.path(), {"--slow", "100"});
    Start(slow);
    Package("1000001", slow.https() + "/files/big.zip");
    engine.StartDownload(true);
    ASSERT_EQ(Record(0).DownloadStatus, 1);
    size_t progress = 0;
    for (const auto& [kind, parameters] : messages) {
        if (kind != Download_File_Progress)
            continue;
        ++progress;
        // A generous bound: the pauses' rate is 655; the kept half alone gave some 10,000.
        EXPECT_LT(std::stod(parameters[0]), 2000.0) << "rate in bytes per ms, at " << parameters[2];
    }
    EXPECT_GT(progress, 3u);
}

// An answer whose bytes do not start where the kept ones end is never appended.
TEST_F(DownloadFixture, ARestThatStartsElsewhereIsRefused) {
    const std::string target = CutHalfWay();
    ASSERT_TRUE(twtest::Exists(target + ".partial"));
    twtest::ServiceProcess misplacing(repository, dir.path(), {"--misplaced-ranges"});
    Start(misplacing);
    Package("1000001", misplacing.https() + "/files/big.zip");
    engine.StartDownload(true);
    EXPECT_EQ(Record(0).DownloadStatus, 0);
    EXPECT_FALSE(twtest::Exists(target)) << "a file of two misplaced halves is never there";
    EXPECT_FALSE(twtest::Exists(target + ".partial")) << "nor kept to grow further";
}

// A file changed on the server since the cut comes whole: two versions are never mixed.
TEST_F(DownloadFixture, AFileChangedSinceTheCutComesWhole) {
    const std::string file = repository + "/files/big.zip";
    ASSERT_TRUE(twtest::Exists(CutHalfWay() + ".partial"));
    std::string changed = twtest::ReadFile(file);
    std::reverse(changed.begin(), changed.end());
    twtest::WriteFile(file, changed);
    std::filesystem::last_write_time(
        file, std::filesystem::last_write_time(file) + std::chrono::seconds(10));
    twtest::ServiceProcess whole(repository, dir.path());
    Start(whole);
    Package("1000001", whole.https() + "/files/big.zip");
    engine.StartDownload(true);
    EXPECT_EQ(Record(0).DownloadStatus, 1);
    EXPECT_TRUE(twtest::ReadFile(Record(0).TargetPath) == changed);
}

TEST_F(DownloadFixture, ACancelStopsTheTransferWithoutTheFinishedMessage) {
    twtest::ServiceProcess service(repository, dir.path(), {"--slow", "40"});
    Start(service);
    Package("1000001", service.https() + "/files/big.zip");
    cancelAtProgress = true;
    engine.StartDownload(true);
    EXPECT_EQ(Record(0).DownloadStatus, 0);
    std::vector<eStatusMessage> kinds = Kinds();
    EXPECT_EQ(std::find(kinds.begin(), kinds.end(), Download_Finished), kinds.end());
}

TEST_F(DownloadFixture, AFileLeftByAnEarlierRunIsNotTakenForThisRunsDownload) {
    twtest::ServiceProcess service(repository, dir.path(), {"--unavailable", "3"});
    Start(service);
    Package("1000001", service.https() + "/files/a.zip");
    twtest::WriteFile(Record(0).TargetPath, "an older file of the same name");
    engine.StartDownload(true);
    EXPECT_EQ(Record(0).DownloadStatus, 0);
    EXPECT_FALSE(twtest::Exists(Record(0).TargetPath));
}

TEST_F(DownloadFixture, ARedirectFromHttpsToPlainHttpIsRefused) {
    twtest::ServiceProcess service(repository, dir.path(), {"--redirect-to-http", "downloads"},
                                   true);
    Start(service);
    Package("1000001", service.https() + "/files/a.zip");
    Package("1000002", service.https() + "/files/b.zip", Md5(repository + "/files/b.zip"));
    engine.StartDownload(true);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Record(i).DownloadStatus, 0) << i;
        EXPECT_FALSE(twtest::Exists(Record(i).TargetPath)) << i;
    }
}

TEST_F(DownloadFixture, PackagesWhoseFileNamesCollideKeepTheirOwnContent) {
    twtest::WriteFile(repository + "/a/Pkg.zip", "graphics driver");
    twtest::WriteFile(repository + "/b/pkg.zip", "power manager");
    twtest::ServiceProcess service(repository, dir.path());
    Start(service);
    CPackageDriver* graphics = Package("1001040", service.https() + "/a/Pkg.zip");
    CPackageDriver* power = Package("2001010", service.https() + "/b/pkg.zip");
    engine.StartDownload(true);
    EXPECT_TRUE(Downloaded(0, repository + "/a/Pkg.zip"));
    EXPECT_TRUE(Downloaded(1, repository + "/b/pkg.zip"));
    EXPECT_EQ(twtest::ReadFile(graphics->GetPath()), "graphics driver");
    EXPECT_EQ(twtest::ReadFile(power->GetPath()), "power manager");
}

TEST_F(DownloadFixture, ACancelEndsAStalledTransfer) {
    // The host sends 64 KB and then nothing; the stall limit is a minute away.
    twtest::ServiceProcess service(repository, dir.path(), {"--stall"});
    Start(service);
    Package("1000001", service.https() + "/files/big.zip");
    cancelAtProgress = true;
    auto download = std::async(std::launch::async, [this] { engine.StartDownload(true); });
    ASSERT_EQ(download.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the cancel was not seen while the host was silent";
    EXPECT_EQ(Record(0).DownloadStatus, 0);
    EXPECT_FALSE(twtest::Exists(Record(0).TargetPath));
}
