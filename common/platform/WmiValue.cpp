/*
 * Converts one property value to text or to an unsigned 32-bit number, and looks up an instance's
 * property by a linear scan that ignores ASCII case.
 */
#include <cstdio>
#include <cstdlib>

#include "platform/TextCodec.h"
#include "platform/Wmi.h"

namespace tw::port {

bool WmiValue::ToText(std::string* out) const {
    // 64 bytes hold any 64-bit integer in decimal and any %g rendering of a double.
    char buffer[64];
    switch (type) {
        case Type::String:
            *out = text;
            return true;
        case Type::Integer:
            std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(integer));
            *out = buffer;
            return true;
        case Type::Real:
            std::snprintf(buffer, sizeof buffer, "%g", real);
            *out = buffer;
            return true;
        case Type::Bool:
            *out = boolean ? "True" : "False";
            return true;
        default:
            return false;
    }
}

bool WmiValue::ToUInt32(uint32_t* out) const {
    // Negative integers and ones above 4294967295 fail instead of wrapping.
    if (type == Type::Integer && integer >= 0 && integer <= 0xFFFFFFFFll) {
        *out = static_cast<uint32_t>(integer);
        return true;
    }
    if (type == Type::String && !text.empty()) {
        char* end = nullptr;
        // The whole text must parse as base 10; an overflowing value comes back as the maximum and
        // fails the range check.
        unsigned long long v = std::strtoull(text.c_str(), &end, 10);
        if (*end == '\0' && v <= 0xFFFFFFFFull) {
            *out = static_cast<uint32_t>(v);
            return true;
        }
    }
    return false;
}

const WmiValue* WmiInstance::Find(const std::string& name) const {
    // The map orders names case-sensitively, so a case-insensitive lookup has to scan; when names
    // differ only in case, the first in map order wins.
    for (const auto& [key, value] : properties) {
        if (EqualsNoCaseAscii(key, name))
            return &value;
    }
    return nullptr;
}

}  // namespace tw::port
