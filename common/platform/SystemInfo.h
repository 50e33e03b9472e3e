#pragma once
// Facts about the running system: version, edition, languages, elevation, power.
#include <cstdint>
#include <string>

#include "platform/PortApi.h"

namespace tw::port {

struct OsVersionInfo {
    int major = 10;
    int minor = 0;
    int build = 19045;
    int platformId = 2;
    int productType = 1;  // 1 workstation, 2 domain controller, 3 server
    std::string servicePack;
    int servicePackMajor = 0;
    int servicePackMinor = 0;
    uint32_t edition = 48;  // product type number of the edition
    bool is64Bit = true;
    bool processIs64Bit = false;
    bool tabletPC = false;
    bool mediaCenter = false;
    bool serverR2 = false;
    uint16_t systemDefaultUILanguage = 1033;
    uint16_t userDefaultUILanguage = 1033;
};

struct PowerStatus {
    int acLineStatus = 1;          // 0 offline, 1 online, 255 unknown
    int batteryFlag = 128;         // 128 = no battery
    int batteryLifePercent = 255;  // 255 = unknown
};

struct LocalTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Whether every field lies in its range, as the system's calendar functions require (they
// refuse 30 February or hour 24 instead of carrying it into the next day).
inline bool IsValidLocalTime(const LocalTime& t) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12)
        return false;
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    const int days = kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    return t.day >= 1 && t.day <= days && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
           t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

class TW_PORT_API SystemInfo {
public:
    virtual ~SystemInfo() = default;
    virtual OsVersionInfo OsVersion() = 0;
    virtual PowerStatus Power() = 0;
    virtual bool IsElevated() = 0;
    // Whether the machine has a network connection to the Internet at all.
    virtual bool IsInternetConnected() = 0;
    // Whether the .NET runtime of `version` ("v2.0.50727") can be loaded.
    virtual bool IsDotNetRuntimeLoadable(const std::string& version) = 0;
    virtual uint32_t ProcessId() = 0;
    virtual uint32_t ThreadId() = 0;
    virtual LocalTime Now() = 0;
    // Seconds since 1970 of a local time, or -1 when it does not name a valid time.
    virtual int64_t ToEpochSeconds(const LocalTime& time) = 0;
    virtual int64_t EpochSecondsNow() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
};

}  // namespace tw::port
