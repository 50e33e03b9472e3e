// wusa.exe: installing a Windows update package makes its KB number one of the machine's
// installed updates.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/sim/MachineProfile.h"
#include "platform/sim/RegStore.h"
#include "platform/sim/SimWmi.h"
#include "platform/sim/tools/SimTool.h"

namespace tw::simtool {
namespace {

// "windows10.0-kb3033929-x64.msu" → "KB3033929"; empty without a KB number.
std::string KbNumber(const std::string& path) {
    // Only the last path component is searched, split at either kind of slash. "kb" must come
    // after a non-alphanumeric character or at the start, and case is ignored. "update_KB123a.msu"
    // gives "KB123", while "abkb1.msu" gives nothing.
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (size_t i = 0; i + 2 < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) != 'k' ||
            std::tolower(static_cast<unsigned char>(name[i + 1])) != 'b' ||
            !std::isdigit(static_cast<unsigned char>(name[i + 2])) ||
            (i > 0 && std::isalnum(static_cast<unsigned char>(name[i - 1])))) {
            continue;
        }
        size_t end = i + 2;
        while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])))
            ++end;
        return "KB" + name.substr(i + 2, end - i - 2);
    }
    return {};
}

// The member of `object` named `name` in any case (namespaces and classes ignore case).
nlohmann::json& Child(nlohmann::json& object, const std::string& name) {
    if (!object.is_object())
        object = nlohmann::json::object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (port::sim::EqualsNoCase(port::sim::SimWmi::NormalizeNamespace(it.key()), name))
            return it.value();
    }
    return object[name];
}

}  // namespace

int WusaMain(const std::vector<std::string>& args) {
    // The package is the argument naming an .msu file; the others are switches (/quiet, ...).
    std::string package;
    // The first argument ending in ".msu" (any case) that is longer than the extension is taken.
    // Later ones are ignored, like the switches.
    for (const std::string& arg : args) {
        if (package.empty() && arg.size() > 4 &&
            port::sim::EqualsNoCase(arg.substr(arg.size() - 4), ".msu")) {
            package = arg;
        }
    }
    if (package.empty()) {
        std::fprintf(stderr, "wusa.exe: no update package (.msu) given\n");
        return 87;
    }
    std::string problem;
    if (!port::Platform::Check(&problem)) {
        std::fprintf(stderr, "wusa.exe: %s\n", problem.c_str());
        return 1;
    }
    std::string file = port::Platform::Get().shell().ToNativePath(package);
    // The file is opened only to show it exists and can be read; its content is never read.
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "wusa.exe: %s cannot be opened\n", package.c_str());
        return 2;
    }
    std::fclose(f);
    // The file check comes before the KB check, so a missing file returns 2 before a name without
    // a KB number can return 13.
    std::string kb = KbNumber(package);
    if (kb.empty()) {
        std::fprintf(stderr, "wusa.exe: %s names no update (no KB number)\n", package.c_str());
        return 13;
    }
    // The profile directory comes from the environment, and the change goes through
    // MachineProfile::Update rather than the platform's interfaces.
    const char* dir = std::getenv("TARNWELL_MACHINE");
    port::sim::MachineProfile profile;
    if (!dir || !profile.Load(dir, &problem)) {
        std::fprintf(stderr, "wusa.exe: %s\n", dir ? problem.c_str() : "no machine profile");
        return 1;
    }
    bool ok = profile.Update(
        [&](nlohmann::json& doc, std::string*) {
            // Creates wmi → root\cimv2 → Win32_QuickFixEngineering when they are absent. A
            // non-array list is reset to empty.
            nlohmann::json& list =
                Child(Child(doc["wmi"], "root\\cimv2"), "Win32_QuickFixEngineering");
            if (!list.is_array())
                list = nlohmann::json::array();
            // Both paths return true, so installing the same KB again succeeds without adding a
            // second entry.
            for (const auto& item : list) {
                if (item.is_object() && item.contains("HotFixID") && item["HotFixID"].is_string() &&
                    port::sim::EqualsNoCase(item["HotFixID"].get<std::string>(), kb)) {
                    return true;  // already installed
                }
            }
            // The new instance carries only HotFixID.
            list.push_back({{"HotFixID", kb}});
            return true;
        },
        &problem);
    if (!ok) {
        std::fprintf(stderr, "wusa.exe: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}

}  // namespace tw::simtool
