// The HTTP port on Windows: WinHTTP, synchronous, with a watcher that closes the request when
// the caller cancels or the request's whole time runs out (a silent server never returns).
#include <windows.h>
// windows.h first: winhttp.h needs its types.
#include <winhttp.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Http.h"
#include "platform/win32/Win32TrustedRoots.h"
#include "platform/win32/WinText.h"

namespace tw::port {
namespace {

using win32::Narrow;
using win32::Wide;

// Size of the buffer for each WinHttpReadData call, so onBody receives the body in pieces of at
// most 64 KiB.
constexpr DWORD kReadBlock = 64 * 1024;

// Owns one HINTERNET and closes it when it leaves scope. Copying is deleted so each handle is
// closed once. The request handle is not kept in one of these, because the Watcher closes it.
class InternetHandle {
public:
    explicit InternetHandle(HINTERNET handle = nullptr) : m_handle(handle) {}
    ~InternetHandle() {
        if (m_handle)
            WinHttpCloseHandle(m_handle);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET Get() const { return m_handle; }

private:
    HINTERNET m_handle;
};

// Ends the request from outside when the caller cancels or its time is up: closing the handle
// makes the pending call return with ERROR_WINHTTP_OPERATION_CANCELLED.
class Watcher {
public:
    // No thread is started when there is neither a cancel callback nor a total time. The thread
    // keeps a reference to `r`, so the request must outlive the watcher; Perform's parameter does.
    Watcher(HINTERNET request, const HttpRequest& r) : m_request(request) {
        if (!r.cancelled && r.totalSeconds <= 0)
            return;
        // With only a cancel callback the deadline is the clock's maximum, so only the callback
        // can end the request.
        const auto deadline = r.totalSeconds > 0 ? std::chrono::steady_clock::now() +
                                                       std::chrono::seconds(r.totalSeconds)
                                                 : std::chrono::steady_clock::time_point::max();
        // The thread holds m_lock except while waiting. It wakes every kCancelPollMs, or at once
        // when Stop notifies. Because the loop rechecks m_done, spurious wakeups do no harm.
        m_thread = std::thread([this, &r, deadline] {
            std::unique_lock lock(m_lock);
            while (!m_done) {
                m_wake.wait_for(lock, std::chrono::milliseconds(Http::kCancelPollMs));
                if (m_done)
                    break;
                const bool cancelled = r.cancelled && r.cancelled();
                if (cancelled || std::chrono::steady_clock::now() >= deadline) {
                    End(cancelled ? kHttpCancelled : kHttpTimeout);
                    break;
                }
            }
        });
    }
    ~Watcher() { Stop(); }

    // m_done is set under the lock, so the thread cannot miss it between its check and its wait. A
    // second call finds the thread already joined and does nothing.
    void Stop() {
        if (m_thread.joinable()) {
            {
                std::lock_guard lock(m_lock);
                m_done = true;
            }
            m_wake.notify_all();
            m_thread.join();
        }
    }
    // Closes the request once, whoever asks first; `reason` is why, kHttpOk when it is done.
    void End(long reason) {
        // The exchange lets only the first caller close the handle and record its reason. When
        // close() later calls End(kHttpOk), an earlier kHttpInvalidCa or kHttpCancelled is kept.
        if (m_closed.exchange(true))
            return;
        m_reason = reason;
        WinHttpCloseHandle(m_request);
    }
    long Reason() const { return m_reason; }

private:
    HINTERNET m_request;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_closed{false};
    // Stays kHttpOk unless a cancel, a timeout or a certificate rejection closed the request.
    std::atomic<long> m_reason{kHttpOk};
};

// Maps a WinHTTP error code to a port code. Three TLS failures all become kHttpInvalidCa. Any code
// not listed becomes kHttpCannotConnect.
long ErrorOf(DWORD error) {
    switch (error) {
        case ERROR_WINHTTP_TIMEOUT:
            return kHttpTimeout;
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return kHttpNameNotResolved;
        case ERROR_WINHTTP_OPERATION_CANCELLED:
            return kHttpCancelled;
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return kHttpConnectionReset;
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
            return kHttpCertDateInvalid;
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
            return kHttpCertCnInvalid;
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
            return kHttpInvalidCa;
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
            return kHttpCertRevFailed;
        default:
            return kHttpCannotConnect;
    }
}

// Looks up the code's text first in winhttp.dll's message table, then the system's. The text's
// trailing CR/LF is stripped. The result is "WinHTTP error N: text", or just "WinHTTP error N"
// when no text is found.
std::string SystemText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                       FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   GetModuleHandleW(L"winhttp.dll"), error, 0,
                                   reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string result = n ? Narrow(std::wstring_view(text, n)) : std::string();
    LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r'))
        result.pop_back();
    return "WinHTTP error " + std::to_string(error) + (result.empty() ? "" : ": " + result);
}

// Direct maps to no proxy. Named passes proxyServer. Anything else asks for the automatic type,
// and if that open fails it tries once more with the default type.
HINTERNET OpenSession(const HttpRequest& r) {
    DWORD access = WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY;
    std::wstring proxy;
    if (r.proxy == HttpRequest::Proxy::Direct) {
        access = WINHTTP_ACCESS_TYPE_NO_PROXY;
    } else if (r.proxy == HttpRequest::Proxy::Named) {
        access = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
        proxy = Wide(r.proxyServer);
    }
    HINTERNET session = WinHttpOpen(Wide(r.userAgent).c_str(), access,
                                    proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxy.c_str(),
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session && access == WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY) {
        // Before Windows 8.1 the system's settings are reached through the default type.
        session = WinHttpOpen(Wide(r.userAgent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                              WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    }
    return session;
}

// Reads the numeric status, then the raw CRLF header block, then takes content-length from the
// parsed headers.
void ReadHeaders(HINTERNET request, HttpAnswer* answer, int64_t* contentLength) {
    DWORD status = 0, size = sizeof status;
    if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        answer->status = static_cast<long>(status);
    // The first query passes no buffer only to learn the block's size in bytes. The string keeps
    // one spare character.
    size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
    if (size &&
        WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                            raw.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
        const std::string text = Narrow(std::wstring_view(raw.data(), size / sizeof(wchar_t)));
        // Each pass takes the text between one CRLF and the next. For "HTTP/1.1 200
        // OK\r\nContent-Type: text/html\r\n\r\n" this yields ("content-type", "text/html"). The
        // empty final line has no colon and is skipped. When no further CRLF is found, substr
        // takes the rest and start becomes npos, which ends the loop.
        size_t start = text.find("\r\n");  // after the status line
        while (start != std::string::npos && start + 2 < text.size()) {
            const size_t end = text.find("\r\n", start + 2);
            const std::string line = text.substr(start + 2, end - start - 2);
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                // Names are lowercased in ASCII, so Header("content-length") matches a name in any
                // case. Spaces and tabs before the value are dropped.
                for (char& c : name)
                    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                const size_t value = line.find_first_not_of(" \t", colon + 1);
                answer->headers.emplace_back(
                    name, value == std::string::npos ? std::string() : line.substr(value));
            }
            start = end;
        }
    }
    // A length beyond 64 bits (a hostile or broken server) counts as none.
    const std::string length = answer->Header("content-length");
    uint64_t value = 0;
    // from_chars into an unsigned value rejects a sign, so "-1", "+5", "12abc" or an empty value
    // all leave *contentLength untouched, as does an out-of-range result.
    const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), value);
    if (!length.empty() && error == std::errc() && end == length.data() + length.size() &&
        value <= static_cast<uint64_t>(INT64_MAX)) {
        *contentLength = static_cast<int64_t>(value);
    }
}

// Context for CheckCertificate. It lives on Perform's stack and is reached through the request's
// context value, so the request must be closed before Perform returns; close() does this on every
// path after the request opens.
struct CertificateCheck {
    const win32::TrustedRoots* roots;
    std::wstring host;
    Watcher* watcher;
};

// Called as each request (the first and each redirect) is about to be sent, after the TLS
// handshake: a server whose chain no root vouches for gets nothing.
void CALLBACK CheckCertificate(HINTERNET request, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
    auto* check = reinterpret_cast<CertificateCheck*>(context);
    // The callback is registered only for send-request events. Nothing is done when no roots were
    // loaded.
    if (status != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST || !check || !check->roots)
        return;
    PCCERT_CONTEXT certificate = nullptr;
    DWORD size = sizeof certificate;
    // The certificate context returned by this query belongs to the caller, so it is freed here
    // whether or not it was accepted.
    const bool accepted =
        WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) &&
        check->roots->Accepts(certificate, check->host);
    if (certificate)
        CertFreeCertificateContext(certificate);
    if (!accepted)
        check->watcher->End(kHttpInvalidCa);
}

}  // namespace

// Cracks the URL, opens session, connection and request, applies policy, security, credentials and
// headers, sends, reads headers and the final URL, then streams the body to onBody. Every return
// after the request is opened goes through close().
HttpResult Http::Perform(const HttpRequest& r) {
    HttpResult result;
    // Fills the error and text from one WinHTTP code and returns a copy of the result.
    auto fail = [&result](DWORD error) {
        result.error = ErrorOf(error);
        result.errorText = SystemText(error);
        return result;
    };
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // Nonzero lengths with null pointers make WinHttpCrackUrl point into `url` rather than copy.
    // host and path are copied out at once.
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
    const std::wstring url = Wide(r.url);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts))
        return fail(GetLastError());
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    const bool https = parts.nScheme == INTERNET_SCHEME_HTTPS;

    InternetHandle session(OpenSession(r));
    if (!session.Get())
        return fail(GetLastError());
    // Converts seconds to milliseconds, for example 30 to 30000; zero or negative gives 0. The
    // resolve timeout is passed as 0, and send and receive both use stallSeconds.
    const auto ms = [](long seconds) { return seconds > 0 ? static_cast<int>(seconds * 1000) : 0; };
    WinHttpSetTimeouts(session.Get(), 0, ms(r.connectSeconds), ms(r.stallSeconds),
                       ms(r.stallSeconds));
    InternetHandle connection(WinHttpConnect(session.Get(), host.c_str(), parts.nPort, 0));
    if (!connection.Get())
        return fail(GetLastError());
    HINTERNET request = WinHttpOpenRequest(
        connection.Get(), Wide(r.method).c_str(), path.c_str(), nullptr, WINHTTP_NO_REFERER,
        WINHTTP_DEFAULT_ACCEPT_TYPES, https ? WINHTTP_FLAG_SECURE : 0);
    if (!request)
        return fail(GetLastError());
    // Started before any option is set so the certificate callback can end the request through it.
    Watcher watcher(request, r);
    // Stopping the thread first keeps a cancel or timeout from being recorded after the work is
    // done. End(kHttpOk) then closes the handle unless something already closed it.
    auto close = [&watcher] {
        watcher.Stop();
        watcher.End(kHttpOk);
    };

    DWORD policy = r.httpsRedirectsOnly ? WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP
                                        : WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS;
    WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    DWORD security = 0;
    // Without chain checking, unknown issuers, bad dates and wrong usage pass. Without name
    // checking, a mismatched name passes.
    if (!r.verifyChain)
        security |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                    SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
    if (!r.verifyName)
        security |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    // Certificates added to the system's trust: WinHTTP lets an unknown issuer pass, and the
    // chain is checked here, against the system's roots and the added ones, before anything of
    // the request is sent.
    std::unique_ptr<win32::TrustedRoots> roots;
    CertificateCheck check{nullptr, host, &watcher};
    // Extra roots apply only to HTTPS with chain checking on. If the file does not load, WinHTTP's
    // own checks stay and no callback is installed.
    if (https && r.verifyChain && !r.trustFile.empty()) {
        roots = std::make_unique<win32::TrustedRoots>(r.trustFile);
        if (roots->Loaded()) {
            check.roots = roots.get();
            // The check below covers issuer, usage, dates and name, so WinHTTP's own checks
            // give way to it.
            security |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE |
                        SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                        SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
            DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&check);
            WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
            WinHttpSetStatusCallback(request, &CheckCertificate, WINHTTP_CALLBACK_FLAG_SEND_REQUEST,
                                     0);
        }
    }
    if (security)
        WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &security, sizeof security);
    // Basic credentials are set for the proxy and for the server, each only when its user name is
    // non-empty.
    if (!r.proxyUser.empty()) {
        const std::wstring user = Wide(r.proxyUser), password = Wide(r.proxyPassword);
        WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                              user.c_str(), password.c_str(), nullptr);
    }
    if (!r.user.empty()) {
        const std::wstring user = Wide(r.user), password = Wide(r.password);
        WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC,
                              user.c_str(), password.c_str(), nullptr);
    }
    std::wstring headers;
    // Each header gets its CRLF. The length passed is the count of wide characters.
    for (const std::string& header : r.headers)
        headers += Wide(header) + L"\r\n";

    const bool sent =
        WinHttpSendRequest(
            request, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
            static_cast<DWORD>(headers.size()),
            r.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(r.body.data()),
            static_cast<DWORD>(r.body.size()), static_cast<DWORD>(r.body.size()), 0) &&
        WinHttpReceiveResponse(request, nullptr);
    if (!sent) {
        const DWORD error = GetLastError();
        close();
        // A recorded reason means the watcher or the certificate check ended the call. A rejected
        // certificate gets fixed text; a cancel or timeout gets the system text of the failing
        // call.
        if (watcher.Reason() != kHttpOk) {
            result.error = watcher.Reason();
            result.errorText = result.error == kHttpInvalidCa
                                   ? "the server's certificate chains to no trusted root, is "
                                     "out of date or names another server; nothing was sent"
                                   : SystemText(error);
            return result;
        }
        return fail(error);
    }
    ReadHeaders(request, &result.answer, &result.contentLength);
    // A 407 is also copied into proxyStatus.
    if (result.answer.status == 407)
        result.proxyStatus = 407;
    DWORD urlSize = 0;
    // The first query only learns the size in bytes. After redirects this is the URL that
    // answered.
    WinHttpQueryOption(request, WINHTTP_OPTION_URL, nullptr, &urlSize);
    std::wstring finalUrl(urlSize / sizeof(wchar_t) + 1, L'\0');
    if (WinHttpQueryOption(request, WINHTTP_OPTION_URL, finalUrl.data(), &urlSize))
        result.finalUrl = Narrow(std::wstring_view(finalUrl.data(), urlSize / sizeof(wchar_t)));
    if (r.httpsRedirectsOnly && result.answer.status / 100 == 3 &&
        result.answer.Header("location").rfind("http:", 0) == 0) {
        close();
        result.error = kHttpRedirectRefused;
        result.errorText = "redirect to plain HTTP refused";
        return result;
    }

    std::vector<char> block(kReadBlock);
    // HEAD skips the loop. Otherwise it reads until a call returns 0 bytes.
    for (bool more = r.method != "HEAD"; more;) {
        DWORD got = 0;
        if (!WinHttpReadData(request, block.data(), kReadBlock, &got)) {
            const DWORD error = GetLastError();
            close();
            // A watcher reason takes precedence over the code WinHTTP returns, which after a
            // forced close would read as cancelled.
            result.error = watcher.Reason() != kHttpOk ? watcher.Reason() : ErrorOf(error);
            result.errorText = SystemText(error);
            return result;
        }
        more = got > 0;
        // When onBody returns false the transfer stops with kHttpWriteRefused. Without onBody the
        // body is read and discarded.
        if (more && r.onBody && !r.onBody(result.answer, block.data(), got)) {
            close();
            result.error = kHttpWriteRefused;
            result.errorText = "the receiver refused the data";
            return result;
        }
    }
    close();
    return result;
}

}  // namespace tw::port
