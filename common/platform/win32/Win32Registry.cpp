// The registry port on Windows. Values cross the port as the sim keeps them: string types as
// UTF-8 with their terminating zeros, everything else as the system's bytes.
#include "platform/win32/Win32Registry.h"

#include "platform/TextCodec.h"
#include "platform/win32/WinText.h"

namespace tw::port::win32 {
namespace {

using namespace tw::win;

// The predefined roots are sign-extended 32-bit values in a 64-bit process.
HKEY ToHkey(RegHandle handle) {
    // A predefined root is truncated to 32 bits and then sign-extended. For example, 0x80000002
    // becomes 0xFFFFFFFF80000002 in a 64-bit process. Any other handle is cast as it is.
    if (IsPredefinedRoot(handle))
        return reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(handle)));
    return reinterpret_cast<HKEY>(handle);
}

bool IsText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Text types are converted from UTF-16LE to UTF-8 with their terminating zeros kept. Other types
// pass through unchanged.
std::vector<uint8_t> FromSystem(DWORD type, std::vector<uint8_t> bytes) {
    if (!IsText(type))
        return bytes;
    const std::string text = Utf16LeBytesToUtf8(bytes.data(), bytes.size());
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The inverse of FromSystem, used by SetValue: UTF-8 text becomes UTF-16LE bytes, and other types
// are copied.
std::vector<uint8_t> ToSystem(uint32_t type, const uint8_t* data, size_t size) {
    if (!IsText(type))
        return std::vector<uint8_t>(data, data + size);
    return Utf8ToUtf16LeBytes(std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace

long Win32Registry::OpenKey(RegHandle parent, std::string_view subKey, uint32_t sam,
                            RegHandle* result) {
    HKEY key = nullptr;
    const LSTATUS rc = RegOpenKeyExW(ToHkey(parent), Wide(subKey).c_str(), 0, sam, &key);
    if (rc == ERROR_SUCCESS)
        *result = reinterpret_cast<RegHandle>(key);
    return rc;
}

long Win32Registry::CreateKey(RegHandle parent, std::string_view subKey, uint32_t sam,
                              RegHandle* result, bool* created) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    const LSTATUS rc = RegCreateKeyExW(ToHkey(parent), Wide(subKey).c_str(), 0, nullptr, 0, sam,
                                       nullptr, &key, &disposition);
    if (rc == ERROR_SUCCESS) {
        *result = reinterpret_cast<RegHandle>(key);
        // `created` is optional; when given, it tells a new key from one that already existed.
        if (created)
            *created = disposition == REG_CREATED_NEW_KEY;
    }
    return rc;
}

long Win32Registry::CloseKey(RegHandle key) {
    // Predefined roots are never closed; closing one reports success.
    if (IsPredefinedRoot(key))
        return ERROR_SUCCESS;
    return RegCloseKey(ToHkey(key));
}

long Win32Registry::DuplicateKey(RegHandle key, RegHandle* result) {
    if (IsPredefinedRoot(key))
        return ERROR_INVALID_HANDLE;  // roots are used as they are
    HANDLE copy = nullptr;
    // The copy has the same access and is not inheritable.
    if (!DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(key), GetCurrentProcess(),
                         &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return static_cast<long>(GetLastError());
    }
    *result = reinterpret_cast<RegHandle>(copy);
    return ERROR_SUCCESS;
}

long Win32Registry::DeleteKey(RegHandle parent, std::string_view subKey) {
    return RegDeleteKeyW(ToHkey(parent), Wide(subKey).c_str());
}

long Win32Registry::DeleteTree(RegHandle parent, std::string_view subKey) {
    // The tree's content goes first; the key itself then is an empty key.
    const std::wstring name = Wide(subKey);
    const LSTATUS rc = RegDeleteTreeW(ToHkey(parent), name.c_str());
    if (rc != ERROR_SUCCESS)
        return rc;
    const LSTATUS rest = RegDeleteKeyW(ToHkey(parent), name.c_str());
    // A key that the second delete no longer finds also counts as success.
    return rest == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rest;
}

long Win32Registry::QueryValue(RegHandle key, std::string_view name, uint32_t* type,
                               std::vector<uint8_t>* data) {
    const std::wstring wname = Wide(name);
    // Starts at 256 bytes. On ERROR_MORE_DATA, `size` holds the needed size, and the buffer grows
    // to it before retrying.
    std::vector<uint8_t> bytes(256);
    for (;;) {
        DWORD kind = 0;
        DWORD size = static_cast<DWORD>(bytes.size());
        const LSTATUS rc =
            RegQueryValueExW(ToHkey(key), wname.c_str(), nullptr, &kind, bytes.data(), &size);
        if (rc == ERROR_MORE_DATA) {
            bytes.resize(size);
            continue;  // the value grew between the calls, or the first buffer was short
        }
        if (rc != ERROR_SUCCESS)
            return rc;
        // Trims the buffer to the bytes actually returned.
        bytes.resize(size);
        if (type)
            *type = kind;
        if (data)
            *data = FromSystem(kind, std::move(bytes));
        return ERROR_SUCCESS;
    }
}

long Win32Registry::SetValue(RegHandle key, std::string_view name, uint32_t type,
                             const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes = ToSystem(type, data, size);
    return RegSetValueExW(ToHkey(key), Wide(name).c_str(), 0, type, bytes.data(),
                          static_cast<DWORD>(bytes.size()));
}

long Win32Registry::DeleteValue(RegHandle key, std::string_view name) {
    return RegDeleteValueW(ToHkey(key), Wide(name).c_str());
}

long Win32Registry::EnumValue(RegHandle key, uint32_t index, std::string* name, uint32_t* type,
                              std::vector<uint8_t>* data) {
    // The key's largest name, in characters without its terminator, and its largest value size set
    // the first buffers. Hence the +1, plus two spare data bytes.
    DWORD maxName = 0, maxData = 0;
    LSTATUS rc = RegQueryInfoKeyW(ToHkey(key), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, &maxName, &maxData, nullptr, nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::wstring wname(maxName + 1, L'\0');
    std::vector<uint8_t> bytes(maxData + 2);
    for (;;) {
        DWORD nameChars = static_cast<DWORD>(wname.size());
        DWORD size = static_cast<DWORD>(bytes.size());
        DWORD kind = 0;
        rc = RegEnumValueW(ToHkey(key), index, wname.data(), &nameChars, nullptr, &kind,
                           bytes.data(), &size);
        if (rc == ERROR_MORE_DATA) {
            // A value added or grown since the size query can still be too long. The name buffer
            // then doubles plus 256, and the data buffer grows to at least the size asked for.
            wname.resize(wname.size() * 2 + 256);
            bytes.resize(std::max<size_t>(size, bytes.size() * 2));
            continue;
        }
        if (rc != ERROR_SUCCESS)
            return rc;
        bytes.resize(size);
        if (name)
            *name = Narrow(std::wstring_view(wname.data(), nameChars));
        if (type)
            *type = kind;
        if (data)
            *data = FromSystem(kind, std::move(bytes));
        return ERROR_SUCCESS;
    }
}

long Win32Registry::EnumKey(RegHandle key, uint32_t index, std::string* name) {
    wchar_t buffer[256];  // a key name has at most 255 characters
    // The count includes the terminator. Past the last subkey the call returns
    // ERROR_NO_MORE_ITEMS, which ends an enumeration.
    DWORD chars = 256;
    const LSTATUS rc =
        RegEnumKeyExW(ToHkey(key), index, buffer, &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_SUCCESS && name)
        *name = Narrow(std::wstring_view(buffer, chars));
    return rc;
}

}  // namespace tw::port::win32
