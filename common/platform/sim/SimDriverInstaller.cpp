/*
 * Carries out a driver install against the machine profile. It reads the INF through the shell's
 * native path and takes its DriverVer date and version. In one profile update it then stamps every
 * present device whose hardware or compatible IDs include the given ID. A device without a driver
 * key gets one built from its class GUID and its index in the list. Success is written as a
 * DriverInstall event, and the reboot flag is copied from the profile.
 */
#include "platform/sim/SimDriverInstaller.h"

#include <cstdio>

#include "platform/WinTypes.h"
#include "platform/sim/FileUtil.h"
#include "platform/sim/InfFile.h"
#include "platform/sim/RegStore.h"

namespace tw::port::sim {
namespace {

// Looks at hardwareIds first, then compatibleIds; IDs match case-insensitively, and a missing or
// non-array list is skipped.
bool Reports(const nlohmann::json& device, const std::string& hardwareId) {
    for (const char* list : {"hardwareIds", "compatibleIds"}) {
        auto ids = device.find(list);
        if (ids == device.end() || !ids->is_array())
            continue;
        for (const auto& id : *ids) {
            if (id.is_string() && EqualsNoCase(id.get<std::string>(), hardwareId))
                return true;
        }
    }
    return false;
}

// Only ASCII A to Z are lowered, whatever the locale.
std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

}  // namespace

long SimDriverInstaller::UpdateDriverForPlugAndPlayDevices(const std::string& hardwareId,
                                                           const std::string& infPath,
                                                           bool* rebootRequired) {
    *rebootRequired = false;
    std::string text;
    if (!ReadWholeFile(shell_.ToNativePath(infPath), &text))
        return win::kErrorFileNotFound;
    InfDriverVer driverVer;
    if (!ParseInfDriverVer(text, &driverVer))
        return kErrorSectionNotFound;
    long result = 0;
    bool needsReboot = false;
    std::string problem;
    bool changed = profile_.Update(
        [&](nlohmann::json& doc, std::string* why) {
            needsReboot = doc.value("driverInstallNeedsReboot", false);
            auto devices = doc.find("devices");
            size_t updated = 0;
            if (devices != doc.end() && devices->is_array()) {
                for (size_t i = 0; i < devices->size(); ++i) {
                    nlohmann::json& device = (*devices)[i];
                    if (!device.is_object() || device.value("present", true) == false ||
                        !Reports(device, hardwareId)) {
                        continue;
                    }
                    if (!device.contains("driver") || device["driver"] == "") {
                        std::string guid = device.value("classGuid", "");
                        char key[32];
                        // The index is zero-padded to four digits, so device 7 with class "{C}"
                        // gets "{C}\0007"; a device with no classGuid takes the fixed GUID written
                        // below.
                        std::snprintf(key, sizeof key, "\\%04zu", i);
                        device["driver"] =
                            (guid.empty() ? "{00000000-0000-0000-0000-000000000000}" : guid) + key;
                    }
                    device["driverDate"] = driverVer.date;
                    device["driverVersion"] = driverVer.version;
                    device["matchingDeviceId"] = Lower(hardwareId);
                    ++updated;
                }
            }
            // With no matching device, the update callback returns false with a reason and sets
            // the error code returned below.
            if (updated == 0) {
                result = kErrorNoSuchDevinst;
                *why = "no present device reports " + hardwareId;
                return false;
            }
            return true;
        },
        &problem);
    if (!changed) {
        // If the update fails for any other reason, result is still 0 and access denied is
        // returned.
        return result ? result : static_cast<long>(win::kErrorAccessDenied);
    }
    *rebootRequired = needsReboot;
    // The detail is the hardware ID, the INF path and "date,version", tab-separated, with
    // "\treboot" appended when a reboot is needed.
    events_("DriverInstall", hardwareId + "\t" + infPath + "\t" + driverVer.date + "," +
                                 driverVer.version + (needsReboot ? "\treboot" : ""));
    return 0;
}

}  // namespace tw::port::sim
