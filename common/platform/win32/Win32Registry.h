/*
 * Win32Registry serves the port's Registry interface from the system registry. Each call answers a
 * long status code and hands its results back through the pointer arguments. StoreProblem always
 * answers an empty string.
 */
#pragma once
// The registry service on the system's own registry.
#include "platform/Registry.h"

namespace tw::port::win32 {

class Win32Registry : public Registry {
public:
    long OpenKey(RegHandle parent, std::string_view subKey, uint32_t sam,
                 RegHandle* result) override;
    long CreateKey(RegHandle parent, std::string_view subKey, uint32_t sam, RegHandle* result,
                   bool* created) override;
    long CloseKey(RegHandle key) override;
    long DuplicateKey(RegHandle key, RegHandle* result) override;
    long DeleteKey(RegHandle parent, std::string_view subKey) override;
    long DeleteTree(RegHandle parent, std::string_view subKey) override;
    long QueryValue(RegHandle key, std::string_view name, uint32_t* type,
                    std::vector<uint8_t>* data) override;
    long SetValue(RegHandle key, std::string_view name, uint32_t type, const uint8_t* data,
                  size_t size) override;
    long DeleteValue(RegHandle key, std::string_view name) override;
    long EnumValue(RegHandle key, uint32_t index, std::string* name, uint32_t* type,
                   std::vector<uint8_t>* data) override;
    long EnumKey(RegHandle key, uint32_t index, std::string* name) override;
    // No store problem is ever reported here: the answer is always an empty string.
    std::string StoreProblem() override { return {}; }
};

}  // namespace tw::port::win32
