#include "web/InternetSession.h"

#include <curl/curl.h>

#include <mutex>

#include "StringUtil.h"
#include "Trace.h"
#include "engine/Tarnwell.h"
#include "engine/TarnwellConfig.h"
#include "platform/Platform.h"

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

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CTarnwellInternetSession::CTarnwellInternetSession(const std::string& agent,
                                                   uint32_t securityIgnoreFlags, eRequestKind kind)
    : m_nIgnoreFlags(securityIgnoreFlags), m_eKind(kind), m_sAgent(agent) {
    GlobalInit();
    // One handle per thread, reset for each request: the connection to a server and its TLS
    // session are reused by the next call instead of being made again.
    struct Handle {
        CURL* curl = curl_easy_init();
        CURLM* multi = curl_multi_init();
        ~Handle() {
            if (curl)
                curl_easy_cleanup(curl);
            if (multi)
                curl_multi_cleanup(multi);
        }
    };
    thread_local Handle handle;
    m_pCurl = handle.multi ? handle.curl : nullptr;
    m_pMulti = handle.multi;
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
    // What began on HTTPS (a package, the serial number, the catalog with its check values)
    // never continues in the clear.
    m_bHttps = tw::StartsWithNoCase(url, "https:");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, m_bHttps ? "https" : "http,https");
    const Limits limits = LimitsOf(m_eKind);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limits.connect);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits.stall);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, limits.total);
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

int CTarnwellInternetSession::Perform(const std::function<bool()>& cancelled) {
    if (!m_pCurl)
        return CURLE_FAILED_INIT;
    if (curl_multi_add_handle(m_pMulti, m_pCurl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    bool done = false;
    // The transfer runs in small steps so that a cancel is seen even while the server is silent.
    for (int running = 1; running;) {
        if (curl_multi_perform(m_pMulti, &running) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_pMulti, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        if (done || !running)
            break;
        if (cancelled && cancelled()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(m_pMulti, nullptr, 0, static_cast<int>(kCancelPollMs), nullptr);
    }
    curl_multi_remove_handle(m_pMulti, m_pCurl);
    return result;
}

bool CTarnwellInternetSession::Verified() const {
    if (!m_pCurl || m_nIgnoreFlags != 0)
        return false;
    char* effective = nullptr;
    curl_easy_getinfo(m_pCurl, CURLINFO_EFFECTIVE_URL, &effective);
    return effective && tw::StartsWithNoCase(effective, "https:");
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
    if (m_bHttps && curlCode == CURLE_UNSUPPORTED_PROTOCOL)
        return "the server redirected to an address that is not HTTPS; refused";
    if (curlCode == CURLE_OPERATION_TIMEDOUT && m_eKind == eRequestKind::SessionReport)
        return "the session service did not answer in time";
    std::string text = curl_easy_strerror(static_cast<CURLcode>(curlCode));
    if (m_errorBuffer[0])
        text += ": " + std::string(m_errorBuffer);
    return text.substr(0, 259);
}
