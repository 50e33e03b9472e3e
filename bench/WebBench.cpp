// Web benchmarks against twservice on 127.0.0.1, on the machine of TARNWELL_MACHINE (which must
// trust the service) with the product folder of the program (config.ini, the endpoint file):
//   tw_web_bench download <url> <target>   downloads one file through the product's downloader
//   tw_web_bench soap <rounds>             times GetXMLFromInternet with the catalog cached
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "model/DownloadPackage.h"
#include "public/Tarnwell.h"

namespace {
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    CTarnwell& engine = CTarnwell::Instance();
    engine.Init(ExecutableCommandLine);
    if (mode == "download" && argc == 4) {
        CPackageDriver package;
        package.SetID("9999999");
        package.SetName(argv[2]);
        engine.AddPackageToInstall(&package, false, true);
        engine.GetDownloadPackages()[0]->TargetPath = argv[3];
        auto start = std::chrono::steady_clock::now();
        engine.StartDownload(true);
        double s = Seconds(start);
        const CDownloadPackage& record = *engine.GetDownloadPackages()[0];
        std::printf("%.3f s, %u bytes, status %d\n", s, record.FileSize, record.DownloadStatus);
        engine.Finalize();
        return record.DownloadStatus == 1 ? 0 : 1;
    }
    if (mode == "soap" && argc == 3) {
        engine.SetInternetMode(true);
        if (engine.GetXMLFromInternet() != ResultSuccess) {  // fills the cache
            std::fprintf(stderr, "%s\n", engine.GetLastFailureMessage().c_str());
            return 1;
        }
        int rounds = std::atoi(argv[2]);
        double total = 0, worst = 0;
        for (int i = 0; i < rounds; ++i) {
            auto start = std::chrono::steady_clock::now();
            eResult r = engine.GetXMLFromInternet();
            double s = Seconds(start);
            total += s;
            worst = std::max(worst, s);
            if (r != ResultSuccess)
                return 1;
        }
        std::printf("GetXMLFromInternet with a cached catalog: mean %.1f ms, worst %.1f ms\n",
                    1000 * total / rounds, 1000 * worst);
        engine.Finalize();
        return 0;
    }
    std::fprintf(stderr, "usage: tw_web_bench download <url> <target> | soap <rounds>\n");
    return 2;
}
