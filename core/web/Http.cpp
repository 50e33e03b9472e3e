/*
 * Posts a SOAP body over HTTP or HTTPS and turns each way the post can fail into one of three
 * exception types. PostRequest first checks the URL's scheme. It then loops: each pass builds a
 * fresh session with the certificate problems accepted so far, collects the answer under a size
 * cap, and then returns, throws, or tries again. It tries again only when a person at the GUI
 * accepts the certificate problem, and adds that problem's flag to the web client first. A status
 * 500 whose body names one of the known faults becomes tarnwell_webservice_exception, and the same
 * table gives what() its text.
 */
#include "web/Http.h"

#include <cctype>

#include "StringUtil.h"
#include "Trace.h"
#include "engine/RunState.h"
#include "web/InternetSession.h"
#include "web/WebClient.h"

namespace {

// The order of this table is that of tarnwell_webservice_exception::Code (0, 1, 2); both what()
// and the scan of a 500 answer index it by that code.
constexpr const char* kFaultNames[] = {
    "Tarnwell.WebService.Exceptions.SystemOperatingSystemNotFoundException",
    "Tarnwell.WebService.Exceptions.DownloadDeniedException",
    "Tarnwell.WebService.Exceptions.InvalidParameterException",
};
constexpr size_t kTraceChars = 1024;
// Caps how often an accepted certificate problem leads to another pass, so repeated acceptances
// cannot loop forever.
constexpr int kMaxAcceptances = 10;

// No answer of the service is near this; a larger one is refused rather than held in memory.
constexpr size_t kMaxAnswerBytes = size_t(64) << 20;

// Logs the text as an error under PostRequest's name and throws it, so the log and the caller's
// message say the same.
[[noreturn]] void Fail(const std::string& text) {
    TRACE_RECORD("CHttp::PostRequest", "Exception", tw::trace::kError, "", "%s", text.c_str());
    throw std::runtime_error(text);
}

// The scheme of a URL ("scheme://host..."), in lower case; empty when the text is no URL.
std::string Scheme(const std::string& url) {
    const size_t end = url.find("://");
    if (end == 0 || end == std::string::npos || end + 3 >= url.size() || url[end + 3] == '/')
        return {};
    const std::string scheme = url.substr(0, end);
    if (!std::isalpha(static_cast<unsigned char>(scheme[0])))
        return {};
    for (char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return tw::ToLower(scheme);
}

// Certificate problems a person may accept, and the flag that accepting sets.
uint32_t AcceptableFlag(long error) {
    // Any other error gives 0, which the caller reads as a problem that cannot be accepted.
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

// A code outside 0..2 gets a generic text instead of reading past the table.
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

    CWebClient& web = CWebClient::Active();
    // The loop repeats only through the continue after an acceptance; every other path returns or
    // throws.
    for (int attempt = 0;; ++attempt) {
        uint32_t flags = scheme == "https" ? web.SecurityIgnoreFlags() : 0;
        // A new session on each pass, so that it picks up a flag that was just accepted.
        CTarnwellInternetSession session(web.UserAgent(), flags, kind);
        tw::port::HttpRequest request = session.Request(url);
        request.method = "POST";
        request.headers = {"Content-Type: text/xml; charset=Windows-1252"};
        request.body = body;
        std::string answer;
        // Returning false ends the transfer, which then reports kHttpWriteRefused. With the 64 MiB
        // cap (67,108,864 bytes), the first block that would pass it stops the answer.
        request.onBody = [&answer](const tw::port::HttpAnswer&, const char* data, size_t size) {
            if (answer.size() + size > kMaxAnswerBytes)
                return false;  // ends the transfer
            answer.append(data, size);
            return true;
        };
        // Only a service call follows the engine's cancel; for other kinds this always answers
        // false.
        auto cancelled = [&web, kind] {
            return kind == eRequestKind::ServiceCall && web.Run().IsCancel();
        };
        const tw::port::HttpResult result = session.Perform(std::move(request), cancelled);
        // Checked before the general failure path, so a proxy that wants credentials gets its own
        // message.
        if (result.error != tw::port::kHttpOk && result.proxyStatus == 407)
            Fail("Web service returned HTTP status code 407: Proxy Authentication Required.");
        if (result.error != tw::port::kHttpOk) {
            const bool tooLarge = result.error == tw::port::kHttpWriteRefused;
            // Too large, cancelled and refused redirects are all reported as
            // kInternetCannotConnect; none of these maps to an acceptable certificate problem.
            long error = tooLarge || result.error == tw::port::kHttpCancelled ||
                                 result.error == tw::port::kHttpRedirectRefused
                             ? kInternetCannotConnect
                             : result.error;
            std::string text =
                tooLarge ? "the answer is larger than " + std::to_string(kMaxAnswerBytes) + " bytes"
                         : session.ErrorText(result);
            // Only a person at the GUI may accept a certificate problem, once for the process.
            uint32_t accept = AcceptableFlag(error);
            // Needs an interactive client, an acceptance below the cap and the person's yes. The
            // flag goes into the web client, so it holds for later sessions of the process.
            if (accept && web.IsInteractive() && attempt < kMaxAcceptances &&
                web.AcceptCertificateProblem(error, text)) {
                web.SetSecurityIgnoreFlags(web.SecurityIgnoreFlags() | accept);
                continue;
            }
            TRACE_INTERNAL(tw::trace::kError, "CInternetException was thrown.",
                           "ErrorCode: %ld, ErrorMessage: %s", error, text.c_str());
            // A timeout gets its own type, so callers can tell it from other connection failures.
            if (error == kInternetTimeout)
                throw web_timeout_error(
                    tw::Format("Could not connect to web service: %s (%ld)", text.c_str(), error));
            throw std::runtime_error(
                tw::Format("Could not connect to web service: %s (%ld)", text.c_str(), error));
        }
        const long status = result.answer.status;
        if (status == 500) {
            for (int code = 0; code < 3; ++code) {
                if (answer.find(kFaultNames[code]) != std::string::npos)
                    throw tarnwell_webservice_exception(code);
            }
        } else if (status != 200) {
            // For example, a 404 gives "Web service returned HTTP status code 404."
            Fail(tw::Format("Web service returned HTTP status code %ld%s.", status,
                            status == 407 ? ": Proxy Authentication Required" : ""));
        }
        TRACE_INTERNAL(tw::trace::kVerbose, "", "sResponse='%s'...cut",
                       answer.substr(0, kTraceChars).c_str());
        return answer;
    }
}
