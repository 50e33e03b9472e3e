/*
 * Answers small questions about the running program and the machine through the platform layer:
 * the module's folder, the Windows drive, elevation, the UI language's name or two-letter code,
 * and the version texts. It also normalizes and compares US date texts and formats byte counts
 * with units.
 */
#include "public/Support.h"

#include <cstdio>

#include "StringUtil.h"
#include "Trace.h"
#include "Version.h"
#include "engine/DateText.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"

namespace {

using tw::port::Platform;

struct LanguageRow {
    unsigned number;
    const char* name;
};

// Searched by primary language number; any number not in the table, such as 9, reads as English.
constexpr LanguageRow kLanguageNames[] = {
    {1, "Arabic"},      {2, "Bulgarian"},   {3, "Catalan"},    {4, "Chinese"},
    {5, "Czech"},       {6, "Danish"},      {7, "German"},     {8, "Greek"},
    {10, "Spanish"},    {11, "Finnish"},    {12, "French"},    {13, "Hebrew"},
    {14, "Hungarian"},  {15, "Icelandic"},  {16, "Italian"},   {17, "Japanese"},
    {18, "Korean"},     {19, "Dutch"},      {20, "Norwegian"}, {21, "Polish"},
    {22, "Portuguese"}, {24, "Romanian"},   {25, "Russian"},   {26, "Croatian"},
    {27, "Slovak"},     {28, "Albanian"},   {29, "Swedish"},   {30, "Thai"},
    {31, "Turkish"},    {33, "Indonesian"}, {34, "Ukrainian"}, {35, "Belarusian"},
    {36, "Slovenian"},  {37, "Estonian"},   {38, "Latvian"},   {39, "Lithuanian"},
    {41, "Farsi"},      {42, "Vietnamese"}, {45, "Basque"},    {54, "Afrikaans"},
    {56, "Faeroese"},
};

// Only these four languages have a code; every other one falls back to "en".
constexpr LanguageRow kLanguageCodes[] = {{7, "de"}, {10, "es"}, {12, "fr"}, {16, "it"}};

// Keeps the low byte of a UI language value, so 0x0C07 becomes 7.
constexpr unsigned kPrimaryLanguageMask = 0xFF;
// Half a second in days: two date values closer than this are the same moment.
constexpr double kSameMomentDays = 5.787037037037037e-6;

int CurrentYear() {
    return Platform::Get().systemInfo().Now().year;
}

// The day number of a text as the date conversion reads it; false when it does not parse.
bool DateValue(const std::string& text, long* days) {
    tw::CalendarDate date;
    if (!tw::ParseUsDate(text, CurrentYear(), &date))
        return false;
    *days = tw::DayNumber(date);
    return true;
}

}  // namespace

std::string CSupport::GetCurrentPath() {
    std::string path = Platform::Get().shell().ModulePath(
        reinterpret_cast<const void*>(&CSupport::GetCurrentPath));
    auto pos = path.find_last_of('/');
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

// Keeps the first three characters, so C:\Windows gives C:\.
std::string CSupport::GetWindowsDrive() {
    return Platform::Get().shell().WindowsDrive().substr(0, 3);
}

bool CSupport::AdminCheck() {
    TRACE_FUNCTION("CSupport::AdminCheck");
    // Only an account that may administer the machine can lock its service database.
    return Platform::Get().systemInfo().IsElevated();
}

std::string CSupport::LanguageName(unsigned primaryLanguage) {
    for (const LanguageRow& row : kLanguageNames) {
        if (row.number == primaryLanguage)
            return row.name;
    }
    return "English";
}

std::string CSupport::GetLanguageEx(bool bSystemDefault) {
    tw::port::OsVersionInfo os = Platform::Get().systemInfo().OsVersion();
    unsigned language = bSystemDefault ? os.systemDefaultUILanguage : os.userDefaultUILanguage;
    return LanguageName(language & kPrimaryLanguageMask);
}

std::string CSupport::GetSupportedLanguageCodeISO_639_1() {
    unsigned language =
        Platform::Get().systemInfo().OsVersion().userDefaultUILanguage & kPrimaryLanguageMask;
    for (const LanguageRow& row : kLanguageCodes) {
        if (row.number == language)
            return row.name;
    }
    return "en";
}

std::string CSupport::GetDomainSuffix() {
    std::string code = GetSupportedLanguageCodeISO_639_1();
    // English maps to com, so the suffix is one of com, de, es, fr and it.
    return code == "en" ? "com" : code;
}

// Normalizes a US date text to its short form; empty or unparseable input gives an empty text.
std::string CSupport::ConvertDate(const std::string& sDate) {
    if (sDate.empty())
        return {};
    tw::CalendarDate date;
    if (!tw::ParseUsDate(sDate, CurrentYear(), &date))
        return {};
    return tw::FormatUsShortDate(date);
}

// Returns -1 when the first date is earlier, 0 when the dates are equal and 1 when it is later. An
// unparseable or zero first date gives -1 before the second is read, and then an unparseable or
// zero second date gives 1. Day numbers are whole days, so the half-second tolerance yields 0 only
// for equal days: 5 and 5 give 0, 6 and 5 give 1.
int CSupport::CompareDate(const std::string& sFirst, const std::string& sSecond) {
    long a = 0, b = 0;
    if (!DateValue(ConvertDate(sFirst), &a) || a == 0)
        return -1;
    if (!DateValue(ConvertDate(sSecond), &b) || b == 0)
        return 1;
    if (b > a)
        return -1;
    if (static_cast<double>(a - b) < kSameMomentDays)
        return 0;
    return 1;
}

std::string CSupport::GetFileVersionString() {
    // The minor number is padded to two digits, so 3 and 5 give 3.05; the product string below
    // also pads the patch to four, giving 3.05.0012 for patch 12.
    return tw::Format("%d.%.2d", TW_VERSION_MAJOR, TW_VERSION_MINOR);
}

std::string CSupport::GetProductVersionString() {
    return tw::Format("%d.%.2d.%.4d", TW_VERSION_MAJOR, TW_VERSION_MINOR, TW_VERSION_PATCH);
}

// Divides by 1024 until the value is below 1024 or the unit is GB: 1536 gives 1.50 KB, and a
// 32-bit size always stays below 4 GB.
std::string CSupport::FormatFileSize(uint32_t nSize) {
    static constexpr const char* kUnits[] = {"Byte", "KB", "MB", "GB"};
    float value = static_cast<float>(nSize);
    for (size_t i = 0; i < 4; ++i) {
        if (value < 1024.0f || i == 3)
            return tw::Format("%.2f %s", static_cast<double>(value), kUnits[i]);
        value /= 1024.0f;
    }
    return {};
}

void CSupport::Utf8ToAnsi(std::string& sText) {
    // This platform's narrow code page is UTF-8 itself: only broken sequences need mending.
    sText = tw::port::Utf16ToUtf8(tw::port::Utf8ToUtf16(sText));
}
