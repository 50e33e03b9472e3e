#pragma once
// SOAP requests as HTTP POSTs, and the ways they fail.
#include <stdexcept>
#include <string>

#include "CoreApi.h"

// A fault the service itself reports (HTTP 500 naming one of its exceptions).
class TW_CORE_API tarnwell_webservice_exception : public std::exception {
public:
    enum Code { SystemOperatingSystemNotFound = 0, DownloadDenied = 1, InvalidParameter = 2 };
    explicit tarnwell_webservice_exception(int code) : m_nCode(code) {}
    int code() const { return m_nCode; }
    const char* what() const noexcept override;

private:
    int m_nCode;
};

class TW_CORE_API CHttp {
public:
    // Posts `body` to `url` and returns the answer; throws tarnwell_webservice_exception for a
    // service fault and std::runtime_error with the reason for everything else.
    static std::string PostRequest(const std::string& url, const std::string& body);
};
