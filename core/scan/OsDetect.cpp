/*
 * Works out how the catalog names the running Windows system, from version facts the platform
 * reports. The constructor copies those facts, works out the 64-bit flag and the edition code, and
 * then, on the NT platform only, calls SetNames and CheckForOSMapping in that order, because the
 * mapping is keyed by the short name SetNames chose. The static getters all read one instance that
 * is built on first use. MatchesEdition tests the edition words of kEditions against the short
 * name and the product type.
 */
#include "public/OsDetect.h"

#include <algorithm>
#include <initializer_list>

#include "RegKey.h"
#include "StringUtil.h"
#include "Trace.h"
#include "platform/Platform.h"

namespace {

constexpr int kPlatformNt = 2;
constexpr int kWorkstation = 1;
// Each string value under this key is named after a short name, and its data replaces that short
// name.
constexpr const char* kMapperKey = "HKEY_LOCAL_MACHINE\\Software\\Veyra\\Tarnwell\\OSMapper";
constexpr size_t kServicePackDigitAt = 13;  // after "Service Pack "

// A row is picked by version, workstation flag and bitness. A -1 field matches any value, and the
// first fitting row in table order wins. For example, 6.1 on a 64-bit workstation gives "Windows 7
// x64" / "Win7x64".
struct NameRow {
    int major, minor;
    int workstation;  // 1 workstation, 0 not, -1 either
    int is64;         // 1 64-bit, 0 not, -1 either
    const char* name;
    const char* shortName;
};

// Windows XP 5.1 is handled before the table: it depends on the media-center and tablet metrics.
constexpr NameRow kNames[] = {
    {4, -1, -1, -1, "Windows NT", "WinNT"},
    {5, 0, -1, -1, "Windows 2000", "Win2000"},
    {5, 2, -1, 0, "Windows 2003", "Win2003"},
    {5, 2, 1, 1, "Windows XP64", "WinXP64"},
    {5, 2, 0, 1, "Windows Server 2003 x64", "Win2003x64"},
    {6, 0, 1, 0, "Windows Vista", "WinV"},
    {6, 0, 1, 1, "Windows Vista x64", "WinV64"},
    {6, 0, 0, 0, "Windows Server 2008", "Win2008"},
    {6, 0, 0, 1, "Windows Server 2008 x64", "Win2008x64"},
    {6, 1, 1, 0, "Windows 7", "Win7"},
    {6, 1, 1, 1, "Windows 7 x64", "Win7x64"},
    {6, 1, 0, 0, "Windows Server 2008 R2", "Win2008"},
    {6, 1, 0, 1, "Windows Server 2008 R2 x64", "Win2008x64"},
    {6, 2, 1, 0, "Windows 8", "Win8"},
    {6, 2, 1, 1, "Windows 8 x64", "Win8x64"},
    {6, 2, 0, 0, "Windows Server 2012", "Win2012"},
    {6, 2, 0, 1, "Windows Server 2012 x64", "Win2012x64"},
    {6, 3, 1, 0, "Windows 8.1", "Win81"},
    {6, 3, 1, 1, "Windows 8.1 x64", "Win81x64"},
    {10, 0, 1, 0, "Windows 10", "Win10"},
    {10, 0, 1, 1, "Windows 10 x64", "Win10x64"},
};

// An edition word counts only on a system whose short name is shortName1 or shortName2 and whose
// product type is in productTypes. One code may appear under several words: 19 is listed for both
// homebasic and homepremium.
struct EditionRow {
    const char* word;
    const char* shortName1;
    const char* shortName2;
    std::initializer_list<uint32_t> productTypes;
};

const EditionRow kEditions[] = {
    {"vistahomebasic", "WinV", "WinV64", {2, 5, 19}},
    {"vistahomepremium", "WinV", "WinV64", {3, 26, 19}},
    {"vistabusiness", "WinV", "WinV64", {6, 16}},
    {"vistaenterprise", "WinV", "WinV64", {4, 27, 10, 14, 15}},
    {"vistaultimate", "WinV", "WinV64", {1, 28}},
    {"win7starter", "Win7", "Win7x64", {11}},
    {"win7homebasic", "Win7", "Win7x64", {2, 5, 19}},
    {"win7homepremium", "Win7", "Win7x64", {3, 26, 19}},
    {"win7professional", "Win7", "Win7x64", {6, 16}},
    {"win7enterprise", "Win7", "Win7x64", {4, 27, 10, 14, 15}},
    {"win7ultimate", "Win7", "Win7x64", {1, 28}},
    {"win8core", "Win8", "Win8x64", {101, 98, 99, 100}},
    {"win8pro", "Win8", "Win8x64", {48, 49}},
    {"win8enterprise", "Win8", "Win8x64", {4, 27, 10, 14, 15}},
    {"win81core", "Win81", "Win81x64", {101, 98, 99, 100}},
    {"win81pro", "Win81", "Win81x64", {48, 49}},
    {"win81enterprise", "Win81", "Win81x64", {4, 27, 10, 14, 15}},
};

}  // namespace

COsDetect::COsDetect(const tw::port::OsVersionInfo& facts) : m_version(facts) {
    TRACE_FUNCTION("COsDetect::COsDetect");
    m_sServicePack = facts.servicePack;
    // A 32-bit process on 64-bit Windows (what the system's emulation query reports), or a
    // 64-bit process, which runs only there: the emulation query answers no for it.
    m_b64Bit = facts.processIs64Bit || facts.is64Bit;
    // The edition query exists from Windows Vista on.
    m_nProductType = facts.major >= 6 ? facts.edition : 0;
    // On any other platform the names stay empty and no mapping is read.
    if (facts.platformId == kPlatformNt) {
        SetNames();
        CheckForOSMapping();
    }
}

// Compares case-insensitively against three groups: the XP names set in SetNames, every short name
// in kNames, and the edition words of kEditions.
bool COsDetect::IsKnownShortName(const std::string& sName) {
    for (const char* xp : {"WinXP", "WinXPMCE", "WinXPTab"}) {
        if (tw::EqualsNoCase(sName, xp))
            return true;
    }
    for (const NameRow& row : kNames) {
        if (tw::EqualsNoCase(sName, row.shortName))
            return true;
    }
    for (const EditionRow& row : kEditions) {
        if (tw::EqualsNoCase(sName, row.word))
            return true;
    }
    return false;
}

void COsDetect::SetNames() {
    const int major = m_version.major, minor = m_version.minor;
    // Only product type 1 counts as a workstation; any other value takes the server rows.
    const bool workstation = m_version.productType == kWorkstation;
    // XP 5.1 never reaches the table, which has no 5.1 row.
    if (major == 5 && minor == 1) {
        if (m_version.mediaCenter) {
            m_sName = "Windows XP Media Center Edition", m_sShortName = "WinXPMCE";
        } else if (m_version.tabletPC) {
            m_sName = "Windows XP Tablet PC Edition", m_sShortName = "WinXPTab";
        } else {
            m_sName = "Windows XP", m_sShortName = "WinXP";
        }
        return;
    }
    // If no row fits (a 6.3 or 10.0 server, for example), the names keep their previous values,
    // which are empty at construction.
    for (const NameRow& row : kNames) {
        if (row.major != major || (row.minor != -1 && row.minor != minor))
            continue;
        if (row.workstation != -1 && row.workstation != (workstation ? 1 : 0))
            continue;
        if (row.is64 != -1 && row.is64 != (m_b64Bit ? 1 : 0))
            continue;
        m_sName = row.name;
        m_sShortName = row.shortName;
        return;
    }
}

// Takes the first REG_SZ value whose name equals the short name, ignoring case. It sets the
// message that IsOsMappingActive tests and then replaces the short name.
void COsDetect::CheckForOSMapping() {
    TRACE_FUNCTION("COsDetect::CheckForOSMapping");
    CCRegKey key(kMapperKey, tw::win::kKeyRead);
    for (uint32_t i = 0; key.EnumValue(i); ++i) {
        if (key.GetEnumType() != tw::win::kRegSz ||
            !tw::EqualsNoCase(key.GetEnumName(), m_sShortName))
            continue;
        const std::vector<uint8_t>& data = key.GetEnumData();
        // The value's bytes are used up to the first zero byte, or all of them if there is none.
        std::string target(data.begin(), std::find(data.begin(), data.end(), 0));
        m_sMappingMessage = tw::Format("'%s' -> '%s'", m_sShortName.c_str(), target.c_str());
        TRACE_INTERNAL(tw::trace::kVerbose, "",
                       "WARNING: Custom operating system mapping is active! %s",
                       m_sMappingMessage.c_str());
        m_sShortName = target;
        return;
    }
}

// Returns one character at offset 13. "Service Pack 3" (14 characters) gives "3", "Service Pack
// 10" gives "1", and any string of 13 characters or fewer gives "".
std::string COsDetect::ServicePackNumber() const {
    if (m_sServicePack.size() < 2 || m_sServicePack.size() <= kServicePackDigitAt)
        return {};
    return m_sServicePack.substr(kServicePackDigitAt, 1);
}

// The word is lowercased and only the first row with that word is tested. The short-name test is
// case-sensitive and uses the short name after any mapping. An unknown word gives false.
bool COsDetect::MatchesEdition(const std::string& sEdition) const {
    std::string word = tw::ToLower(sEdition);
    for (const EditionRow& row : kEditions) {
        if (word != row.word)
            continue;
        bool shortNameFits = m_sShortName == row.shortName1 || m_sShortName == row.shortName2;
        bool typeFits = std::find(row.productTypes.begin(), row.productTypes.end(),
                                  m_nProductType) != row.productTypes.end();
        return shortNameFits && typeFits;
    }
    return false;
}

const COsDetect& COsDetect::Instance() {
    // A function-local static is built once, on the first call of any getter, and the language
    // makes that first construction thread-safe.
    static const COsDetect instance(tw::port::Platform::Get().systemInfo().OsVersion());
    return instance;
}

std::string COsDetect::GetName() {
    return Instance().m_sName;
}
std::string COsDetect::GetShortName() {
    return Instance().m_sShortName;
}
uint32_t COsDetect::GetMajorVersion() {
    return static_cast<uint32_t>(Instance().m_version.major);
}
uint32_t COsDetect::GetMinorVersion() {
    return static_cast<uint32_t>(Instance().m_version.minor);
}
// Major 6 and minor 1 give "6.1".
std::string COsDetect::GetVersion() {
    return tw::Format("%d.%d", Instance().m_version.major, Instance().m_version.minor);
}
std::string COsDetect::GetOSBit() {
    return Instance().m_b64Bit ? "64" : "32";
}
std::string COsDetect::GetServicePackNumber() {
    return Instance().ServicePackNumber();
}
uint32_t COsDetect::GetProductType() {
    return Instance().m_nProductType;
}
bool COsDetect::Is64() {
    return Instance().m_b64Bit;
}
bool COsDetect::IsEdition(const std::string& sEdition) {
    return Instance().MatchesEdition(sEdition);
}
bool COsDetect::IsOsMappingActive() {
    // The message is set only when a mapping value matched, so an empty message means no mapping
    // is in effect.
    return !Instance().m_sMappingMessage.empty();
}
std::string COsDetect::GetOSMappingActiveMessage() {
    return Instance().m_sMappingMessage;
}
