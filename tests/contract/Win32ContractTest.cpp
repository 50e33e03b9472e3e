// The port's contract on the system's own services.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PortContract.h"

namespace {

class Win32Machine {
public:
    ~Win32Machine() {
        for (const std::wstring& key : added_)
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
    }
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
    static const char* HelperName() { return "TarnwellCore64.exe"; }
    // A present device is a key below Enum, as the system keeps it; its driver and class are
    // keys below Control\Class. Deleted again after the test.
    bool AddDevice(const contract::TestDevice& d) {
        const std::wstring root = L"SYSTEM\\CurrentControlSet\\";
        const std::wstring device = root + L"Enum\\" + Wide(d.enumerator) + L"\\" + Wide(d.name);
        const std::wstring instance = device + L"\\TWC0";
        const std::wstring classKey = root + L"Control\\Class\\" + Wide(d.classGuid);
        const std::wstring driver = root + L"Control\\Class\\" + Wide(d.driverKey);
        added_ = {device, classKey};
        return Set(instance, L"HardwareID", REG_MULTI_SZ, MultiString(d.hardwareIds)) &&
               Set(instance, L"CompatibleIDs", REG_MULTI_SZ, MultiString(d.compatibleIds)) &&
               Set(instance, L"ClassGUID", REG_SZ, Wide(d.classGuid)) &&
               Set(instance, L"Driver", REG_SZ, Wide(d.driverKey)) &&
               Set(instance, L"DeviceDesc", REG_SZ, Wide(d.description)) &&
               Set(classKey, nullptr, REG_SZ, Wide(d.classDescription)) &&
               Set(classKey, L"Class", REG_SZ, L"ContractClass") &&
               Set(driver, L"DriverDate", REG_SZ, Wide(d.driverDate)) &&
               Set(driver, L"DriverVersion", REG_SZ, Wide(d.driverVersion)) &&
               Set(driver, L"MatchingDeviceId", REG_SZ, Wide(d.matchingDeviceId));
    }
    // Wine's ntdll names its version; Windows' does not.
    static char Separator() { return '\\'; }
    static bool UnderWine() {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }

private:
    static std::wstring Wide(const std::string& text) {
        std::wstring wide(text.size(), L'\0');
        wide.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        wide.data(), static_cast<int>(wide.size())));
        return wide;
    }
    static std::wstring MultiString(const std::vector<std::string>& texts) {
        std::wstring all;
        for (const std::string& text : texts)
            all += Wide(text) + L'\0';
        return all + L'\0';
    }
    // A value with its terminator (a multi-string brings its own).
    static bool Set(const std::wstring& key, const wchar_t* name, DWORD type,
                    const std::wstring& data) {
        const DWORD bytes = static_cast<DWORD>((data.size() + (type == REG_SZ ? 1 : 0)) * 2);
        return RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, type, data.c_str(), bytes) ==
               ERROR_SUCCESS;
    }
    std::vector<std::wstring> added_;
};

}  // namespace

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, PortContract, Win32Machine);
}
