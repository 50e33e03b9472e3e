/*
 * Answers WMI queries from the profile's "wmi" object, in which each namespace holds classes and
 * each class is an array of instance objects. Namespace and class names match without regard to
 * case. Instances re-reads the profile and turns each JSON member into a WmiValue. ExecMethod
 * finds an instance through Instances and returns the members of its recorded method result as
 * output parameters.
 */
#include "platform/sim/SimWmi.h"

#include <cctype>

#include "platform/sim/RegStore.h"

namespace tw::port::sim {
namespace {

constexpr const char* kRelPath = "__RelPath";
constexpr const char* kMethods = "__methods";

// Returns the first member whose name matches ignoring case; a non-object yields nullptr.
const nlohmann::json* FindKeyNoCase(const nlohmann::json& object, const std::string& name) {
    if (!object.is_object())
        return nullptr;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (EqualsNoCase(it.key(), name))
            return &it.value();
    }
    return nullptr;
}

// Hexadecimal text as an array of byte values; a text that is no such thing stays text, which
// readers then refuse as the wrong type.
WmiValue BytesOf(const std::string& hex) {
    WmiValue text = WmiValue::Of(hex);
    // Example: "0aFF" gives the array 10, 255; an odd length or any non-hex digit keeps the whole
    // text.
    if (hex.size() % 2)
        return text;
    WmiValue bytes;
    bytes.type = WmiValue::Type::Array;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (char c : hex.substr(i, 2)) {
            int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : std::isxdigit(static_cast<unsigned char>(c))
                            ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                            : -1;
            if (digit < 0)
                return text;
            value = value * 16 + digit;
        }
        bytes.items.push_back(WmiValue::Of(static_cast<int64_t>(value)));
    }
    return bytes;
}

}  // namespace

std::string SimWmi::NormalizeNamespace(const std::string& ns) {
    std::string n = ns;
    for (char& c : n) {
        if (c == '/')
            c = '\\';
    }
    // Drops the local-machine prefix, so "//./root/cimv2" becomes "root\cimv2".
    if (n.rfind("\\\\.\\", 0) == 0)
        n = n.substr(4);
    return n;
}

WmiValue SimWmi::ValueOf(const nlohmann::json& json) {
    WmiValue v;
    // Integer JSON is tested before general numbers so that it stays Integer; null and objects
    // leave the value as default-constructed.
    if (json.is_boolean()) {
        v.type = WmiValue::Type::Bool;
        v.boolean = json.get<bool>();
    } else if (json.is_number_integer()) {
        v.type = WmiValue::Type::Integer;
        v.integer = json.get<int64_t>();
    } else if (json.is_number()) {
        v.type = WmiValue::Type::Real;
        v.real = json.get<double>();
    } else if (json.is_string()) {
        v.type = WmiValue::Type::String;
        v.text = json.get<std::string>();
    } else if (json.is_array()) {
        v.type = WmiValue::Type::Array;
        for (const auto& item : json)
            v.items.push_back(ValueOf(item));
    }
    return v;
}

const nlohmann::json* SimWmi::FindNamespace(const std::string& ns) const {
    auto wmi = profile_.document().find("wmi");
    if (wmi == profile_.document().end())
        return nullptr;
    return FindKeyNoCase(*wmi, NormalizeNamespace(ns));
}

const nlohmann::json* SimWmi::FindClass(const std::string& ns, const std::string& className) const {
    const nlohmann::json* space = FindNamespace(ns);
    return space ? FindKeyNoCase(*space, className) : nullptr;
}

long SimWmi::CheckNamespace(const std::string& ns) {
    // Every Windows machine has the standard namespace, whatever the profile lists.
    if (EqualsNoCase(NormalizeNamespace(ns), "root\\cimv2"))
        return wbem::kNoError;
    return FindNamespace(ns) ? wbem::kNoError : wbem::kInvalidNamespace;
}

long SimWmi::Instances(const std::string& ns, const std::string& className,
                       std::vector<WmiInstance>* instances) {
    profile_.Refresh();  // an update program may have changed the facts
    instances->clear();
    // The output is cleared first, so a caller sees no instances on any error.
    if (CheckNamespace(ns) != wbem::kNoError)
        return wbem::kInvalidNamespace;
    const nlohmann::json* cls = FindClass(ns, className);
    if (!cls || !cls->is_array())
        return wbem::kNoError;  // a class the machine lacks has no instances
    int index = 0;
    for (const auto& object : *cls) {
        WmiInstance instance;
        if (const nlohmann::json* path = FindKeyNoCase(object, kRelPath);
            path && path->is_string()) {
            instance.relPath = path->get<std::string>();
        } else {
            // Without a recorded path the instance is named by its position; for example, the
            // third entry of class Disk is "Disk.Index=2".
            instance.relPath = className + ".Index=" + std::to_string(index);
        }
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Method results are not properties; ExecMethod reads them.
            if (it.key() == kMethods)
                continue;
            instance.properties[it.key()] = ValueOf(it.value());
            // A byte array is kept in the profile as hexadecimal text.
            if (EqualsNoCase(className, "MSSmBios_RawSMBiosTables") &&
                EqualsNoCase(it.key(), "SMBiosData") && it.value().is_string()) {
                instance.properties[it.key()] = BytesOf(it.value().get<std::string>());
            }
        }
        // Set after the loop so the property always equals relPath, even when the path was
        // generated or the profile spelled the key in another case.
        instance.properties[kRelPath] = WmiValue::Of(instance.relPath);
        instances->push_back(std::move(instance));
        ++index;
    }
    return wbem::kNoError;
}

long SimWmi::ExecMethod(const std::string& ns, const std::string& objectPath,
                        const std::string& method, const WmiParameters&, WmiParameters* out) {
    // The class is the text before the first '.', so "Disk.Index=0" looks in class Disk.
    std::string className = objectPath.substr(0, objectPath.find('.'));
    std::vector<WmiInstance> instances;
    if (long rc = Instances(ns, className, &instances); rc != wbem::kNoError)
        return rc;
    const nlohmann::json* cls = FindClass(ns, className);
    for (size_t i = 0; i < instances.size(); ++i) {
        if (!EqualsNoCase(instances[i].relPath, objectPath))
            continue;
        // Instances adds one entry per array element, in order, so instance i is element i of the
        // class, and cls is non-null whenever an instance exists.
        const nlohmann::json* methods = FindKeyNoCase((*cls)[i], kMethods);
        const nlohmann::json* result = methods ? FindKeyNoCase(*methods, method) : nullptr;
        // Input parameters are ignored; the method's recorded result must be an object, and its
        // members become the output parameters.
        if (!result || !result->is_object())
            return wbem::kInvalidMethod;
        if (out) {
            out->clear();
            for (auto it = result->begin(); it != result->end(); ++it)
                (*out)[it.key()] = ValueOf(it.value());
        }
        return wbem::kNoError;
    }
    // No instance path matched, compared without case.
    return wbem::kNotFound;
}

}  // namespace tw::port::sim
