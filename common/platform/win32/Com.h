#pragma once
// COM for the Windows port: interfaces released when dropped, strings, an apartment per thread.
#include "platform/win32/WinText.h"
// After windows.h (through WinText.h): the COM headers need its types.
#include <objbase.h>
#include <oleauto.h>

#include <mutex>
#include <string>

namespace tw::port::win32 {

// Releases a COM interface when dropped.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return m_pointer; }
    T* Get() const { return m_pointer; }
    T** Put() {
        Reset();
        return &m_pointer;
    }
    void Reset() {
        if (m_pointer)
            m_pointer->Release();
        m_pointer = nullptr;
    }

private:
    T* m_pointer = nullptr;
};

class Bstr {
public:
    explicit Bstr(const std::string& text) : m_text(SysAllocString(Wide(text).c_str())) {}
    ~Bstr() { SysFreeString(m_text); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR Get() const { return m_text; }

private:
    BSTR m_text;
};

// COM on this thread for as long as the thread lives; a thread that already has its apartment
// keeps it.
inline bool InitializeThread() {
    struct Apartment {
        HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ~Apartment() {
            if (SUCCEEDED(hr))
                CoUninitialize();
        }
    };
    thread_local Apartment apartment;
    static std::once_flag security;
    std::call_once(security, [] {
        // The process's default; a host that set its own before keeps it (RPC_E_TOO_LATE).
        CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                             RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    });
    return SUCCEEDED(apartment.hr) || apartment.hr == RPC_E_CHANGED_MODE;
}

}  // namespace tw::port::win32
