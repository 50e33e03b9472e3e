#pragma once
// One connection's settings on this platform's HTTP stack: the user agent, the proxy of
// config.ini with its credentials, and the machine's trust in server certificates.
#include <cstdint>
#include <memory>
#include <string>

#include "CoreApi.h"

typedef void CURL;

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

class TW_CORE_API CTarnwellInternetSession {
public:
    // `securityIgnoreFlags` only matter for HTTPS; 0 verifies everything.
    CTarnwellInternetSession(const std::string& agent, uint32_t securityIgnoreFlags);
    ~CTarnwellInternetSession();
    CTarnwellInternetSession(const CTarnwellInternetSession&) = delete;
    CTarnwellInternetSession& operator=(const CTarnwellInternetSession&) = delete;

    // A handle for one request to `url`, set up with the session's settings.
    CURL* Request(const std::string& url);
    // Whether the server's certificate of the last HTTPS request was verified fully.
    bool Verified() const { return m_nIgnoreFlags == 0; }

    // The system's number and text for a failed transfer.
    static long ErrorCode(int curlCode);
    std::string ErrorText(int curlCode) const;

private:
    CURL* m_pCurl;  // this thread's handle: connections and TLS sessions are kept between calls
    uint32_t m_nIgnoreFlags;
    std::string m_sAgent;
    char m_errorBuffer[256] = {};
};
