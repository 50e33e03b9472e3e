#pragma once
// One connection's settings on this platform's HTTP stack: the user agent, the proxy of
// config.ini with its credentials, and the machine's trust in server certificates.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "CoreApi.h"
#include "platform/Http.h"

// The engine's certificate-problem flags a user may have accepted (GUI only).
enum : uint32_t {
    kSecurityIgnoreRevocation = 0x00000080,
    kSecurityIgnoreUnknownCa = 0x00000100,
    kSecurityIgnoreCertCnInvalid = 0x00001000,
    kSecurityIgnoreCertDateInvalid = 0x00002000,
};

// Connection errors in the system's numbering, so that callers and messages keep them.
enum : long {
    kInternetTimeout = tw::port::kHttpTimeout,
    kInternetNameNotResolved = tw::port::kHttpNameNotResolved,
    kInternetCannotConnect = tw::port::kHttpCannotConnect,
    kInternetConnectionReset = tw::port::kHttpConnectionReset,
    kInternetCertDateInvalid = tw::port::kHttpCertDateInvalid,
    kInternetCertCnInvalid = tw::port::kHttpCertCnInvalid,
    kInternetInvalidCa = tw::port::kHttpInvalidCa,
    kInternetCertRevFailed = tw::port::kHttpCertRevFailed,
};

// What a request is for decides how long it may take: a service call carries a catalog, a
// session report is fire-and-forget and must not hold up the run, and a download may take as
// long as it keeps moving.
enum class eRequestKind { ServiceCall, SessionReport, Download };

class CTarnwellInternetSession {
public:
    // `securityIgnoreFlags` only matter for HTTPS; 0 verifies everything.
    CTarnwellInternetSession(const std::string& agent, uint32_t securityIgnoreFlags,
                             eRequestKind kind = eRequestKind::ServiceCall);
    ~CTarnwellInternetSession();
    CTarnwellInternetSession(const CTarnwellInternetSession&) = delete;
    CTarnwellInternetSession& operator=(const CTarnwellInternetSession&) = delete;

    // A request to `url` with the session's settings: agent, limits of its kind, trust, the
    // accepted certificate problems and the proxy of config.ini. A request that starts on
    // HTTPS may be redirected only to HTTPS.
    tw::port::HttpRequest Request(const std::string& url) const;
    // Runs a request; `cancelled` is asked at least every kCancelPollMs, and a true answer ends
    // the transfer (kHttpCancelled).
    tw::port::HttpResult Perform(tw::port::HttpRequest request,
                                 const std::function<bool()>& cancelled = {});
    // Whether the last request ended on an HTTPS address whose certificate was verified fully.
    bool Verified() const;

    static constexpr long kCancelPollMs = tw::port::Http::kCancelPollMs;

    // The text for a failed transfer, for the log and the messages.
    std::string ErrorText(const tw::port::HttpResult& result) const;

private:
    uint32_t m_nIgnoreFlags;
    eRequestKind m_eKind;
    bool m_bVerified = false;  // of the last request
    std::string m_sAgent;
};
