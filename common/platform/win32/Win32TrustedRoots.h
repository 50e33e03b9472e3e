#pragma once
// Certificates an administrator adds to the system's trust (trusted-roots.pem), for WinHTTP,
// which knows only the system's store.
#include <string>

#include "platform/win32/WinText.h"
// After windows.h (through WinText.h): wincrypt.h needs its types.
#include <wincrypt.h>

namespace tw::port::win32 {

class TrustedRoots {
public:
    // Reads every certificate of the PEM file; Loaded() tells whether there was one.
    explicit TrustedRoots(const std::string& pemFile);
    ~TrustedRoots();
    TrustedRoots(const TrustedRoots&) = delete;
    TrustedRoots& operator=(const TrustedRoots&) = delete;

    bool Loaded() const { return m_count > 0; }
    // Whether `certificate`, presented by `host`, chains to the system's roots or to one of
    // these, for a server, valid today, naming the host.
    bool Accepts(PCCERT_CONTEXT certificate, const std::wstring& host) const;

private:
    HCERTSTORE m_store = nullptr;
    HCERTCHAINENGINE m_engine = nullptr;  // with these certificates as its only roots
    int m_count = 0;
};

}  // namespace tw::port::win32
