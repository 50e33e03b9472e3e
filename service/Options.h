#pragma once
// What twservice serves and which faults it shows, from its command line.
#include <atomic>
#include <string>

#include "CatalogZip.h"
#include "SessionStore.h"

namespace twservice {

struct Options {
    std::string repository;
    int httpsPort = 0;
    int httpPort = -1;  // no plain HTTP unless asked for
    std::string certOut;
    std::string catalogFolder;  // default: <repository>/html/xml
    std::string urlFile;        // write the client's endpoint file there
    std::string urlKey = "{6E3B1F52-7C4A-4D8E-9A21-3F5B8C0D7E14}";
    std::string database = ":memory:";  // where session reports are stored
    SessionStore sessions;
    CatalogZip catalog;
    std::string downloadBase;  // the address package files are named by  // made at start for the
                               // address the service got
    // Answers of the catalog service.
    std::string newestVersion = "4.15.0148";
    std::string instantUrl = "https://www.veyra.example/tarnwell/latest";
    std::string setupUrl = "https://www.veyra.example/tarnwell/setup";
    bool disabled = false;
    bool downloadDenied = false;
    bool versionBlocked = false;
    bool heLog = false;
    bool allowFaults = false;  // serve a repository whose check found faults
    // Faults.
    std::atomic<int> unavailable{0};     // so many next downloads answer 503
    bool cutTransfers = false;           // a GET stops half way
    bool plainDownloads = false;         // the catalog names package files on the plain HTTP host
    std::string hostName = "127.0.0.1";  // the name the service's addresses use
    int slowMs = 0;                      // pause per 64 KB sent
    std::string serviceException;        // a fault name every service call answers with HTTP 500
    int overstateBytes = 0;              // a GET announces so many bytes more than it sends
    std::string failingCall;             // one service call (e.g. DFv3) answers HTTP 500
    bool stallTransfers = false;         // a GET sends its first 64 KB, then nothing
    bool misplacedRanges = false;        // a request for the rest is answered from a byte earlier
    std::string redirectToHttp;          // "downloads" or "services": HTTPS answers 307 to HTTP
    bool hangReports = false;            // package status reports (TWWS2) are never answered
    std::string plainBase;               // the plain HTTP server's address, once it listens
    std::atomic<bool> stopping{false};   // set when the service stops; ends every wait
};

// Waits `ms` milliseconds, or less when the service stops.
void PauseUnlessStopping(const Options& options, int ms);

extern const char* const kUsage;

// Parses the arguments into `options`; false with the reason in `problem`.
bool ParseOptions(int argc, char** argv, Options* options, std::string* problem, bool* help);

}  // namespace twservice
