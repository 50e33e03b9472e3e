#pragma once
// HTTP and HTTPS requests on the system's HTTP stack: libcurl here, WinHTTP on Windows. Static,
// like the crypto port: it needs no machine, only the settings the caller hands it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/PortApi.h"

namespace tw::port {

// Why a transfer failed, in the numbering of the system's HTTP stacks, so that callers and
// messages show the same numbers on every platform.
enum : long {
    kHttpOk = 0,
    kHttpWriteRefused = 29,  // the receiver of the body refused a block
    kHttpTimeout = 12002,
    kHttpNameNotResolved = 12007,
    kHttpCancelled = 12017,
    kHttpCannotConnect = 12029,
    kHttpConnectionReset = 12031,
    kHttpCertDateInvalid = 12037,
    kHttpCertCnInvalid = 12038,
    kHttpInvalidCa = 12045,
    kHttpCertRevFailed = 12057,
    kHttpRedirectRefused = 12156,  // a redirect from HTTPS to plain HTTP
};

// The answer as far as it has arrived: after redirects, the last one.
struct HttpAnswer {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case

    // The first value of the header `name` (lower case), or empty.
    std::string Header(std::string_view name) const {
        for (const auto& [key, value] : headers) {
            if (key == name)
                return value;
        }
        return {};
    }
};

struct HttpRequest {
    std::string method = "GET";  // GET, HEAD or POST
    std::string url;
    std::string userAgent;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;                  // of a POST

    // Limits in seconds, 0 for none: to connect, without a byte moving, for the whole request.
    long connectSeconds = 30;
    long stallSeconds = 60;
    long totalSeconds = 0;

    // A PEM file with every certificate to trust; empty: the system's store.
    std::string trustFile;
    bool verifyChain = true;  // issuer, dates and revocation
    bool verifyName = true;   // the certificate names the host
    // A request that starts on HTTPS may be redirected only to HTTPS.
    bool httpsRedirectsOnly = false;

    enum class Proxy { System, Direct, Named };
    Proxy proxy = Proxy::System;
    std::string proxyServer;
    std::string proxyUser;
    std::string proxyPassword;
    // Credentials for the server itself.
    std::string user;
    std::string password;

    // Asked at least every kCancelPollMs; true ends the transfer with kHttpCancelled.
    std::function<bool()> cancelled;
    // Each block of the body as it arrives, with the answer it belongs to; false ends the
    // transfer with kHttpWriteRefused. Without it the body is dropped.
    std::function<bool(const HttpAnswer&, const char* data, size_t size)> onBody;
};

struct HttpResult {
    long error = kHttpOk;
    HttpAnswer answer;
    long proxyStatus = 0;        // the proxy's answer to a tunnel request (407: credentials)
    int64_t contentLength = -1;  // as the answer declares it; -1 when it does not
    std::string finalUrl;        // where the request ended after redirects
    std::string errorText;       // the stack's own words for a failure
};

class TW_PORT_API Http {
public:
    // Performs one request. The requests of one thread share their connections and TLS
    // sessions, so a second call to the same server does not connect anew.
    static HttpResult Perform(const HttpRequest& request);

    static constexpr long kCancelPollMs = 100;
};

}  // namespace tw::port
