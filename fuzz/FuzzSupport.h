#pragma once
// What the fuzz targets share: a scratch folder and a machine profile that lives for the run.
#include <cstddef>
#include <cstdint>
#include <string>

namespace twfuzz {

// A folder for this run's files, removed when the process ends.
const std::string& ScratchDir();

// Makes a machine profile (a desktop of the maker) the process's machine. Every target does
// this before its first input (the shared LLVMFuzzerInitialize), so none touches a real one.
void UseDesktopProfile();

void WriteFile(const std::string& path, const uint8_t* data, size_t size);

inline std::string Text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace twfuzz
