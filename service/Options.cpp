/*
 * Turns twservice's command line into an Options record and checks it: each argument is read once,
 * in order, and a value option writes its field directly. After the loop, the repository must be
 * an existing folder, some fault options need the plain HTTP port, and the catalog folder gets its
 * default. PauseUnlessStopping lets transfer pauses end early once the shared `stopping` flag is
 * set.
 */
#include "Options.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace twservice {

// The full help text, printed on its own for --help and after the problem line when parsing fails.
const char* const kUsage =
    "twservice: a local stand-in for the maker's web service, serving a repository folder.\n"
    "\n"
    "usage: twservice --repository DIR [options]\n"
    "  --repository DIR        the folder whose files the download host serves\n"
    "  --port N                HTTPS port on 127.0.0.1 (0: any free port; the default)\n"
    "  --http-port N           also serve plain HTTP on this port (0: any free port)\n"
    "  --cert-out FILE         write the server's certificate (PEM) there, for trusted-roots.pem\n"
    "  --catalog DIR           the main catalog and descriptions (default: REPOSITORY/html/xml);\n"
    "                          @DOWNLOAD@ in them stands for the download host\n"
    "  --host-name NAME        the name its addresses give: 127.0.0.1 (the default) or localhost\n"
    "  --url-file FILE         write a client endpoint file (TarnwellWebServiceUrls.dat) naming\n"
    "                          this service, valid for a year\n"
    "  --database FILE         store the session reports (TWWS1, TWWS2) in this SQLite file\n"
    "  --url-key TEXT          the key text of that file's hash (the clients' WEBSERVICE_URL_KEY)\n"
    "  --newest-version V      the newest product version (CF5)\n"
    "  --instant-url URL       the newest version's web address (CF6); @DOWNLOAD@ stands for\n"
    "                          the download host\n"
    "  --setup-url URL         the product setup's web address (DLS)\n"
    "  --disabled              the service is switched off (CF4 answers false)\n"
    "  --download-denied       downloads are denied (CF4 and DFv3 answer downloaddenied)\n"
    "  --version-blocked       the client's version is blocked (CF8)\n"
    "  --he-log                extended logging is on (HEL)\n"
    "  --allow-faults          serve a repository that fails its check (the faults are still\n"
    "                          printed); without it such a repository is refused at start\n"
    "faults, for tests:\n"
    "  --unavailable N         the next N downloads answer 503\n"
    "  --cut                   every download of a whole file stops half way (a request for\n"
    "                          the rest, with Range, is answered)\n"
    "  --plain-downloads       the catalog names package files on the plain HTTP host\n"
    "  --slow MS               pause MS milliseconds after every 64 KB sent\n"
    "  --exception NAME        every service call fails with HTTP 500 naming the fault NAME\n"
    "                          (SystemOperatingSystemNotFound, DownloadDenied, InvalidParameter)\n"
    "  --fail-call NAME        the service call NAME (e.g. DFv3) fails with HTTP 500\n"
    "  --overstate N           every download announces N bytes more than it sends\n"
    "  --stall                 every download sends its first 64 KB, then nothing\n"
    "  --misplaced-ranges      a request for the rest of a file is answered from one byte\n"
    "                          before where it asked\n"
    "  --redirect-to-http WHAT the HTTPS server answers 307 to the same address on the plain\n"
    "                          HTTP server, for WHAT: downloads or services (needs --http-port)\n"
    "  --hang-reports          package status reports are accepted and never answered\n"
    "\n"
    "Prints the address of each server on its own line, logs one line per request on standard\n"
    "error, and ends cleanly on SIGTERM or SIGINT.\n";

// Stops at the first bad argument and leaves `problem` holding its reason; fields set before that
// stay set. A repeated option overwrites the earlier value. --help does not end the loop, so an
// unknown option after it still fails.
bool ParseOptions(int argc, char** argv, Options* o, std::string* problem, bool* help) {
    *help = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as this option's value and advances `i` past it, so the loop
        // never reads that value as an option. An option given last, such as a trailing "--port",
        // fails with "--port needs a value".
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                *problem = a + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        // The whole text must be a decimal from 0 to 65535, because `*end` must reach the
        // terminator. "80x" stops at 'x', and "-1" and "" are refused. The same bound holds for
        // --slow, --overstate and --unavailable, not only for ports.
        auto number = [&](int* out) {
            std::string text;
            if (!value(&text))
                return false;
            char* end = nullptr;
            long n = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end || n < 0 || n > 65535) {
                *problem = a + " needs a number from 0 to 65535, not \"" + text + "\"";
                return false;
            }
            *out = static_cast<int>(n);
            return true;
        };
        // A scratch int is needed because `unavailable` is a std::atomic<int> and cannot be handed
        // to `number` as an int*.
        int n = 0;
        bool ok = true;
        if (a == "--help" || a == "-h") {
            *help = true;
        } else if (a == "--repository") {
            ok = value(&o->repository);
        } else if (a == "--port") {
            ok = number(&o->httpsPort);
        } else if (a == "--http-port") {
            ok = number(&o->httpPort);
        } else if (a == "--cert-out") {
            ok = value(&o->certOut);
        } else if (a == "--catalog") {
            ok = value(&o->catalogFolder);
        } else if (a == "--url-file") {
            ok = value(&o->urlFile);
        } else if (a == "--database") {
            ok = value(&o->database);
        } else if (a == "--url-key") {
            ok = value(&o->urlKey);
        } else if (a == "--newest-version") {
            ok = value(&o->newestVersion);
        } else if (a == "--instant-url") {
            ok = value(&o->instantUrl);
        } else if (a == "--setup-url") {
            ok = value(&o->setupUrl);
        } else if (a == "--disabled") {
            o->disabled = true;
        } else if (a == "--download-denied") {
            o->downloadDenied = true;
        } else if (a == "--version-blocked") {
            o->versionBlocked = true;
        } else if (a == "--he-log") {
            o->heLog = true;
        } else if (a == "--unavailable") {
            ok = number(&n);
            o->unavailable = n;
        } else if (a == "--allow-faults") {
            o->allowFaults = true;
        } else if (a == "--cut") {
            o->cutTransfers = true;
        } else if (a == "--plain-downloads") {
            o->plainDownloads = true;
        } else if (a == "--host-name") {
            // Only the two listed names are accepted; any other value fails the parse.
            ok = value(&o->hostName) && (o->hostName == "127.0.0.1" || o->hostName == "localhost");
        } else if (a == "--slow") {
            ok = number(&o->slowMs);
        } else if (a == "--overstate") {
            ok = number(&o->overstateBytes);
        } else if (a == "--misplaced-ranges") {
            o->misplacedRanges = true;
        } else if (a == "--stall") {
            o->stallTransfers = true;
        } else if (a == "--hang-reports") {
            o->hangReports = true;
        } else if (a == "--redirect-to-http") {
            ok = value(&o->redirectToHttp);
            // The check runs only after a value was read, so a missing value keeps the message
            // `value` already set.
            if (ok && o->redirectToHttp != "downloads" && o->redirectToHttp != "services") {
                *problem = "--redirect-to-http takes downloads or services, not \"" +
                           o->redirectToHttp + "\"";
                ok = false;
            }
        } else if (a == "--fail-call") {
            ok = value(&o->failingCall);
        } else if (a == "--exception") {
            ok = value(&o->serviceException);
            // These three names are the only faults --exception accepts.
            if (ok && o->serviceException != "SystemOperatingSystemNotFound" &&
                o->serviceException != "DownloadDenied" &&
                o->serviceException != "InvalidParameter") {
                *problem = "unknown service fault \"" + o->serviceException + "\"";
                ok = false;
            }
        } else {
            *problem = "unknown option \"" + a + "\"";
            ok = false;
        }
        if (!ok)
            return false;
    }
    // Help skips the checks below, so "--help" alone succeeds without a repository.
    if (*help)
        return true;
    std::error_code ec;
    // The error_code overload keeps a path that cannot be examined from throwing; such a path is
    // reported as not a folder.
    if (o->repository.empty() || !std::filesystem::is_directory(o->repository, ec)) {
        *problem = o->repository.empty() ? "--repository is required"
                                         : "\"" + o->repository + "\" is not a folder";
        return false;
    }
    // httpPort stays -1 unless --http-port was given, so both options require a plain HTTP server
    // to exist. The message names --plain-downloads when both are set.
    if ((o->plainDownloads || !o->redirectToHttp.empty()) && o->httpPort < 0) {
        *problem = std::string(o->plainDownloads ? "--plain-downloads" : "--redirect-to-http") +
                   " needs --http-port";
        return false;
    }
    // The default is applied after the loop, so --catalog and --repository may come in either
    // order.
    if (o->catalogFolder.empty())
        o->catalogFolder = o->repository + "/html/xml";
    return true;
}

// Sleeps in slices of at most 20 ms and checks `stopping` before each one, so a stop is noticed
// within about 20 ms. For ms = 50 the slices are 20, 20 and 10. An ms of zero or less returns at
// once.
void PauseUnlessStopping(const Options& options, int ms) {
    constexpr int kSliceMs = 20;
    for (int waited = 0; waited < ms && !options.stopping; waited += kSliceMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kSliceMs, ms - waited)));
}

}  // namespace twservice
