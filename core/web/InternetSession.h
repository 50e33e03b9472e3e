#pragma once
// One connection's settings on this platform's HTTP stack: the user agent, the proxy of
// config.ini with its credentials, and the machine's trust in server certificates.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "CoreApi.h"

typedef void CURL;
typedef void CURLM;

// The engine's certificate-problem flags a user may have accepted (GUI only).
enum : uint32_t {
    kSecurityIgnoreRevocation = 0x00000080,
    kSecurityIgnoreUnknownCa = 0x00000100,
    kSecurityIgnoreCertCnInvalid = 0x00001000,
    kSecurityIgnoreCertDateInvalid = 0x00002000,
};

// Connection errors in the system's numbering, so that callers and messages keep them.
enum : long {
    kInternetTimeout = 12002,
    kInternetNameNotResolved = 12007,
    kInternetCannotConnect = 12029,
    kInternetConnectionReset = 12031,
    kInternetCertDateInvalid = 12037,
    kInternetCertCnInvalid = 12038,
    kInternetInvalidCa = 12045,
    kInternetCertRevFailed = 12057,
};

// What a request is for decides how long it may take: a service call carries a catalog, a
// session report is fire-and-forget and must not hold up the run, and a download may take as
// long as it keeps moving.
enum class eRequestKind { ServiceCall, SessionReport, Download };

class TW_CORE_API CTarnwellInternetSession {
public:
    // `securityIgnoreFlags` only matter for HTTPS; 0 verifies everything.
    CTarnwellInternetSession(const std::string& agent, uint32_t securityIgnoreFlags,
                             eRequestKind kind = eRequestKind::ServiceCall);
    ~CTarnwellInternetSession();
    CTarnwellInternetSession(const CTarnwellInternetSession&) = delete;
    CTarnwellInternetSession& operator=(const CTarnwellInternetSession&) = delete;

    // A handle for one request to `url`, set up with the session's settings. A request that
    // starts on HTTPS may be redirected only to HTTPS.
    CURL* Request(const std::string& url);
    // Runs the request of the last `Request`; `cancelled` is asked at least every
    // kCancelPollMs, and a true answer ends the transfer (CURLE_ABORTED_BY_CALLBACK).
    int Perform(const std::function<bool()>& cancelled = {});
    // Whether the last request ended on an HTTPS address whose certificate was verified fully.
    bool Verified() const;

    static constexpr long kCancelPollMs = 100;

    // The system's number and text for a failed transfer.
    static long ErrorCode(int curlCode);
    std::string ErrorText(int curlCode) const;

private:
    CURL* m_pCurl;    // this thread's handle: connections and TLS sessions are kept between calls
    CURLM* m_pMulti;  // and the pool those connections live in
    uint32_t m_nIgnoreFlags;
    eRequestKind m_eKind;
    bool m_bHttps = false;  // the request started on HTTPS
    std::string m_sAgent;
    char m_errorBuffer[256] = {};
};
