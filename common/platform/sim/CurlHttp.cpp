// The HTTP port on this platform: libcurl, one easy handle per thread driven through a multi
// handle so that a cancel is seen while the server is silent.
#include <curl/curl.h>

#include <mutex>

#include "platform/Http.h"

namespace tw::port {
namespace {

// curl_global_init must not race with other libcurl calls, so it runs exactly once across all
// threads before any handle is used.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One handle per thread, reset for each request: the connection to a server and its TLS
// session are reused by the next call instead of being made again.
struct ThreadHandle {
    CURL* curl = curl_easy_init();
    CURLM* multi = curl_multi_init();
    // Either init may have failed and left a null pointer; Perform checks both before use.
    ~ThreadHandle() {
        if (curl)
            curl_easy_cleanup(curl);
        if (multi)
            curl_multi_cleanup(multi);
    }
};

// State shared by the header and body callbacks of one request: the answer being built and whether
// the caller's body callback refused data.
struct Transfer {
    const HttpRequest* request;
    CURL* curl;
    HttpAnswer answer;
    // Tells a write error caused by the caller apart from one libcurl raises itself.
    bool refused = false;
};

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Called once per header line, the status line and the closing blank line included; the blank line
// has no colon and is ignored.
size_t OnHeader(char* data, size_t size, size_t count, void* target) {
    auto* t = static_cast<Transfer*>(target);
    const std::string line(data, size * count);
    const size_t colon = line.find(':');
    if (line.rfind("HTTP/", 0) == 0) {
        t->answer = {};  // a new answer (after a redirect or a 100) brings its own headers
        long status = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        t->answer.status = status;
    } else if (colon != std::string::npos) {
        // Names are lower-cased and values trimmed, CRLF included, e.g. "Content-Type:
        // text/html\r\n" becomes ("content-type", "text/html").
        t->answer.headers.emplace_back(Lower(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return size * count;
}

// Hands each body chunk to the caller's onBody; without one, the body is accepted and dropped.
size_t OnBody(char* data, size_t size, size_t count, void* target) {
    auto* t = static_cast<Transfer*>(target);
    const size_t n = size * count;
    if (!t->request->onBody)
        return n;
    // The status is refreshed before each chunk so the callback sees the code of the response
    // whose body it is receiving.
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->answer.status);
    if (!t->request->onBody(t->answer, data, n)) {
        t->refused = true;
        return 0;  // ends the transfer with a write error
    }
    return n;
}

// Maps a libcurl result to the port's error codes, using the transfer to tell a caller's refusal
// from a broken connection.
long ErrorOf(CURLcode code, const HttpRequest& request, const Transfer& transfer) {
    switch (code) {
        case CURLE_OK:
            return kHttpOk;
        case CURLE_WRITE_ERROR:
            return transfer.refused ? kHttpWriteRefused : kHttpConnectionReset;
        case CURLE_ABORTED_BY_CALLBACK:
            return kHttpCancelled;
        case CURLE_UNSUPPORTED_PROTOCOL:
            // With httpsRedirectsOnly the redirect protocol list holds only https, so a redirect
            // to http surfaces as an unsupported protocol.
            return request.httpsRedirectsOnly ? kHttpRedirectRefused : kHttpCannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return kHttpTimeout;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return kHttpNameNotResolved;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            return kHttpInvalidCa;
        case CURLE_SSL_CERTPROBLEM:
            return kHttpCertDateInvalid;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            return kHttpConnectionReset;
        default:
            return kHttpCannotConnect;
    }
}

void Configure(CURL* c, const HttpRequest& r, curl_slist* headers, Transfer* transfer,
               char* errorBuffer) {
    curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, r.userAgent.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, r.httpsRedirectsOnly ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, r.connectSeconds);
    // With a limit of one byte per second, a transfer that moves nothing for stallSeconds is
    // aborted as timed out.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, r.stallSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, r.totalSeconds);
    if (!r.trustFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, r.trustFile.c_str());
    if (!r.verifyChain)
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    if (!r.verifyName)
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    // Direct sets an empty proxy, which stops libcurl from using any proxy; settings other than
    // Direct and Named leave libcurl's default proxy lookup.
    if (r.proxy == HttpRequest::Proxy::Direct)
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    else if (r.proxy == HttpRequest::Proxy::Named)
        curl_easy_setopt(c, CURLOPT_PROXY, r.proxyServer.c_str());
    if (!r.proxyUser.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, r.proxyUser.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, r.proxyPassword.c_str());
    }
    if (!r.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, r.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, r.password.c_str());
    }
    // Only HEAD and POST change the request; any other method string is sent as a GET.
    if (r.method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (r.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // POSTFIELDS does not copy the data, so r.body must stay unchanged until the transfer
        // ends, which holds because Perform runs the transfer before returning.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, r.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    }
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, transfer);
    // Asks for 512 KiB receive buffers, so OnBody gets fewer, larger chunks.
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, transfer);
}

// Runs the transfer in small steps so that a cancel is seen even while the server is silent.
CURLcode Run(CURLM* multi, CURL* c, const std::function<bool()>& cancelled) {
    // The easy handle is attached for this call only and detached at the end whatever the outcome,
    // so the thread's multi handle can serve its next request.
    if (curl_multi_add_handle(multi, c) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    bool done = false;
    for (int running = 1; running;) {
        // A failure of the multi interface itself is reported as a receive error, which ErrorOf
        // maps to a reset connection.
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        // Tested before the cancel so that a transfer finishing in this step keeps its own result.
        if (done || !running)
            break;
        if (cancelled && cancelled()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Waits at most kCancelPollMs for socket activity, which bounds how long a cancel goes
        // unnoticed.
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(Http::kCancelPollMs), nullptr);
    }
    curl_multi_remove_handle(multi, c);
    return result;
}

}  // namespace

HttpResult Http::Perform(const HttpRequest& request) {
    GlobalInit();
    // Created on a thread's first request and kept for the thread's life; each thread touches only
    // its own, so no locking is needed.
    thread_local ThreadHandle handle;
    HttpResult result;
    if (!handle.curl || !handle.multi) {
        result.error = kHttpCannotConnect;
        result.errorText = "the HTTP library could not be initialised";
        return result;
    }
    CURL* c = handle.curl;
    // Clears every option of the previous request while the handle keeps its cached connections
    // and sessions.
    curl_easy_reset(c);
    curl_slist* headers = nullptr;
    for (const std::string& header : request.headers)
        headers = curl_slist_append(headers, header.c_str());
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // The transfer and errorBuffer live on this frame; Run finishes before Perform returns, so the
    // callbacks never outlive them.
    Transfer transfer{&request, c, {}, false};
    Configure(c, request, headers, &transfer, errorBuffer);
    const CURLcode code = Run(handle.multi, c, request.cancelled);
    curl_slist_free_all(headers);

    result.error = ErrorOf(code, request, transfer);
    result.answer = std::move(transfer.answer);
    // Takes the final response's code as libcurl records it, whether the transfer completed or
    // ended early.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.answer.status);
    // The proxy's answer to a CONNECT tunnel, or 0 when no tunnel was made.
    curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &result.proxyStatus);
    curl_off_t length = -1;
    // contentLength keeps its default when the query fails; libcurl reports -1 when the length is
    // unknown.
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        result.contentLength = length;
    char* effective = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        result.finalUrl = effective;
    // The message joins libcurl's generic text for the code with its detailed buffer, as "generic:
    // detail".
    if (code != CURLE_OK) {
        result.errorText = curl_easy_strerror(code);
        if (errorBuffer[0])
            result.errorText += ": " + std::string(errorBuffer);
    }
    return result;
}

}  // namespace tw::port
