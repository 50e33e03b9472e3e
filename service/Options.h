#pragma once
// What twservice serves and which faults it shows, from its command line.
#include <atomic>
#include <string>

namespace twservice {

struct Options {
    std::string repository;
    int httpsPort = 0;
    int httpPort = -1;  // no plain HTTP unless asked for
    std::string certOut;
    // Answers of the catalog service.
    std::string newestVersion = "4.15.0148";
    std::string instantUrl = "https://www.veyra.example/tarnwell/latest";
    std::string setupUrl = "https://www.veyra.example/tarnwell/setup";
    bool disabled = false;
    bool downloadDenied = false;
    bool versionBlocked = false;
    bool heLog = false;
    // Faults.
    std::atomic<int> unavailable{0};  // so many next downloads answer 503
    bool cutTransfers = false;        // a GET stops half way
    int slowMs = 0;                   // pause per 64 KB sent
    std::string serviceException;     // a fault name every service call answers with HTTP 500
};

extern const char* const kUsage;

// Parses the arguments into `options`; false with the reason in `problem`.
bool ParseOptions(int argc, char** argv, Options* options, std::string* problem, bool* help);

}  // namespace twservice
