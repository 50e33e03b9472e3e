#include "web/InternetSession.h"

#include <curl/curl.h>

#include <mutex>

#include "Trace.h"
#include "engine/Tarnwell.h"
#include "engine/TarnwellConfig.h"
#include "platform/Platform.h"

namespace {

constexpr long kConnectTimeoutSeconds = 60;
constexpr long kStallSeconds = 120;  // a transfer that moves nothing for so long has failed
constexpr size_t kMaxCredentialChars = 63;

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CTarnwellInternetSession::CTarnwellInternetSession(const std::string& agent,
                                                   uint32_t securityIgnoreFlags)
    : m_nIgnoreFlags(securityIgnoreFlags), m_sAgent(agent) {
    GlobalInit();
    // One handle per thread, reset for each request: the connection to a server and its TLS
    // session are reused by the next call instead of being made again.
    struct Handle {
        CURL* curl = curl_easy_init();
        ~Handle() {
            if (curl)
                curl_easy_cleanup(curl);
        }
    };
    thread_local Handle handle;
    m_pCurl = handle.curl;
    CTarnwellConfig* config = CTarnwell::Instance().GetConfig();
    int proxyType = config ? config->GetProxyType() : 0;
    TRACE_FUNCTION_ARGS("CTarnwellInternetSession::CTarnwellInternetSession",
                        "pstrAgent: %s, dwContext: %d, dwAccessType: %d, pstrProxyName: %s, "
                        "pstrProxyBypass: %s, dwFlags: %d",
                        agent.c_str(), 1, proxyType, "", "", static_cast<int>(securityIgnoreFlags));
}

CTarnwellInternetSession::~CTarnwellInternetSession() = default;

CURL* CTarnwellInternetSession::Request(const std::string& url) {
    if (!m_pCurl)
        return nullptr;
    curl_easy_reset(m_pCurl);
    CURL* c = m_pCurl;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, m_sAgent.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    m_errorBuffer[0] = '\0';

    // Trust: the system's store and the certificates this machine adds.
    std::string bundle = tw::port::Platform::Get().shell().TrustBundleFile();
    if (!bundle.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, bundle.c_str());
    // Problems the user accepted in the GUI; the command line never has any.
    if (m_nIgnoreFlags &
        (kSecurityIgnoreUnknownCa | kSecurityIgnoreCertDateInvalid | kSecurityIgnoreRevocation)) {
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    }
    if (m_nIgnoreFlags & kSecurityIgnoreCertCnInvalid)
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);

    // The proxy of config.ini; 0 keeps the system's own settings (the environment here).
    CTarnwellConfig* config = CTarnwell::Instance().GetConfig();
    int proxyType = config ? config->GetProxyType() : 0;
    switch (proxyType) {
        case 0:
            break;
        case 1:
            curl_easy_setopt(c, CURLOPT_PROXY, "");
            break;
        case 2:
            curl_easy_setopt(c, CURLOPT_PROXY, config->GetProxyServer().c_str());
            break;
        case 4:
        case 8:
            // Proxy scripts and proxy discovery are left to the system's settings here.
            TRACE_RECORD("CTarnwellInternetSession::Request", "Internal", tw::trace::kWarning,
                         "Proxy script or discovery: system settings used", "PROXY_TYPE=%d",
                         proxyType);
            break;
        default:
            break;
    }
    if (config && proxyType >= 2 && !config->GetProxyUserName().empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME,
                         config->GetProxyUserName().substr(0, kMaxCredentialChars).c_str());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD,
                         config->GetProxyPassword().substr(0, kMaxCredentialChars).c_str());
    }
    return c;
}

long CTarnwellInternetSession::ErrorCode(int curlCode) {
    switch (static_cast<CURLcode>(curlCode)) {
        case CURLE_OPERATION_TIMEDOUT:
            return kInternetTimeout;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return kInternetNameNotResolved;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            return kInternetInvalidCa;
        case CURLE_SSL_CERTPROBLEM:
            return kInternetCertDateInvalid;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            return kInternetConnectionReset;
        default:
            return kInternetCannotConnect;
    }
}

std::string CTarnwellInternetSession::ErrorText(int curlCode) const {
    std::string text = curl_easy_strerror(static_cast<CURLcode>(curlCode));
    if (m_errorBuffer[0])
        text += ": " + std::string(m_errorBuffer);
    return text.substr(0, 259);
}
