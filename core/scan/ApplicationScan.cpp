// The application scan: language, installed check, device dependencies, the compatible list.
#include "scan/ApplicationScan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "RegKey.h"
#include "StringUtil.h"
#include "Trace.h"
#include "public/OsDetect.h"
#include "public/ProductKey.h"
#include "public/Support.h"
#include "public/TarnwellConfig.h"
#include "public/XmlLog.h"
#include "scan/HardwareScan.h"
#include "scan/MainCatalog.h"
#include "scan/ScanResults.h"

namespace tw::scan {
namespace {
// Text values are read into at most 255 bytes and DWORD values into 4; the read buffer gets one
// extra zero byte beyond this.
constexpr uint32_t kTextBufferBytes = 255;
constexpr uint32_t kDwordBufferBytes = 4;
}  // namespace

// Ids come out in the set's sorted order, each with its separator, the last one included:
// {"a","b"} gives "'a', 'b', " and an empty set gives an empty string.
std::string QuotedIdList(const std::set<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids)
        out += "'" + id + "', ";
    return out;
}

// The buffer size follows the type the check declares, not the type the registry reports. The
// comparison at the end is lexicographic, so an expected "2.0" against a registry "10.0" returns
// 0, and an empty expected value accepts anything read.
int RegistryCheckInstalled(const RegKeyCheck& check, bool is64BitSystem, std::string* found) {
    uint32_t buffer = check.type == "REG_DWORD" ? kDwordBufferBytes : kTextBufferBytes;
    std::string path = "HKEY_LOCAL_MACHINE\\" + check.key;
    CCRegKey key(path.c_str(), tw::win::kKeyRead);
    // A 64-bit system is asked in its 64-bit view first, then in the 32-bit one.
    bool opened = is64BitSystem ? (key.Open(tw::win::kKeyRead | tw::win::kKeyWow64_64Key) ||
                                   key.Open(tw::win::kKeyRead | tw::win::kKeyWow64_32Key))
                                : key.Open(tw::win::kKeyRead);
    if (!opened)
        return 0;
    std::vector<uint8_t> data(buffer + 1, 0);
    uint32_t type = 0, size = buffer;
    if (!key.QueryValue(check.keyName.c_str(), &type, data.data(), &size))
        return 0;
    std::string text;
    // A 4-byte DWORD is read as signed, so 0xFFFFFFFF becomes "-1"; anything else is taken as text
    // up to its first zero byte within the returned size.
    if (type == tw::win::kRegDword && size == 4) {
        int32_t value = 0;
        std::memcpy(&value, data.data(), 4);
        text = std::to_string(value);
    } else {
        text.assign(reinterpret_cast<const char*>(data.data()),
                    strnlen(reinterpret_cast<const char*>(data.data()), size));
    }
    if (check.keyValue > text)
        return 0;
    if (found)
        *found = std::move(text);
    return 1;
}

// The package goes before the first entry whose sequence is numerically greater, so equal
// sequences keep insertion order: with 1, 3, 3, 7 a new 3 lands before 7. A non-numeric sequence
// already in the list parses as 0.
void InsertCompatibleApplication(std::vector<CPackageApplication*>& list,
                                 CPackageApplication* package) {
    const std::string& sequence = package->Application()->m_sSequence;
    auto at = list.end();
    if (!sequence.empty()) {
        long value = std::strtol(sequence.c_str(), nullptr, 10);
        at = std::find_if(list.begin(), list.end(), [&](const CPackageApplication* q) {
            return std::strtol(q->Application()->m_sSequence.c_str(), nullptr, 10) > value;
        });
    }
    list.insert(at, package);
}

bool ForceInstallSetting(int* cache, const char* function) {
    // The cache becomes 0 before the read, so a missing key or value, or any value other than 1,
    // is not read again.
    if (*cache == -1) {
        *cache = 0;
        CCRegKey key(kProductKey, tw::win::kKeyRead);
        uint32_t value = 0;
        if (key.QueryDWORDValue("ForceInstall", &value) && value == 1)
            *cache = 1;
        TRACE_RECORD(function, "Internal", tw::trace::kVerbose, "", "s_nForceInstall=%d", *cache);
    }
    return *cache == 1;
}

// For "ABC_12_3" this gives "ABC"; a reference starting with "_" also gives empty.
std::string ParentPackagePart(const std::string& reference) {
    size_t underscore = reference.find('_');
    return underscore == std::string::npos ? std::string() : reference.substr(0, underscore);
}

}  // namespace tw::scan
