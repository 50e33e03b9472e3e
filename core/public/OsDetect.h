#pragma once
// The running operating system as the catalog names it ("Win7x64"), with the administrator's
// mapping of one short name onto another.
#include <cstdint>
#include <string>

#include "CoreApi.h"
#include "platform/SystemInfo.h"

class TW_CORE_API COsDetect {
public:
    static std::string GetName();
    static std::string GetShortName();
    static uint32_t GetMajorVersion();
    static uint32_t GetMinorVersion();
    static std::string GetVersion();
    static std::string GetOSBit();
    static std::string GetServicePackNumber();
    static uint32_t GetProductType();
    static bool Is64();
    static bool IsEdition(const std::string& sEdition);
    // Whether a catalog may name this system in an OS element: a short name this detection
    // gives ("Win10x64", "WinXPMCE") or an edition name ("win7professional"), without case.
    static bool IsKnownShortName(const std::string& sName);
    static bool IsOsMappingActive();
    static std::string GetOSMappingActiveMessage();

    // Detection from the facts of a system (the process's own instance uses the running one);
    // the mapping is read from the registry.
    explicit COsDetect(const tw::port::OsVersionInfo& facts);
    virtual ~COsDetect() = default;

    const std::string& DetectedName() const { return m_sName; }
    const std::string& DetectedShortName() const { return m_sShortName; }
    const std::string& MappingMessage() const { return m_sMappingMessage; }
    bool DetectedIs64() const { return m_b64Bit; }
    bool MatchesEdition(const std::string& sEdition) const;
    std::string ServicePackNumber() const;

private:
    static const COsDetect& Instance();
    void SetNames();
    void CheckForOSMapping();

    tw::port::OsVersionInfo m_version;
    std::string m_sServicePack;
    uint32_t m_nProductType = 0;
    std::string m_sName;
    std::string m_sShortName;
    std::string m_sMappingMessage;
    bool m_b64Bit = false;
};
