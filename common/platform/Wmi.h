#pragma once
// Management data of the machine: namespaces, class instances with typed properties, and
// methods with output parameters. Status codes are the system's (negative = failure).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/PortApi.h"

namespace tw::port {

namespace wbem {
// A 32-bit result code as the signed value callers compare with zero.
constexpr long Code(uint32_t hr) {
    return static_cast<long>(static_cast<int32_t>(hr));
}
constexpr long kNoError = 0;
constexpr long kAlreadyExists = 0x40001;
constexpr long kNoMoreData = 0x40005;
constexpr long kNotFound = Code(0x80041002u);
constexpr long kNotAvailable = Code(0x80041009u);
constexpr long kInvalidParameter = Code(0x80041008u);
constexpr long kInvalidClass = Code(0x80041010u);
constexpr long kInvalidNamespace = Code(0x8004100Eu);
constexpr long kInitializationFailure = Code(0x80041014u);
constexpr long kUnexpected = Code(0x8004101Du);
constexpr long kInvalidMethod = Code(0x8004102Eu);
}  // namespace wbem

// One property value as the management service hands it out.
struct TW_PORT_API WmiValue {
    enum class Type { Null, Bool, Integer, Real, String, Array };
    Type type = Type::Null;
    bool boolean = false;
    int64_t integer = 0;
    double real = 0;
    std::string text;
    std::vector<WmiValue> items;

    static WmiValue Of(int64_t v) { return WmiValue{Type::Integer, false, v, 0, {}, {}}; }
    static WmiValue Of(const std::string& v) { return WmiValue{Type::String, false, 0, 0, v, {}}; }
    // The value as text, as a variant changes its type to a string; false for null and arrays.
    bool ToText(std::string* out) const;
    // A number (or a text holding one) as an unsigned 32-bit value; false otherwise.
    bool ToUInt32(uint32_t* out) const;
};

struct TW_PORT_API WmiInstance {
    std::string relPath;
    std::map<std::string, WmiValue> properties;  // names as written; look up with Find
    const WmiValue* Find(const std::string& name) const;
};

using WmiParameters = std::map<std::string, WmiValue>;

class TW_PORT_API Wmi {
public:
    virtual ~Wmi() = default;
    // Whether the namespace exists ("\\.\root\cimv2", "root/cimv2" and "ROOT\CIMV2" are one).
    virtual long CheckNamespace(const std::string& ns) = 0;
    // Every instance of the class, in the machine's order; a class the machine lacks has none.
    virtual long Instances(const std::string& ns, const std::string& className,
                           std::vector<WmiInstance>* instances) = 0;
    // Calls a method on the instance the relative path names.
    virtual long ExecMethod(const std::string& ns, const std::string& objectPath,
                            const std::string& method, const WmiParameters& in,
                            WmiParameters* out) = 0;
};

}  // namespace tw::port
