#pragma once
// Turns a narrow text into its wide form once and keeps the wide form.
#include <memory>
#include <string>

class CCStringConversion {
public:
    explicit CCStringConversion(const char* szSrc);
    ~CCStringConversion();
    CCStringConversion(const CCStringConversion&) = delete;
    CCStringConversion& operator=(const CCStringConversion&) = delete;

    // Null for a null source.
    const wchar_t* Convert2W();

private:
    std::unique_ptr<std::string> m_narrow;
    std::unique_ptr<std::wstring> m_wide;
};
