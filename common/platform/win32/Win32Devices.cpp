// The device tree and the driver installer on Windows.
#include "platform/win32/Win32Devices.h"

#include "platform/win32/WinText.h"
// After windows.h (through WinText.h): SetupAPI needs its types.
#include <objbase.h>
#include <setupapi.h>

namespace tw::port::win32 {
namespace {

// Driver key names (SPDRP_DRIVER) are relative to this path under HKEY_LOCAL_MACHINE, and
// DriverValue appends them to it.
constexpr const wchar_t* kClassKey = L"SYSTEM\\CurrentControlSet\\Control\\Class\\";

// A property of a device as bytes; empty when the device has none.
std::vector<BYTE> Property(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property) {
    DWORD size = 0;
    // The first call passes no buffer and only asks for the size. A size of 0 stands for a missing
    // property and for any failure alike.
    SetupDiGetDeviceRegistryPropertyW(set, device, property, nullptr, nullptr, 0, &size);
    if (size == 0)
        return {};
    // The two extra zeroed wide characters stay zero because the second call is given only size.
    // Text and Texts therefore always find terminators.
    std::vector<BYTE> bytes(size + sizeof(wchar_t) * 2);  // room for missing terminators
    if (!SetupDiGetDeviceRegistryPropertyW(set, device, property, nullptr, bytes.data(), size,
                                           nullptr)) {
        return {};
    }
    return bytes;
}

std::string Text(const std::vector<BYTE>& bytes) {
    return bytes.empty() ? std::string() : Narrow(reinterpret_cast<const wchar_t*>(bytes.data()));
}

// Walks a multi-string and stops at the first empty string. Empty bytes give an empty list.
std::vector<std::string> Texts(const std::vector<BYTE>& bytes) {
    std::vector<std::string> texts;
    for (const auto* p = reinterpret_cast<const wchar_t*>(bytes.data()); !bytes.empty() && *p;
         p += wcslen(p) + 1) {
        texts.push_back(Narrow(p));
    }
    return texts;
}

// On failure, description is left unchanged.
bool ClassName(const GUID& guid, std::string* description) {
    wchar_t text[LINE_LEN];
    DWORD size = 0;
    if (!SetupDiGetClassDescriptionW(&guid, text, LINE_LEN, &size))
        return false;
    *description = Narrow(text);
    return true;
}

}  // namespace

// The enumerator, for example "PCI", filters the set across all classes to present devices only. A
// failed set gives an empty list. Missing properties leave their fields empty, and description
// falls back from the friendly name to the device description.
std::vector<DeviceInfo> Win32DeviceTree::PresentDevices(const std::string& enumerator) {
    std::vector<DeviceInfo> devices;
    const std::wstring name = Wide(enumerator);
    HDEVINFO set =
        SetupDiGetClassDevsW(nullptr, name.c_str(), nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return devices;
    SP_DEVINFO_DATA device{};
    // cbSize must be set before enumerating. The loop ends when SetupDiEnumDeviceInfo fails past
    // the last device.
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        DeviceInfo info;
        info.enumerator = enumerator;
        info.hardwareIds = Texts(Property(set, &device, SPDRP_HARDWAREID));
        info.compatibleIds = Texts(Property(set, &device, SPDRP_COMPATIBLEIDS));
        info.driver = Text(Property(set, &device, SPDRP_DRIVER));
        info.classGuid = Text(Property(set, &device, SPDRP_CLASSGUID));
        ClassName(device.ClassGuid, &info.classDescription);
        info.description = Text(Property(set, &device, SPDRP_FRIENDLYNAME));
        if (info.description.empty())
            info.description = Text(Property(set, &device, SPDRP_DEVICEDESC));
        devices.push_back(std::move(info));
    }
    // The set is freed only after every property has been copied into the results.
    SetupDiDestroyDeviceInfoList(set);
    return devices;
}

// Reads string values only, into a buffer of 512 wide characters. A missing key, another value
// type or a longer value all give an empty result.
std::string Win32DeviceTree::DriverValue(const std::string& driverKey, const std::string& name) {
    const std::wstring key = kClassKey + Wide(driverKey);
    wchar_t value[512];
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), Wide(name).c_str(), RRF_RT_REG_SZ, nullptr,
                     value, &size) != ERROR_SUCCESS) {
        return {};
    }
    return Narrow(value);
}

bool Win32DeviceTree::ClassDescription(const std::string& classGuid, std::string* description) {
    GUID guid{};
    std::wstring text = Wide(classGuid);
    // Parses GUID text such as DeviceInfo::classGuid. Unparsable text returns false.
    if (CLSIDFromString(text.data(), &guid) != NOERROR)
        return false;
    return ClassName(guid, description);
}

// Returns a Win32 error code, 0 on success, or ERROR_PROC_NOT_FOUND when the function is absent.
// rebootRequired is cleared first, so it reads false on every failure path. The library is loaded
// and freed on each call.
long Win32DriverInstaller::UpdateDriverForPlugAndPlayDevices(const std::string& hardwareId,
                                                             const std::string& infPath,
                                                             bool* rebootRequired) {
    *rebootRequired = false;
    // Loaded at run time: the call lives in newdev.dll, which not every edition loads early.
    HMODULE library = LoadLibraryW(L"newdev.dll");
    if (!library)
        return static_cast<long>(GetLastError());
    using UpdateFn = BOOL(WINAPI*)(HWND, LPCWSTR, LPCWSTR, DWORD, PBOOL);
    auto update = reinterpret_cast<UpdateFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "UpdateDriverForPlugAndPlayDevicesW")));
    long result = ERROR_PROC_NOT_FOUND;
    if (update) {
        // The load-driver privilege is requested before the install call.
        EnablePrivilege(SE_LOAD_DRIVER_NAME);
        BOOL reboot = FALSE;
        const std::wstring id = Wide(hardwareId), inf = WidePath(infPath);
        // The flags are 0, so the install is not forced. GetLastError is read right after the
        // failed call, before anything can overwrite it.
        result = update(nullptr, id.c_str(), inf.c_str(), 0, &reboot)
                     ? ERROR_SUCCESS
                     : static_cast<long>(GetLastError());
        *rebootRequired = reboot != FALSE;
    }
    FreeLibrary(library);
    return result;
}

}  // namespace tw::port::win32
