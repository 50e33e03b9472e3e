#pragma once
// The pipe between the core library and its helper program.
#include <cstddef>

namespace tw::helper {
constexpr const char* kPipeName = "\\\\.\\pipe\\{A0CE48E1-46DE-46CF-9C59-C783B51803FA}";
constexpr size_t kMessageBytes = 1024;
constexpr const char* kServeArgument = "/createNamedPipe";
}  // namespace tw::helper
