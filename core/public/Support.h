#pragma once
// General functions the engine and both front ends share: languages, dates, version texts,
// file-size texts, the administrator test and a few paths.
#include <cstdint>
#include <string>

#include "CoreApi.h"

class CCSmBios;

class TW_CORE_API CSupport {
public:
    virtual ~CSupport() = default;

    static std::string GetCurrentPath();
    static std::string GetWindowsDrive();
    static bool AdminCheck();
    static std::string GetLanguageEx(bool bSystemDefault);
    static std::string GetSupportedLanguageCodeISO_639_1();
    static std::string GetDomainSuffix();
    static std::string FormatFileSize(uint32_t nSize);
    static void Utf8ToAnsi(std::string& sText);
    // Schedules a shutdown after `nTimeout` seconds with `sMessage` shown; restart when bReboot.
    static bool InitiateReboot(const std::string& sMessage, int nTimeout, bool bReboot);
    // Restarts the machine at once.
    static bool Reboot();
    // The machine's raw SMBIOS table from its management data.
    static bool GetSmbiosDataFromWmi(CCSmBios& smbios);
    // Whether the maker's feature structure says secure update is on; false when the machine
    // has no such structure.
    static bool Check_VYOEM_FeatureInfo(bool* pfSecureUpdateEnabled);
    static bool SetProcessPrivilege(const std::string& PrivName, uint32_t NewState);

    // The English name of a language by its primary language number (the low 8 bits).
    static std::string LanguageName(unsigned primaryLanguage);

    std::string ConvertDate(const std::string& sDate);
    int CompareDate(const std::string& sFirst, const std::string& sSecond);
    std::string GetFileVersionString();
    std::string GetProductVersionString();
};
