/*
 * Wraps one registry key reached through the platform registry: a parent handle plus a key name.
 * Operations open the key through PrepareOpen when it is closed, check the requested rights
 * against m_samCurrent, and close it again in FinishOperation if they opened it. Open and Create
 * keep the handle open until Close. Each failure is stored for GetLastError. The parent handle is
 * a duplicate the object owns, except predefined roots, which are used as they are.
 */
#include "RegKey.h"

#include <cstring>

#include "StringUtil.h"
#include "Trace.h"
#include "platform/Platform.h"

namespace {

using namespace tw::win;
using tw::trace::kError;
using tw::trace::kInfoCC;
using tw::trace::kVerboseCC;

// Each operation's rights. PrepareOpen requires every bit: deleting a value needs both set-value
// and create-sub-key.
constexpr uint32_t kRightsQuery = kKeyQueryValue;
constexpr uint32_t kRightsWrite = kKeySetValue;
constexpr uint32_t kRightsDelete = kKeySetValue | kKeyCreateSubKey;
constexpr uint32_t kRightsEnumerate = kKeyEnumerateSubKeys;
constexpr uint32_t kRightsCreate = kKeyRead | kKeyCreateSubKey | kKeySetValue;

// Matched without case at the start of a full path, and only when followed by the end, '\' or '/'.
constexpr struct {
    const char* name;
    RegHandle root;
} kRoots[] = {
    {"HKEY_CLASSES_ROOT", kHkeyClassesRoot},         {"HKEY_CURRENT_CONFIG", kHkeyCurrentConfig},
    {"HKEY_CURRENT_USER", kHkeyCurrentUser},         {"HKEY_LOCAL_MACHINE", kHkeyLocalMachine},
    {"HKEY_PERFORMANCE_DATA", kHkeyPerformanceData}, {"HKEY_USERS", kHkeyUsers},
};

tw::port::Registry& Reg() {
    return tw::port::Platform::Get().registry();
}

}  // namespace

CCRegKey::CCRegKey(HKEY hKeyParent, const char* lpszKeyName, REGSAM samDesired)
    : m_samCurrent(samDesired) {
    TRACE_FUNCTION_CC("CCRegKey::CCRegKey");
    TRACE_INTERNAL(kInfoCC, "", "parent=0x%8.8lx, name='%s'",
                   static_cast<unsigned long>(hKeyParent), lpszKeyName ? lpszKeyName : "(null)");
    SetParent(hKeyParent);
    NameCopy(lpszKeyName);
}

CCRegKey::CCRegKey(const char* lpszFullPath, REGSAM samDesired) : m_samCurrent(samDesired) {
    TRACE_FUNCTION_CC("CCRegKey::CCRegKey");
    TRACE_INTERNAL(kInfoCC, "", "name='%s'", lpszFullPath ? lpszFullPath : "(null)");
    if (!lpszFullPath)
        return;
    for (const auto& root : kRoots) {
        size_t n = std::strlen(root.name);
        if (tw::StartsWithNoCase(lpszFullPath, root.name) &&
            (lpszFullPath[n] == '\0' || lpszFullPath[n] == '\\' || lpszFullPath[n] == '/')) {
            m_hKeyParent = root.root;
            NameCopy(lpszFullPath[n] ? lpszFullPath + n + 1 : "");
            return;
        }
    }
    // An unknown root leaves the key without parent; every operation then fails.
}

// Members start from their zero defaults, so the assignment finds no handles to release.
CCRegKey::CCRegKey(const CCRegKey& other) {
    *this = other;
}

CCRegKey& CCRegKey::operator=(const CCRegKey& other) {
    if (this == &other)
        return *this;
    // Releases this object's handles before taking duplicates of the other's. A failed duplicate
    // leaves the key closed, so it is reopened on demand.
    Close();
    if (m_hKeyParent && !IsPredefinedRoot(m_hKeyParent))
        Reg().CloseKey(m_hKeyParent);
    m_hKeyParent = 0;
    SetParent(other.m_hKeyParent);
    if (other.m_hKey && Reg().DuplicateKey(other.m_hKey, &m_hKey) != kErrorSuccess)
        m_hKey = 0;
    m_lpszKeyName =
        other.m_lpszKeyName ? std::make_unique<std::string>(*other.m_lpszKeyName) : nullptr;
    m_samCurrent = other.m_samCurrent;
    return *this;
}

CCRegKey::~CCRegKey() {
    Close();
    if (m_hKeyParent && !IsPredefinedRoot(m_hKeyParent))
        Reg().CloseKey(m_hKeyParent);
}

void CCRegKey::SetParent(HKEY hKeyParent) {
    TRACE_FUNCTION_CC("CCRegKey::SetParent");
    // Any earlier parent handle must be released by the caller beforehand; this only overwrites
    // it.
    m_hKeyParent = 0;
    if (!hKeyParent)
        return;
    HKEY duplicate = 0;
    long rc = Reg().DuplicateKey(hKeyParent, &duplicate);
    if (rc == kErrorSuccess) {
        m_hKeyParent = duplicate;
    } else if (rc == kErrorInvalidHandle && IsPredefinedRoot(hKeyParent)) {
        m_hKeyParent = hKeyParent;  // roots are used as they are
    } else {
        m_lLastError = rc;
        TRACE_INTERNAL(kError, "Duplicating the parent key failed", "err=%ld", rc);
    }
}

void CCRegKey::NameCopy(const char* lpszKeyName) {
    TRACE_FUNCTION_CC("CCRegKey::NameCopy");
    if (!lpszKeyName) {
        TRACE_INTERNAL(kError, "lpszKeyName is null", "%s", "");
        return;
    }
    m_lpszKeyName = std::make_unique<std::string>(lpszKeyName);
}

// Stores the error and returns false, so callers can write `return Fail(code)`.
bool CCRegKey::Fail(long error) {
    m_lLastError = error;
    return false;
}

bool CCRegKey::Open(REGSAM samDesired) {
    TRACE_FUNCTION_CC("CCRegKey::Open");
    if (!m_hKeyParent || !m_lpszKeyName)
        return Fail(kErrorInvalidHandle);
    HKEY opened = 0;
    m_lLastError = Reg().OpenKey(m_hKeyParent, *m_lpszKeyName, samDesired, &opened);
    if (m_lLastError != kErrorSuccess) {
        TRACE_INTERNAL(kVerboseCC, "RegOpenKeyEx failed", "err=%ld, name='%s'", m_lLastError,
                       m_lpszKeyName->c_str());
        return false;
    }
    // The previous handle is replaced only after a successful open; a failed open leaves it
    // untouched.
    if (m_hKey)
        Reg().CloseKey(m_hKey);
    m_hKey = opened;
    m_samCurrent = samDesired;
    return true;
}

bool CCRegKey::Create() {
    TRACE_FUNCTION_CC("CCRegKey::Create");
    if (!m_hKeyParent || !m_lpszKeyName) {
        TRACE_INTERNAL(kError, "m_hKeyParent or m_lpszKeyName is null!", "%s", "");
        return Fail(kErrorInvalidHandle);
    }
    HKEY created = 0;
    bool isNew = false;
    m_lLastError = Reg().CreateKey(m_hKeyParent, *m_lpszKeyName, kRightsCreate, &created, &isNew);
    if (m_lLastError != kErrorSuccess)
        return false;
    if (m_hKey)
        Reg().CloseKey(m_hKey);
    m_hKey = created;
    m_samCurrent = kRightsCreate;
    // A created key is not temporary, so it stays open across operations until Close.
    m_bTemporarilyOpened = false;
    return true;
}

void CCRegKey::Close() {
    if (m_hKey)
        Reg().CloseKey(m_hKey);
    m_hKey = 0;
    m_bTemporarilyOpened = false;
}

bool CCRegKey::PrepareOpen(REGSAM samRequired) {
    TRACE_FUNCTION_CC("CCRegKey::PrepareOpen");
    if (m_hKey) {
        // Example: a handle opened with query rights alone fails a write with kErrorAccessDenied
        // and makes no registry call.
        if ((samRequired & m_samCurrent) == samRequired)
            return true;
        TRACE_INTERNAL(kError, "Missing required access right",
                       "samRequired=0x%X, m_samCurrent=0x%X", samRequired, m_samCurrent);
        return Fail(kErrorAccessDenied);
    }
    if ((samRequired & m_samCurrent) != samRequired) {
        TRACE_INTERNAL(kError, "Missing required access rights #2",
                       "samRequired=0x%X, m_samCurrent=0x%X", samRequired, m_samCurrent);
        return Fail(kErrorAccessDenied);
    }
    // Opens with all held rights, not only the ones required now.
    if (!Open(m_samCurrent))
        return false;
    m_bTemporarilyOpened = m_lpszKeyName != nullptr;
    return true;
}

void CCRegKey::FinishOperation() {
    // Only the key itself: closing the parent too would leave the object unable to open again.
    if (m_bTemporarilyOpened)
        Close();
}

bool CCRegKey::QueryValue(const char* lpszValueName, uint32_t* lpType, uint8_t* lpData,
                          uint32_t* lpcbData) {
    TRACE_FUNCTION_CC("CCRegKey::QueryValue");
    if (!PrepareOpen(kRightsQuery))
        return false;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    m_lLastError = Reg().QueryValue(m_hKey, lpszValueName ? lpszValueName : "", &type, &data);
    FinishOperation();
    if (m_lLastError != kErrorSuccess)
        return false;
    if (lpType)
        *lpType = type;
    if (lpcbData) {
        // A null lpData makes this a size query. Example: a 10-byte value with *lpcbData 8 copies
        // nothing, sets *lpcbData to 10 and fails with kErrorMoreData. With lpcbData null no data
        // is copied.
        bool fits = !lpData || data.size() <= *lpcbData;
        if (lpData && fits && !data.empty())
            std::memcpy(lpData, data.data(), data.size());
        *lpcbData = static_cast<uint32_t>(data.size());
        if (!fits)
            return Fail(kErrorMoreData);
    }
    return true;
}

bool CCRegKey::QueryDWORDValue(const char* lpszValueName, uint32_t* pdwValue) {
    TRACE_FUNCTION_CC("CCRegKey::QueryDWORDValue");
    // The type first, so that any other type (whatever its size) reports invalid data.
    uint32_t type = 0;
    uint32_t size = 0;
    // The first call only learns type and size, so data of any other size never reaches the 4-byte
    // buffer.
    if (!QueryValue(lpszValueName, &type, nullptr, &size))
        return false;
    if (type != kRegDword || size != 4)
        return Fail(kErrorInvalidData);
    uint8_t data[4];
    if (!QueryValue(lpszValueName, &type, data, &size))
        return false;
    if (type != kRegDword || size != 4)
        return Fail(kErrorInvalidData);
    std::memcpy(pdwValue, data, 4);
    return true;
}

bool CCRegKey::QueryStringValue(const char* lpszValueName, char* pszValue, uint32_t* pnChars) {
    TRACE_FUNCTION_CC("CCRegKey::QueryStringValue");
    uint32_t type = 0;
    // *pnChars is bytes in and out; for narrow strings that equals chars counting the NUL. On
    // failure it receives the needed size.
    uint32_t size = *pnChars;
    if (!QueryValue(lpszValueName, &type, reinterpret_cast<uint8_t*>(pszValue), &size)) {
        *pnChars = size;
        return false;
    }
    // The value must end with its NUL inside the returned size.
    if ((type != kRegSz && type != kRegExpandSz) || size == 0 || pszValue[size - 1] != '\0') {
        return Fail(kErrorInvalidData);
    }
    *pnChars = size;
    return true;
}

bool CCRegKey::QueryString(const char* lpszValueName, std::string* value, uint32_t maxChars) {
    // One extra byte for the NUL: strings of up to maxChars characters fit, and longer ones fail
    // with kErrorMoreData.
    std::vector<char> buffer(maxChars + 1, '\0');
    uint32_t size = static_cast<uint32_t>(buffer.size());
    if (!QueryStringValue(lpszValueName, buffer.data(), &size))
        return false;
    value->assign(buffer.data());
    return true;
}

bool CCRegKey::SetValue(const char* lpszValueName, uint32_t dwType, const uint8_t* lpData,
                        uint32_t cbData) {
    TRACE_FUNCTION_CC("CCRegKey::SetValue");
    if (!PrepareOpen(kRightsWrite))
        return false;
    m_lLastError =
        Reg().SetValue(m_hKey, lpszValueName ? lpszValueName : "", dwType, lpData, cbData);
    FinishOperation();
    return m_lLastError == kErrorSuccess;
}

bool CCRegKey::SetDWORDValue(const char* lpszValueName, uint32_t dwValue) {
    uint8_t data[4];
    std::memcpy(data, &dwValue, 4);
    return SetValue(lpszValueName, kRegDword, data, 4);
}

bool CCRegKey::SetStringValue(const char* lpszValueName, const std::string& value,
                              uint32_t dwType) {
    // The size includes the terminating NUL.
    return SetValue(lpszValueName, dwType, reinterpret_cast<const uint8_t*>(value.c_str()),
                    static_cast<uint32_t>(value.size() + 1));
}

bool CCRegKey::DeleteValue(const char* lpszValueName) {
    TRACE_FUNCTION_CC("CCRegKey::DeleteValue");
    if (!PrepareOpen(kRightsDelete))
        return false;
    m_lLastError = Reg().DeleteValue(m_hKey, lpszValueName ? lpszValueName : "");
    FinishOperation();
    return m_lLastError == kErrorSuccess;
}

bool CCRegKey::EnumValue(uint32_t dwIndex) {
    TRACE_FUNCTION_CC("CCRegKey::EnumValue");
    if (!PrepareOpen(kRightsEnumerate))
        return false;
    m_lLastError = Reg().EnumValue(m_hKey, dwIndex, &m_enumName, &m_enumType, &m_enumData);
    FinishOperation();
    // kErrorMoreData counts as success because the name and data land in growable members.
    if (m_lLastError == kErrorMoreData)
        m_lLastError = kErrorSuccess;
    return m_lLastError == kErrorSuccess;
}

CCRegKey* CCRegKey::CreateSubKey(const char* lpszSubKeyName) {
    TRACE_FUNCTION_CC("CCRegKey::CreateSubKey");
    if (!lpszSubKeyName)
        return nullptr;
    // An open key becomes the new key's parent. Otherwise the name is joined onto this key's name
    // under the same parent. The previous sub-key object is destroyed.
    if (m_hKey) {
        m_pSubKey = std::make_unique<CCRegKey>(m_hKey, lpszSubKeyName, kRightsCreate);
    } else {
        std::string path = (m_lpszKeyName ? *m_lpszKeyName + "\\" : std::string()) + lpszSubKeyName;
        m_pSubKey = std::make_unique<CCRegKey>(m_hKeyParent, path.c_str(), kRightsCreate);
    }
    if (!m_pSubKey->Create()) {
        // The failed sub-key object stays in m_pSubKey, so GetSubKey still returns it.
        m_lLastError = m_pSubKey->GetLastError();
        return nullptr;
    }
    return m_pSubKey.get();
}
