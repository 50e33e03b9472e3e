#include "platform/sim/SimDeviceTree.h"

#include "platform/sim/RegStore.h"

namespace tw::port::sim {
namespace {

std::string Text(const nlohmann::json& device, const char* key) {
    auto it = device.find(key);
    return it != device.end() && it->is_string() ? it->get<std::string>() : std::string();
}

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
constexpr ValueField kDriverValues[] = {{"DriverDate", "driverDate"},
                                        {"DriverVersion", "driverVersion"},
                                        {"MatchingDeviceId", "matchingDeviceId"}};

}  // namespace

std::vector<DeviceInfo> SimDeviceTree::PresentDevices(const std::string& enumerator) {
    std::vector<DeviceInfo> out;
    auto devices = profile_.document().find("devices");
    if (devices == profile_.document().end() || !devices->is_array())
        return out;
    for (const auto& device : *devices) {
        if (!EqualsNoCase(Text(device, "enumerator"), enumerator))
            continue;
        if (auto present = device.find("present");
            present != device.end() && present->is_boolean() && !*present) {
            continue;
        }
        out.push_back(DeviceInfo{Text(device, "enumerator"), Texts(device, "hardwareIds"),
                                 Texts(device, "compatibleIds"), Text(device, "driver"),
                                 Text(device, "classGuid"), Text(device, "classDescription")});
    }
    return out;
}

std::string SimDeviceTree::DriverValue(const std::string& driverKey, const std::string& name) {
    if (driverKey.empty())
        return {};
    auto devices = profile_.document().find("devices");
    if (devices == profile_.document().end() || !devices->is_array())
        return {};
    for (const auto& device : *devices) {
        if (!EqualsNoCase(Text(device, "driver"), driverKey))
            continue;
        for (const ValueField& v : kDriverValues) {
            if (EqualsNoCase(v.valueName, name))
                return Text(device, v.field);
        }
        return {};
    }
    return {};
}

}  // namespace tw::port::sim
