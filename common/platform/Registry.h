#pragma once
// The registry service: keys opened by handle with access rights, typed values as bytes.
// Every operation answers a Windows error code (kErrorSuccess on success).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PortApi.h"
#include "platform/WinTypes.h"

namespace tw::port {

using win::RegHandle;

class TW_PORT_API Registry {
public:
    virtual ~Registry() = default;

    virtual long OpenKey(RegHandle parent, std::string_view subKey, uint32_t sam,
                         RegHandle* result) = 0;
    // Opens the key, creating it and its missing parents; `created` tells which happened.
    virtual long CreateKey(RegHandle parent, std::string_view subKey, uint32_t sam,
                           RegHandle* result, bool* created) = 0;
    virtual long CloseKey(RegHandle key) = 0;
    virtual long DuplicateKey(RegHandle key, RegHandle* result) = 0;
    // Deletes an empty key (subkeys make it fail with kErrorAccessDenied, as Windows does).
    virtual long DeleteKey(RegHandle parent, std::string_view subKey) = 0;
    // Deletes a key with all its subkeys and values.
    virtual long DeleteTree(RegHandle parent, std::string_view subKey) = 0;

    virtual long QueryValue(RegHandle key, std::string_view name, uint32_t* type,
                            std::vector<uint8_t>* data) = 0;
    virtual long SetValue(RegHandle key, std::string_view name, uint32_t type, const uint8_t* data,
                          size_t size) = 0;
    virtual long DeleteValue(RegHandle key, std::string_view name) = 0;
    // kErrorNoMoreItems past the last value or subkey.
    virtual long EnumValue(RegHandle key, uint32_t index, std::string* name, uint32_t* type,
                           std::vector<uint8_t>* data) = 0;
    virtual long EnumKey(RegHandle key, uint32_t index, std::string* name) = 0;

    // Why the store cannot be used (a broken file, say), or empty when it can.
    virtual std::string StoreProblem() = 0;
};

}  // namespace tw::port
