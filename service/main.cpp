// twservice: a local stand-in for the maker's web service. It serves a repository folder over
// HTTPS on 127.0.0.1: the catalog service and the download host, with faults for tests.
#include <signal.h>

#include <atomic>
#include <chrono>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

#include <httplib.h>

#include "CatalogService.h"
#include "Certificate.h"
#include "DownloadHost.h"
#include "Options.h"
#include "RepositoryCheck.h"

namespace {

// One line per request: method, path, status and bytes sent.
void LogRequest(const httplib::Request& req, const httplib::Response& res) {
    std::string bytes =
        res.body.empty() ? res.get_header_value("Content-Length") : std::to_string(res.body.size());
    std::fprintf(stderr, "%s %s %d %s\n", req.method.c_str(), req.path.c_str(), res.status,
                 bytes.empty() ? "0" : bytes.c_str());
}

// The endpoint file a client reads: both service addresses, an expiration date a year ahead and
// the hash that binds them to the key.
bool WriteUrlFile(const twservice::Options& options, const std::string& base) {
    std::time_t now = std::time(nullptr) + 365 * 86400;
    std::tm date{};
    localtime_r(&now, &date);
    char expires[16];
    std::strftime(expires, sizeof expires, "%Y-%m-%d", &date);
    std::string catalog = base + twservice::kCatalogPath, session = base + twservice::kSessionPath;
    std::ofstream out(options.urlFile, std::ios::binary | std::ios::trunc);
    out << catalog << "\r\n"
        << session << "\r\n"
        << expires << "\r\n"
        << twservice::Md5Hex(catalog + session + options.urlKey + expires) << "\r\n";
    return static_cast<bool>(out);
}

void Serve(httplib::Server& server, twservice::Options& options, bool secure) {
    server.set_logger(LogRequest);
    if (secure && !options.redirectToHttp.empty()) {
        // The fault of a server that sends its clients on to plain HTTP.
        server.set_pre_routing_handler(
            [&options](const httplib::Request& req, httplib::Response& res) {
                const bool service = req.path.rfind("/Tarnwell/", 0) == 0;
                if (service != (options.redirectToHttp == "services"))
                    return httplib::Server::HandlerResponse::Unhandled;
                res.set_redirect(options.plainBase + req.target, 307);
                return httplib::Server::HandlerResponse::Handled;
            });
    }
    // Answers go out at once, not after the peer's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1000);
    twservice::AddCatalogService(server, options);
    twservice::AddSessionService(server, options);
    twservice::AddDownloadHost(server, options);
}

}  // namespace

int main(int argc, char** argv) {
    twservice::Options options;
    std::string problem;
    bool help = false;
    if (!twservice::ParseOptions(argc, argv, &options, &problem, &help)) {
        std::fprintf(stderr, "twservice: %s\n\n%s", problem.c_str(), twservice::kUsage);
        return 2;
    }
    if (help) {
        std::fputs(twservice::kUsage, stdout);
        return 0;
    }
    // Clients must never meet a broken repository: it is checked as twrepo checks it.
    const tw::repo::Report report = tw::repo::Check(options.repository);
    for (const tw::repo::Fault& fault : report.faults)
        std::fprintf(stderr, "twservice: %s\n", tw::repo::Format(fault).c_str());
    if (!report.readable)
        std::fprintf(stderr, "twservice: %s\n", report.why.c_str());
    if ((!report.readable || !report.faults.empty()) && !options.allowFaults) {
        std::fprintf(stderr,
                     "twservice: the repository fails its check; it is not served (use "
                     "--allow-faults to serve it anyway)\n");
        return 1;
    }
    if (!options.sessions.Open(options.database, &problem)) {
        std::fprintf(stderr, "twservice: %s\n", problem.c_str());
        return 1;
    }
    twservice::Certificate certificate;
    if (!twservice::MakeCertificate(&certificate, &problem)) {
        std::fprintf(stderr, "twservice: %s\n", problem.c_str());
        return 1;
    }
    if (!options.certOut.empty()) {
        std::ofstream out(options.certOut, std::ios::binary | std::ios::trunc);
        out << certificate.pem;
        if (!out) {
            std::fprintf(stderr, "twservice: cannot write %s\n", options.certOut.c_str());
            return 1;
        }
    }
    // SIGTERM and SIGINT are taken by one thread that stops the servers.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    httplib::SSLServer https(certificate.cert.get(), certificate.key.get());
    if (!https.is_valid()) {
        std::fprintf(stderr, "twservice: the HTTPS server cannot be set up\n");
        return 1;
    }
    Serve(https, options, true);
    int httpsPort =
        options.httpsPort == 0
            ? https.bind_to_any_port("127.0.0.1")
            : (https.bind_to_port("127.0.0.1", options.httpsPort) ? options.httpsPort : -1);
    if (httpsPort < 0) {
        std::fprintf(stderr, "twservice: cannot listen on 127.0.0.1:%d\n", options.httpsPort);
        return 1;
    }

    httplib::Server http;
    int httpPort = -1;
    if (options.httpPort >= 0) {
        Serve(http, options, false);
        httpPort = options.httpPort == 0
                       ? http.bind_to_any_port("127.0.0.1")
                       : (http.bind_to_port("127.0.0.1", options.httpPort) ? options.httpPort : -1);
        if (httpPort < 0) {
            std::fprintf(stderr, "twservice: cannot listen on 127.0.0.1:%d\n", options.httpPort);
            return 1;
        }
    }
    const std::string base = "https://" + options.hostName + ":" + std::to_string(httpsPort);
    const std::string plainBase = "http://" + options.hostName + ":" + std::to_string(httpPort);
    options.plainBase = plainBase;
    options.downloadBase = options.plainDownloads ? plainBase : base;
    if (!twservice::MakeCatalogZip(options.catalogFolder, options.downloadBase, &options.catalog,
                                   &problem)) {
        std::fprintf(stderr, "twservice: %s; CF2Z answers an empty catalog\n", problem.c_str());
    }
    if (!options.urlFile.empty() && !WriteUrlFile(options, base)) {
        std::fprintf(stderr, "twservice: cannot write %s\n", options.urlFile.c_str());
        return 1;
    }
    std::printf("%s\n", base.c_str());
    if (httpPort >= 0)
        std::printf("%s\n", plainBase.c_str());
    std::fflush(stdout);

    // A stop that comes before a server listens is lost, so it is repeated until every
    // server has returned.
    std::atomic<int> listening{httpPort >= 0 ? 2 : 1};
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        std::fprintf(stderr, "twservice: stopping (signal %d)\n", signal);
        options.stopping = true;
        while (listening > 0) {
            https.stop();
            http.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::thread plain;
    if (httpPort >= 0) {
        plain = std::thread([&] {
            http.listen_after_bind();
            --listening;
        });
    }
    https.listen_after_bind();
    --listening;
    if (plain.joinable())
        plain.join();
    stopper.join();
    return 0;
}
