// The port's contract on the system's own services.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PortContract.h"

namespace {

class Win32Machine {
public:
    tw::port::Platform& platform() { return tw::port::Platform::Get(); }
    std::string ScratchFolder() const {
        const auto folder = std::filesystem::temp_directory_path();
        return reinterpret_cast<const char*>(folder.u8string().c_str());
    }
    // The system tells every top-level window that the session ends.
    void EndSession() {
        HWND window = FindWindowW(tw::port::SessionEnd::kWindowClass, nullptr);
        ASSERT_TRUE(window);
        SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
        SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    }
    // The service the test run started: the file TW_CONTRACT_SERVICE names holds its two
    // addresses, the repository and its certificate's file, one per line.
    bool StartService(contract::Service* service) {
        const char* file = std::getenv("TW_CONTRACT_SERVICE");
        std::ifstream in(file ? file : "");
        return file && std::getline(in, service->https) && std::getline(in, service->http) &&
               std::getline(in, service->repository) && std::getline(in, service->certificate);
    }
    // Wine's ntdll names its version; Windows' does not.
    static bool UnderWine() {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }
};

}  // namespace

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, PortContract, Win32Machine);
}
