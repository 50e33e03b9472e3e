#include "web/InternetSession.h"

#include "StringUtil.h"
#include "Trace.h"
#include "platform/Platform.h"
#include "public/TarnwellConfig.h"
#include "web/WebClient.h"

namespace {

constexpr size_t kMaxCredentialChars = 63;

// How long each kind of request may take, in seconds (0: no limit).
struct Limits {
    long connect;
    long stall;  // a transfer that moves nothing for so long has failed
    long total;
};
Limits LimitsOf(eRequestKind kind) {
    switch (kind) {
        case eRequestKind::SessionReport:
            return {5, 10, 10};
        case eRequestKind::Download:
            return {30, 60, 0};  // a large file on a slow line takes what it takes
        case eRequestKind::ServiceCall:
        default:
            return {30, 60, 300};
    }
}

}  // namespace

CTarnwellInternetSession::CTarnwellInternetSession(const std::string& agent,
                                                   uint32_t securityIgnoreFlags, eRequestKind kind)
    : m_nIgnoreFlags(securityIgnoreFlags), m_eKind(kind), m_sAgent(agent) {
    CTarnwellConfig* config = CWebClient::Active().Config();
    int proxyType = config ? config->GetProxyType() : 0;
    TRACE_FUNCTION_ARGS("CTarnwellInternetSession::CTarnwellInternetSession",
                        "pstrAgent: %s, dwContext: %d, dwAccessType: %d, pstrProxyName: %s, "
                        "pstrProxyBypass: %s, dwFlags: %d",
                        agent.c_str(), 1, proxyType, "", "", static_cast<int>(securityIgnoreFlags));
}

CTarnwellInternetSession::~CTarnwellInternetSession() = default;

tw::port::HttpRequest CTarnwellInternetSession::Request(const std::string& url) const {
    tw::port::HttpRequest r;
    r.url = url;
    r.userAgent = m_sAgent;
    // What began on HTTPS (a package, the serial number, the catalog with its check values)
    // never continues in the clear.
    r.httpsRedirectsOnly = tw::StartsWithNoCase(url, "https:");
    const Limits limits = LimitsOf(m_eKind);
    r.connectSeconds = limits.connect;
    r.stallSeconds = limits.stall;
    r.totalSeconds = limits.total;

    // Trust: the system's store and the certificates this machine adds.
    r.trustFile = tw::port::Platform::Get().shell().TrustBundleFile();
    // Problems the user accepted in the GUI; the command line never has any.
    if (m_nIgnoreFlags &
        (kSecurityIgnoreUnknownCa | kSecurityIgnoreCertDateInvalid | kSecurityIgnoreRevocation)) {
        r.verifyChain = false;
    }
    if (m_nIgnoreFlags & kSecurityIgnoreCertCnInvalid)
        r.verifyName = false;

    // The proxy of config.ini; 0 keeps the system's own settings.
    CTarnwellConfig* config = CWebClient::Active().Config();
    int proxyType = config ? config->GetProxyType() : 0;
    switch (proxyType) {
        case 1:
            r.proxy = tw::port::HttpRequest::Proxy::Direct;
            break;
        case 2:
            r.proxy = tw::port::HttpRequest::Proxy::Named;
            r.proxyServer = config->GetProxyServer();
            break;
        case 4:
        case 8:
            // Proxy scripts and proxy discovery are left to the system's settings.
            TRACE_RECORD("CTarnwellInternetSession::Request", "Internal", tw::trace::kWarning,
                         "Proxy script or discovery: system settings used", "PROXY_TYPE=%d",
                         proxyType);
            break;
        default:
            break;
    }
    if (config && proxyType >= 2 && !config->GetProxyUserName().empty()) {
        r.proxyUser = config->GetProxyUserName().substr(0, kMaxCredentialChars);
        r.proxyPassword = config->GetProxyPassword().substr(0, kMaxCredentialChars);
    }
    return r;
}

tw::port::HttpResult CTarnwellInternetSession::Perform(tw::port::HttpRequest request,
                                                       const std::function<bool()>& cancelled) {
    request.cancelled = cancelled;
    tw::port::HttpResult result = tw::port::Http::Perform(request);
    m_bVerified = result.error == tw::port::kHttpOk && m_nIgnoreFlags == 0 &&
                  tw::StartsWithNoCase(result.finalUrl, "https:");
    return result;
}

bool CTarnwellInternetSession::Verified() const {
    return m_bVerified;
}

std::string CTarnwellInternetSession::ErrorText(const tw::port::HttpResult& result) const {
    if (result.error == tw::port::kHttpRedirectRefused)
        return "the server redirected to an address that is not HTTPS; refused";
    if (result.error == tw::port::kHttpTimeout && m_eKind == eRequestKind::SessionReport)
        return "the session service did not answer in time";
    return result.errorText.substr(0, 259);
}
