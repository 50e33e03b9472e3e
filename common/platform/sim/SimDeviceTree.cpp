/*
 * Answers device queries from the machine profile's JSON document: present devices of one
 * enumerator, driver values by driver key, and class descriptions by class GUID. PresentDevices
 * and ClassDescription refresh the profile first, so changes written by another program show up.
 * DriverValue does not refresh. It reuses an index of lower-cased driver keys and rebuilds that
 * index whenever the profile's generation differs from the one it was built for. Missing or
 * mistyped fields read as empty strings or empty lists rather than failing.
 */
#include "platform/sim/SimDeviceTree.h"

#include <cctype>

#include "platform/sim/RegStore.h"

namespace tw::port::sim {
namespace {

// A missing key and a non-string value both give "", so callers cannot tell the two apart.
std::string Text(const nlohmann::json& device, const char* key) {
    auto it = device.find(key);
    return it != device.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Non-string items are skipped, so ["a", 1, "b"] gives {"a", "b"}.
std::vector<std::string> Texts(const nlohmann::json& device, const char* key) {
    std::vector<std::string> out;
    auto it = device.find(key);
    if (it == device.end() || !it->is_array())
        return out;
    for (const auto& item : *it) {
        if (item.is_string())
            out.push_back(item.get<std::string>());
    }
    return out;
}

// Driver values as the profile names them.
struct ValueField {
    const char* valueName;
    const char* field;
};
// Maps the value names DriverValue accepts to the device fields that hold them; the names match
// case-insensitively.
constexpr ValueField kDriverValues[] = {{"DriverDate", "driverDate"},
                                        {"DriverVersion", "driverVersion"},
                                        {"MatchingDeviceId", "matchingDeviceId"}};

}  // namespace

std::vector<DeviceInfo> SimDeviceTree::PresentDevices(const std::string& enumerator) {
    std::vector<DeviceInfo> out;
    profile_.Refresh();  // a driver install by another program shows at the next scan
    auto devices = profile_.document().find("devices");
    if (devices == profile_.document().end() || !devices->is_array())
        return out;
    for (const auto& device : *devices) {
        if (!EqualsNoCase(Text(device, "enumerator"), enumerator))
            continue;
        // Only an explicit false hides a device; a missing or non-boolean "present" counts as
        // present.
        if (auto present = device.find("present");
            present != device.end() && present->is_boolean() && !*present) {
            continue;
        }
        out.push_back(DeviceInfo{Text(device, "enumerator"), Texts(device, "hardwareIds"),
                                 Texts(device, "compatibleIds"), Text(device, "driver"),
                                 Text(device, "classGuid"), Text(device, "classDescription"),
                                 Text(device, "description")});
    }
    return out;
}

std::string SimDeviceTree::DriverValue(const std::string& driverKey, const std::string& name) {
    if (driverKey.empty())
        return {};
    auto devices = profile_.document().find("devices");
    if (devices == profile_.document().end() || !devices->is_array())
        return {};
    if (indexedGeneration_ != profile_.generation()) {
        byDriverKey_.clear();
        // The first device with a key answers for it, as a walk over the list would.
        for (size_t i = 0; i < devices->size(); ++i) {
            std::string key = Text((*devices)[i], "driver");
            for (char& c : key)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!key.empty())
                byDriverKey_.emplace(key, i);
        }
        indexedGeneration_ = profile_.generation();
    }
    // The caller's key is lower-cased the same way, so lookups ignore ASCII case.
    std::string key = driverKey;
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = byDriverKey_.find(key);
    if (it == byDriverKey_.end())
        return {};
    for (const ValueField& v : kDriverValues) {
        if (EqualsNoCase(v.valueName, name))
            return Text((*devices)[it->second], v.field);
    }
    return {};
}

bool SimDeviceTree::ClassDescription(const std::string& classGuid, std::string* description) {
    profile_.Refresh();
    // Classes of the machine: the "deviceClasses" object first, then the classes of its devices.
    const nlohmann::json& doc = profile_.document();
    if (auto classes = doc.find("deviceClasses"); classes != doc.end() && classes->is_object()) {
        for (auto it = classes->begin(); it != classes->end(); ++it) {
            // The GUID is compared case-insensitively and the first matching string entry wins; a
            // non-string entry under a matching GUID is passed over.
            if (EqualsNoCase(it.key(), classGuid) && it->is_string()) {
                *description = it->get<std::string>();
                return true;
            }
        }
    }
    auto devices = doc.find("devices");
    if (devices == doc.end() || !devices->is_array())
        return false;
    for (const auto& device : *devices) {
        // A device whose classDescription is empty does not answer, so the search goes on to later
        // devices with the same GUID.
        if (EqualsNoCase(Text(device, "classGuid"), classGuid) &&
            !Text(device, "classDescription").empty()) {
            *description = Text(device, "classDescription");
            return true;
        }
    }
    return false;
}

}  // namespace tw::port::sim
