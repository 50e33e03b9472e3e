// The application scan: language, installed check, device dependencies, the compatible list.
#include "scan/ApplicationScan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "RegKey.h"
#include "StringUtil.h"
#include "Trace.h"
#include "engine/ProductKey.h"
#include "engine/Support.h"
#include "engine/Tarnwell.h"
#include "engine/TarnwellConfig.h"
#include "engine/XmlLog.h"
#include "scan/HardwareScan.h"
#include "scan/MainCatalog.h"
#include "scan/OsDetect.h"

namespace tw::scan {
namespace {
constexpr uint32_t kTextBufferBytes = 255;
constexpr uint32_t kDwordBufferBytes = 4;
}  // namespace

std::string QuotedIdList(const std::set<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids)
        out += "'" + id + "', ";
    return out;
}

int RegistryCheckInstalled(const RegKeyCheck& check, bool is64BitSystem) {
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
    if (type == tw::win::kRegDword && size == 4) {
        int32_t value = 0;
        std::memcpy(&value, data.data(), 4);
        text = std::to_string(value);
    } else {
        text.assign(reinterpret_cast<const char*>(data.data()),
                    strnlen(reinterpret_cast<const char*>(data.data()), size));
    }
    return check.keyValue <= text ? 1 : 0;
}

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

std::string ParentPackagePart(const std::string& reference) {
    size_t underscore = reference.find('_');
    return underscore == std::string::npos ? std::string() : reference.substr(0, underscore);
}

}  // namespace tw::scan

void CTarnwell::ScanSystemForApplications() {
    TRACE_FUNCTION("CTarnwell::ScanSystemForApplications");
    const std::string systemLanguage = CSupport::GetLanguageEx(true);
    const bool forced = ForceInstallation();
    const bool is64 = COsDetect::Is64();
    for (const auto& application : m_applications) {
        if (CheckCancel())
            break;
        CApplication& a = *application;
        if (a.m_sLanguage != "*" && a.m_sLanguage != systemLanguage) {
            TRACE_INTERNAL(tw::trace::kVerbose, "Other language",
                           "ID=%s, language='%s', system='%s'", a.m_sPackageID.c_str(),
                           a.m_sLanguage.c_str(), systemLanguage.c_str());
            continue;
        }
        if (!forced) {
            bool installed = false;
            for (const RegKeyCheck& check : a.m_registryChecks) {
                if (tw::scan::RegistryCheckInstalled(check, is64)) {
                    installed = true;
                    break;
                }
            }
            if (installed) {
                m_InstalledPackageIDs.insert(a.m_sPackageID);
                continue;
            }
        }
        if (tw::ToLower(a.m_sMethod) != "static" && !a.m_deviceDependencies.empty() &&
            !IsSpecificDeviceInstalled(&a)) {
            continue;
        }
        std::string path = a.m_sName;
        if (!IsInternetMode()) {
            path = m_pConfig ? m_pConfig->GetApplicationFilesSource().FindFilesFullPath(a.m_sName)
                             : std::string();
            if (path.empty()) {
                g_log.Write(XmlLogWarning, "Application package '" + a.m_sName + "' not found");
                continue;
            }
        }
        auto package = std::make_unique<CPackageApplication>(&a);
        package->SetID(a.m_sPackageID);
        package->SetName(a.m_sName);
        package->SetDescription(a.m_sDescription);
        package->SetPath(path);
        tw::scan::InsertCompatibleApplication(m_compatibleApplications, package.get());
        m_ownedPackages.push_back(std::move(package));
        m_bApplicationsWithoutDependenciesBuilt = false;
    }
    TRACE_INTERNAL(tw::trace::kVerbose, "", "m_InstalledPackageIDs=%s",
                   tw::scan::QuotedIdList(m_InstalledPackageIDs).c_str());
}

int CTarnwell::IsSpecificDeviceInstalled(CApplication* pApplication) {
    TRACE_FUNCTION("CTarnwell::IsSpecificDeviceInstalled");
    if (!pApplication)
        return 0;
    if (!m_bDevicesTaken)
        TakeDevices();
    CSupport support;
    int result = 0;
    for (const tw::scan::ScanDevice& device : m_scanDevices) {
        std::string matching = tw::ToUpper(device.matchingDeviceId);
        for (const InfData& inf : pApplication->m_deviceDependencies) {
            for (const InfDevice& entry : inf.devices) {
                if (tw::ToUpper(entry.hardwareId) == matching &&
                    support.CompareDate(inf.date, device.driverDate) == 0) {
                    result = 1;
                }
            }
        }
    }
    TRACE_LEAVE("ret=%d", result);
    return result;
}

void CTarnwell::RemoveParentRefsDriver() {
    TRACE_FUNCTION_ARGS("CTarnwell::RemoveParentRefsDriver", "size=%d",
                        static_cast<int>(m_compatibleDrivers.size()));
    for (CPackageDriver* p : m_compatibleDrivers) {
        if (p->m_sParentPackage.empty())
            continue;
        std::string parent = tw::scan::ParentPackagePart(p->m_sParentPackage);
        if (parent.empty() || !m_InstalledPackageIDs.count(parent))
            continue;
        p->m_sParentPackage.clear();
        TRACE_INTERNAL(tw::trace::kVerbose, "Removed parent from driver package", "ID=%s",
                       p->GetID().c_str());
    }
}

void CTarnwell::RemoveParentRefsApplication() {
    TRACE_FUNCTION("CTarnwell::RemoveParentRefsApplication");
    std::string freed;
    for (CPackageApplication* p : m_compatibleApplications) {
        CApplication* a = p->Application();
        if (!a || a->m_sParentPackageID.empty())
            continue;
        std::string parent = tw::scan::ParentPackagePart(a->m_sParentPackageID);
        if (parent.empty() || !m_InstalledPackageIDs.count(parent))
            continue;
        a->m_sParentPackageID.clear();
        freed += (freed.empty() ? "" : ", ") + p->GetID();
    }
    TRACE_LEAVE("Removed ParentPackageID from %s", freed.c_str());
}
