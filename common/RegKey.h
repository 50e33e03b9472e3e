#pragma once
// A registry key that opens itself only when an operation needs it and checks the access
// rights before every operation, so a missing right fails before any registry call.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

class CCRegKey {
public:
    using HKEY = tw::win::RegHandle;
    using REGSAM = uint32_t;

    CCRegKey(HKEY hKeyParent, const char* lpszKeyName, REGSAM samDesired);
    // A full path that starts with a root name ("HKEY_LOCAL_MACHINE\SOFTWARE\...").
    CCRegKey(const char* lpszFullPath, REGSAM samDesired);
    CCRegKey(const CCRegKey& other);
    CCRegKey& operator=(const CCRegKey& other);
    ~CCRegKey();

    bool Open(REGSAM samDesired);
    bool Create();
    void Close();

    // The narrow registry functions' contract: with `lpData` null or too small, `*lpcbData`
    // receives the size needed (too small fails with kErrorMoreData).
    bool QueryValue(const char* lpszValueName, uint32_t* lpType, uint8_t* lpData,
                    uint32_t* lpcbData);
    bool QueryDWORDValue(const char* lpszValueName, uint32_t* pdwValue);
    bool QueryStringValue(const char* lpszValueName, char* pszValue, uint32_t* pnChars);
    bool SetValue(const char* lpszValueName, uint32_t dwType, const uint8_t* lpData,
                  uint32_t cbData);
    bool DeleteValue(const char* lpszValueName);
    // Fills the enumeration record with the value at `dwIndex`.
    bool EnumValue(uint32_t dwIndex);
    // Makes (and creates) the owned sub-key object; null when creation failed.
    CCRegKey* CreateSubKey(const char* lpszSubKeyName);

    // Conveniences over the calls above.
    bool QueryString(const char* lpszValueName, std::string* value, uint32_t maxChars = 1024);
    bool SetDWORDValue(const char* lpszValueName, uint32_t dwValue);
    bool SetStringValue(const char* lpszValueName, const std::string& value,
                        uint32_t dwType = tw::win::kRegSz);

    long GetLastError() const { return m_lLastError; }
    bool IsOpen() const { return m_hKey != 0; }
    const std::string& GetEnumName() const { return m_enumName; }
    uint32_t GetEnumType() const { return m_enumType; }
    const std::vector<uint8_t>& GetEnumData() const { return m_enumData; }
    CCRegKey* GetSubKey() const { return m_pSubKey.get(); }

private:
    bool PrepareOpen(REGSAM samRequired);
    void FinishOperation();
    void SetParent(HKEY hKeyParent);
    void NameCopy(const char* lpszKeyName);
    bool Fail(long error);

    HKEY m_hKey = 0;
    HKEY m_hKeyParent = 0;
    std::unique_ptr<std::string> m_lpszKeyName;  // null when no name was given
    REGSAM m_samCurrent = 0;
    bool m_bTemporarilyOpened = false;
    std::string m_enumName;
    uint32_t m_enumType = 0;
    std::vector<uint8_t> m_enumData;
    std::unique_ptr<CCRegKey> m_pSubKey;
    long m_lLastError = 0;
};
