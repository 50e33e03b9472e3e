#include "web/Http.h"

#include <curl/curl.h>

#include "StringUtil.h"
#include "Trace.h"
#include "engine/Tarnwell.h"
#include "web/InternetSession.h"

namespace {

constexpr const char* kFaultNames[] = {
    "Tarnwell.WebService.Exceptions.SystemOperatingSystemNotFoundException",
    "Tarnwell.WebService.Exceptions.DownloadDeniedException",
    "Tarnwell.WebService.Exceptions.InvalidParameterException",
};
constexpr size_t kTraceChars = 1024;
constexpr int kMaxAcceptances = 10;

// No answer of the service is near this; a larger one is refused rather than held in memory.
constexpr size_t kMaxAnswerBytes = size_t(64) << 20;

size_t Append(char* data, size_t size, size_t count, void* target) {
    auto* answer = static_cast<std::string*>(target);
    if (answer->size() + size * count > kMaxAnswerBytes)
        return 0;  // ends the transfer with a write error
    answer->append(data, size * count);
    return size * count;
}

[[noreturn]] void Fail(const std::string& text) {
    TRACE_RECORD("CHttp::PostRequest", "Exception", tw::trace::kError, "", "%s", text.c_str());
    throw std::runtime_error(text);
}

// The scheme of a URL, in lower case; empty when the text is no URL.
std::string Scheme(const std::string& url) {
    CURLU* parsed = curl_url();
    char* scheme = nullptr;
    std::string result;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
        result = tw::ToLower(scheme);
    }
    curl_free(scheme);
    curl_url_cleanup(parsed);
    return result;
}

// Certificate problems a person may accept, and the flag that accepting sets.
uint32_t AcceptableFlag(long error) {
    switch (error) {
        case kInternetCertDateInvalid:
            return kSecurityIgnoreCertDateInvalid;
        case kInternetCertCnInvalid:
            return kSecurityIgnoreCertCnInvalid;
        case kInternetInvalidCa:
            return kSecurityIgnoreUnknownCa;
        case kInternetCertRevFailed:
            return kSecurityIgnoreRevocation;
        default:
            return 0;
    }
}

}  // namespace

const char* tarnwell_webservice_exception::what() const noexcept {
    return m_nCode >= 0 && m_nCode < 3 ? kFaultNames[m_nCode] : "web service exception";
}

std::string CHttp::PostRequest(const std::string& url, const std::string& body) {
    return PostRequest(url, body, eRequestKind::ServiceCall);
}

std::string CHttp::PostRequest(const std::string& url, const std::string& body, eRequestKind kind) {
    TRACE_FUNCTION_ARGS("CHttp::PostRequest", "sPostParams: '%s'...cut",
                        body.substr(0, kTraceChars).c_str());
    const std::string scheme = Scheme(url);
    if (scheme.empty())
        Fail(tw::Format("Could not parse Url: '%s'!", url.c_str()));
    if (scheme != "http" && scheme != "https")
        Fail(tw::Format("Unsupported service type! Url: '%s'", url.c_str()));

    CTarnwell& engine = CTarnwell::Instance();
    for (int attempt = 0;; ++attempt) {
        uint32_t flags = scheme == "https" ? engine.GetInternetSecurityIgnoreFlags() : 0;
        CTarnwellInternetSession session(engine.GetHttpUserAgentString(), flags, kind);
        CURL* c = session.Request(url);
        std::string answer;
        curl_slist* headers =
            curl_slist_append(nullptr, "Content-Type: text/xml; charset=Windows-1252");
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Append);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
        auto cancelled = [&engine, kind] {
            return kind == eRequestKind::ServiceCall && engine.IsCancel();
        };
        auto rc = static_cast<CURLcode>(session.Perform(cancelled));
        curl_slist_free_all(headers);
        long proxyStatus = 0;
        curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
        if (rc != CURLE_OK && proxyStatus == 407)
            Fail("Web service returned HTTP status code 407: Proxy Authentication Required.");
        if (rc != CURLE_OK) {
            long error = CTarnwellInternetSession::ErrorCode(rc);
            std::string text =
                rc == CURLE_WRITE_ERROR
                    ? "the answer is larger than " + std::to_string(kMaxAnswerBytes) + " bytes"
                    : session.ErrorText(rc);
            // Only a person at the GUI may accept a certificate problem, once for the process.
            uint32_t accept = AcceptableFlag(error);
            if (accept && engine.GetTarnwellExecutableType() == ExecutableGui &&
                attempt < kMaxAcceptances && engine.AcceptCertificateProblem(error, text)) {
                engine.SetInternetSecurityIgnoreFlags(engine.GetInternetSecurityIgnoreFlags() |
                                                      accept);
                continue;
            }
            TRACE_INTERNAL(tw::trace::kError, "CInternetException was thrown.",
                           "ErrorCode: %ld, ErrorMessage: %s", error, text.c_str());
            if (error == kInternetTimeout)
                throw web_timeout_error(
                    tw::Format("Could not connect to web service: %s (%ld)", text.c_str(), error));
            throw std::runtime_error(
                tw::Format("Could not connect to web service: %s (%ld)", text.c_str(), error));
        }
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (status == 500) {
            for (int code = 0; code < 3; ++code) {
                if (answer.find(kFaultNames[code]) != std::string::npos)
                    throw tarnwell_webservice_exception(code);
            }
        } else if (status != 200) {
            Fail(tw::Format("Web service returned HTTP status code %ld%s.", status,
                            status == 407 ? ": Proxy Authentication Required" : ""));
        }
        TRACE_INTERNAL(tw::trace::kVerbose, "", "sResponse='%s'...cut",
                       answer.substr(0, kTraceChars).c_str());
        return answer;
    }
}
