// System facts, the console, named synchronisation and power on Windows.
#include "platform/win32/Win32System.h"

#include <conio.h>
#include <shlobj.h>
#include <srrestoreptapi.h>
#include <wininet.h>

#include <chrono>
#include <map>
#include <thread>

#include "platform/win32/WinText.h"

namespace tw::port::win32 {
namespace {

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);

// The version the system really runs: GetVersionEx answers what the program's manifest claims.
OSVERSIONINFOEXW RealVersion() {
    // When RtlGetVersion is missing or fails, the answer is a zeroed structure that carries only
    // its size.
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        auto get = reinterpret_cast<RtlGetVersionFn>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
        if (get && get(&info) == 0)
            return info;
    }
    return info;
}

}  // namespace

OsVersionInfo Win32SystemInfo::OsVersion() {
    const OSVERSIONINFOEXW v = RealVersion();
    OsVersionInfo info;
    info.major = static_cast<int>(v.dwMajorVersion);
    info.minor = static_cast<int>(v.dwMinorVersion);
    info.build = static_cast<int>(v.dwBuildNumber);
    info.platformId = static_cast<int>(v.dwPlatformId);
    info.productType = v.wProductType;
    info.servicePack = Narrow(v.szCSDVersion);
    info.servicePackMajor = v.wServicePackMajor;
    info.servicePackMinor = v.wServicePackMinor;
    DWORD edition = 0;
    // The edition stays at its default unless GetProductInfo succeeds.
    if (GetProductInfo(v.dwMajorVersion, v.dwMinorVersion, v.wServicePackMajor, v.wServicePackMinor,
                       &edition)) {
        info.edition = edition;
    }
    SYSTEM_INFO system{};
    GetNativeSystemInfo(&system);
    // The native architecture is read, so a 32-bit process on a 64-bit system still reports
    // is64Bit. processIs64Bit tells the process's own width.
    info.is64Bit = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                   system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64;
    info.processIs64Bit = sizeof(void*) == 8;
    info.tabletPC = GetSystemMetrics(SM_TABLETPC) != 0;
    info.mediaCenter = GetSystemMetrics(SM_MEDIACENTER) != 0;
    info.serverR2 = GetSystemMetrics(SM_SERVERR2) != 0;
    info.systemDefaultUILanguage = GetSystemDefaultUILanguage();
    info.userDefaultUILanguage = GetUserDefaultUILanguage();
    return info;
}

PowerStatus Win32SystemInfo::Power() {
    SYSTEM_POWER_STATUS status{};
    PowerStatus result;
    // When the status cannot be read, the PowerStatus defaults are returned.
    if (GetSystemPowerStatus(&status)) {
        result.acLineStatus = status.ACLineStatus;
        result.batteryFlag = status.BatteryFlag;
        result.batteryLifePercent = status.BatteryLifePercent;
    }
    return result;
}

bool Win32SystemInfo::IsElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    // OwnedHandle closes the token on every path out.
    OwnedHandle owned(token);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
}

bool Win32SystemInfo::IsInternetConnected() {
    DWORD flags = 0;
    return InternetGetConnectedState(&flags, 0) != FALSE;
}

bool Win32SystemInfo::IsDotNetRuntimeLoadable(const std::string& version) {
    // A runtime is there when its folder under the framework folder holds its core library.
    wchar_t windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    // A result of MAX_PATH or more means the folder name did not fit.
    if (n == 0 || n >= MAX_PATH)
        return false;
    // Version "v4.0.30319" gives <Windows>\\Microsoft.NET\\Framework\\v4.0.30319\\mscorlib.dll.
    const std::wstring library =
        std::wstring(windows) + L"\\Microsoft.NET\\Framework\\" + Wide(version) + L"\\mscorlib.dll";
    return GetFileAttributesW(library.c_str()) != INVALID_FILE_ATTRIBUTES;
}

uint32_t Win32SystemInfo::ProcessId() {
    return GetCurrentProcessId();
}

uint32_t Win32SystemInfo::ThreadId() {
    return GetCurrentThreadId();
}

LocalTime Win32SystemInfo::Now() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return LocalTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

int64_t Win32SystemInfo::ToEpochSeconds(const LocalTime& t) {
    SYSTEMTIME local{};
    // Milliseconds are not copied, so the result is in whole seconds.
    local.wYear = static_cast<WORD>(t.year);
    local.wMonth = static_cast<WORD>(t.month);
    local.wDay = static_cast<WORD>(t.day);
    local.wHour = static_cast<WORD>(t.hour);
    local.wMinute = static_cast<WORD>(t.minute);
    local.wSecond = static_cast<WORD>(t.second);
    SYSTEMTIME utc{};
    FILETIME file{};
    // An invalid time, or a failed conversion to UTC or to FILETIME, answers -1.
    if (!IsValidLocalTime(t) || !TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) ||
        !SystemTimeToFileTime(&utc, &file)) {
        return -1;
    }
    // Windows' epoch is 1601; 11644473600 seconds lie between it and 1970.
    const uint64_t ticks = (static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
    // FILETIME counts 100-ns ticks. For 1970-01-01 UTC the ticks are 116444736000000000, which is
    // 11644473600 seconds, and the result is 0.
    return static_cast<int64_t>(ticks / 10000000u) - 11644473600LL;
}

int64_t Win32SystemInfo::EpochSecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Win32SystemInfo::Sleep(uint32_t milliseconds) {
    ::Sleep(milliseconds);
}

// The console.

namespace {
// Shared by every control event; it is replaced each time SetControlHandler is called.
std::function<bool(ConsoleEvent)> g_consoleHandler;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    // FALSE when no handler is set or the handler declines. The system then passes the event to
    // the next handler in its chain.
    return g_consoleHandler && g_consoleHandler(static_cast<ConsoleEvent>(event)) ? TRUE : FALSE;
}
}  // namespace

bool Win32Console::IsInteractive() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != FALSE;
}

void Win32Console::WaitForKey() {
    _getwch();
}

bool Win32Console::SetControlHandler(std::function<bool(ConsoleEvent)> handler) {
    // The system calls the handler on a thread of its own, as the port promises.
    g_consoleHandler = std::move(handler);
    return SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != FALSE;
}

int Win32Console::ExitStatusBits() {
    return 32;
}

// Named synchronisation.

namespace {
// Holds the mutex handle without ever waiting on it. The named object lives as long as some handle
// is open, and closing this one drops this process's reference.
class Win32NamedMutex : public NamedMutex {
public:
    explicit Win32NamedMutex(HANDLE handle) : m_handle(handle) {}

private:
    OwnedHandle m_handle;
};

class Win32FileLock : public NamedMutex {
public:
    explicit Win32FileLock(HANDLE file) : m_file(file) {}
    // The destructor body runs before the members are destroyed, so the whole range is unlocked
    // before OwnedHandle closes the file.
    ~Win32FileLock() override {
        OVERLAPPED at{};
        UnlockFileEx(m_file.Get(), 0, MAXDWORD, MAXDWORD, &at);
    }

private:
    OwnedHandle m_file;
};
}  // namespace

std::unique_ptr<NamedMutex> Win32Sync::CreateNamedMutex(const std::string& name,
                                                        bool* alreadyExisted) {
    HANDLE handle = CreateMutexW(nullptr, FALSE, Wide(name).c_str());
    if (!handle)
        return nullptr;
    if (alreadyExisted)
        *alreadyExisted = GetLastError() == ERROR_ALREADY_EXISTS;
    return std::make_unique<Win32NamedMutex>(handle);
}

std::unique_ptr<NamedMutex> Win32Sync::LockFile(const std::string& path) {
    // OPEN_ALWAYS creates the lock file when it is missing. The broad sharing lets other processes
    // open it, and the byte lock is what excludes them.
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    OVERLAPPED at{};
    // Without LOCKFILE_FAIL_IMMEDIATELY this waits until the lock is granted. The MAXDWORD pair
    // covers the full 64-bit byte range from offset 0.
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at)) {
        CloseHandle(file);
        return nullptr;
    }
    return std::make_unique<Win32FileLock>(file);
}

// One std::mutex per name for the life of the process. The map never erases, so each returned
// reference stays valid, and the guard covers only the lookup.
std::mutex& Win32Sync::ProcessLock(const std::string& name) {
    static std::mutex guard;
    static std::map<std::string, std::mutex> locks;
    std::lock_guard<std::mutex> hold(guard);
    return locks[name];
}

// Power.

long Win32Power::RestartNow() {
    // ExitWindowsEx needs the shutdown privilege enabled in the process token. A failure answers
    // the last system error.
    if (!EnablePrivilege(SE_SHUTDOWN_NAME))
        return static_cast<long>(GetLastError());
    if (!ExitWindowsEx(EWX_REBOOT, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED))
        return static_cast<long>(GetLastError());
    return ERROR_SUCCESS;
}

long Win32Power::ScheduleShutdown(const std::string& message, int timeoutSeconds, bool restart,
                                  uint32_t reason) {
    if (!EnablePrivilege(SE_SHUTDOWN_NAME))
        return static_cast<long>(GetLastError());
    std::wstring text = Wide(message);
    // TRUE forces applications closed. The message is shown for timeoutSeconds before the shutdown
    // or restart, and reason is passed to the system unchanged.
    if (!InitiateSystemShutdownExW(nullptr, text.data(), static_cast<DWORD>(timeoutSeconds), TRUE,
                                   restart ? TRUE : FALSE, reason)) {
        return static_cast<long>(GetLastError());
    }
    return ERROR_SUCCESS;
}

bool Win32Power::SetRestorePoint(const std::string& description) {
    // The restore-point library is loaded at run time: server editions do not have it.
    HMODULE library = LoadLibraryW(L"srclient.dll");
    if (!library)
        return false;
    using SetFn = BOOL(WINAPI*)(PRESTOREPOINTINFOW, PSTATEMGRSTATUS);
    auto set = reinterpret_cast<SetFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "SRSetRestorePointW")));
    bool ok = false;
    if (set) {
        RESTOREPOINTINFOW info{};
        info.dwEventType = BEGIN_SYSTEM_CHANGE;
        info.dwRestorePtType = DEVICE_DRIVER_INSTALL;
        // The description is cut to MAX_DESC_W - 1 characters. The zeroed structure keeps the
        // final character as the terminator.
        const std::wstring text = Wide(description).substr(0, MAX_DESC_W - 1);
        wcsncpy(info.szDescription, text.c_str(), MAX_DESC_W - 1);
        STATEMGRSTATUS status{};
        ok = set(&info, &status) != FALSE;
    }
    // The library is freed whether or not the entry point was found.
    FreeLibrary(library);
    return ok;
}

}  // namespace tw::port::win32
