// The shell port on Windows.
#include "platform/win32/Win32Shell.h"

#include <windows.h>
// windows.h first: the shell headers need its types.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "platform/win32/WinText.h"  // last: it takes back the macros that hide the port's names

namespace tw::port::win32 {
namespace {

// A path answer of a call that takes a buffer and its size and answers the length it needs.
template <typename Call>
std::string PathFrom(Call call) {
    // The buffer starts at MAX_PATH wide characters and grows until the answer fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        // A zero length means the call failed, and the answer is an empty path.
        if (n == 0)
            return {};
        if (n < buffer.size())
            return Narrow(std::wstring_view(buffer.data(), n));
        // The buffer grows to double its size or to the length asked for plus one, whichever is
        // larger. With a 260-character buffer and n = 300, it becomes 520.
        buffer.resize(buffer.size() * 2 > n ? buffer.size() * 2 : n + 1);
    }
}

std::string ModuleFile(HMODULE module) {
    return PathFrom([module](wchar_t* out, DWORD size) {
        const DWORD n = GetModuleFileNameW(module, out, size);
        return n == size ? size : n;  // a cut name fills the buffer: ask again, larger
    });
}

// Turns every backslash into '/', so "C:\\Windows" becomes "C:/Windows".
std::string Generic(std::string path) {
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

}  // namespace

// The port's paths already use '/', so the native form is the generic one here.
std::string Win32Shell::ToNativePath(const std::string& path) {
    return Generic(path);
}

// Shows the path with backslashes, the reverse of Generic.
std::string Win32Shell::DisplayPath(const std::string& path) {
    std::string shown = path;
    for (char& c : shown) {
        if (c == '/')
            c = '\\';
    }
    return shown;
}

bool Win32Shell::ExpandEnvironmentStrings(const std::string& text, std::string* result) {
    const std::wstring source = Wide(text);
    // The first try allows the source length plus 256 characters for the expansion.
    std::wstring buffer(source.size() + 256, L'\0');
    for (;;) {
        const DWORD n = ExpandEnvironmentStringsW(source.c_str(), buffer.data(),
                                                  static_cast<DWORD>(buffer.size()));
        // On failure the text comes back unexpanded, and the answer is false.
        if (n == 0) {
            *result = text;
            return false;
        }
        if (n <= buffer.size()) {
            *result = Narrow(std::wstring_view(buffer.data(), n - 1));  // n counts the zero
            return true;
        }
        // When the buffer is too small, n is the size needed, terminator included, so a single
        // retry at that size fits.
        buffer.resize(n);
    }
}

std::string Win32Shell::CommonAppDataFolder() {
    wchar_t* path = nullptr;
    std::string folder;
    // The known-folder path is freed whether or not the lookup succeeded; CoTaskMemFree accepts
    // null.
    if (SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &path) == S_OK)
        folder = Generic(Narrow(path));
    CoTaskMemFree(path);
    return folder;
}

std::string Win32Shell::WindowsFolder() {
    return Generic(
        PathFrom([](wchar_t* out, DWORD size) { return GetWindowsDirectoryW(out, size); }));
}

std::string Win32Shell::WindowsDrive() {
    const std::string folder = WindowsFolder();
    // A drive-letter folder such as "C:/Windows" gives "C:\\". A folder with no ':' in its second
    // character, or an empty one, falls back to "C:\\".
    return folder.size() >= 2 && folder[1] == ':' ? folder.substr(0, 2) + "\\" : "C:\\";
}

int Win32Shell::MessageBox(const std::string& text, const std::string& caption,
                           MessageBoxButtons buttons) {
    return MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(),
                       static_cast<UINT>(buttons) | MB_SETFOREGROUND);
}

std::string Win32Shell::ExecutablePath() {
    return Generic(ModuleFile(nullptr));
}

std::string Win32Shell::ModulePath(const void* address) {
    HMODULE module = nullptr;
    // The address names the module that contains it. The reference count is left unchanged, so no
    // FreeLibrary is owed.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module)) {
        return {};
    }
    return Generic(ModuleFile(module));
}

bool Win32Shell::OpenAddress(const std::string& address) {
    const auto rc = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", Wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return rc > 32;  // the documented success threshold
}

void* Win32Shell::FindHostExport(const char* name) {
    // Looks the name up among the exports of the running executable, not of this module.
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), name));
}

std::string Win32Shell::CurrentDirectory() {
    return Generic(
        PathFrom([](wchar_t* out, DWORD size) { return GetCurrentDirectoryW(size, out); }));
}

std::string Win32Shell::TrustedRootsFile() {
    // The certificates an administrator adds lie beside the programs.
    std::string program = ExecutablePath();
    // ExecutablePath already uses '/', so the last '/' separates the folder from the file name.
    const size_t slash = program.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    const std::string file = program.substr(0, slash + 1) + "trusted-roots.pem";
    // The path is returned only when the file exists; otherwise the answer is empty.
    return GetFileAttributesW(Wide(file).c_str()) == INVALID_FILE_ATTRIBUTES ? std::string() : file;
}

std::string Win32Shell::TrustBundleFile() {
    // The system's store is WinHTTP's own; only the added certificates travel as a file.
    return TrustedRootsFile();
}

bool Win32Shell::SetCurrentDirectory(const std::string& path) {
    return SetCurrentDirectoryW(Wide(path).c_str()) != FALSE;
}

bool Win32Shell::CreateShortcut(const std::string& linkPath, const std::string& target,
                                const std::string& description) {
    // COM is released only when this call initialised it, S_FALSE included. A thread already in
    // another apartment mode keeps its state.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    bool ok = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        // The results of SetPath and SetDescription are not checked; only the Save result decides
        // ok.
        link->SetPath(Wide(target).c_str());
        link->SetDescription(Wide(description).c_str());
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            ok = SUCCEEDED(file->Save(Wide(linkPath).c_str(), TRUE));
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    return ok;
}

}  // namespace tw::port::win32
