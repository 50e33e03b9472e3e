#pragma once
// SOAP requests as HTTP POSTs, and the ways they fail.
#include <stdexcept>
#include <string>

#include "CoreApi.h"

// A fault the service itself reports (HTTP 500 naming one of its exceptions).
class tarnwell_webservice_exception : public std::exception {
public:
    enum Code { SystemOperatingSystemNotFound = 0, DownloadDenied = 1, InvalidParameter = 2 };
    explicit tarnwell_webservice_exception(int code) : m_nCode(code) {}
    int code() const { return m_nCode; }
    const char* what() const noexcept override;

private:
    int m_nCode;
};

// A request that ran out of its time: the server was reached but did not answer.
class web_timeout_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class eRequestKind;

class CHttp {
public:
    // Posts `body` to `url` and returns the answer; throws tarnwell_webservice_exception for a
    // service fault, web_timeout_error when the time of its kind ran out, and
    // std::runtime_error with the reason for everything else. A cancel of the engine ends a
    // service call (not a report) within a fraction of a second.
    static std::string PostRequest(const std::string& url, const std::string& body,
                                   eRequestKind kind);
    static std::string PostRequest(const std::string& url, const std::string& body);
};
