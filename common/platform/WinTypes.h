#pragma once
// Windows numbers the system relies on (error codes, registry types and rights), under names
// that cannot collide with the Windows headers' macros.
#include <cstdint>

namespace tw::win {

// System error codes.
constexpr long kErrorSuccess = 0;
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorPathNotFound = 3;
constexpr long kErrorAccessDenied = 5;
constexpr long kErrorInvalidHandle = 6;
constexpr long kErrorNotEnoughMemory = 8;
constexpr long kErrorInvalidData = 13;
constexpr long kErrorInvalidParameter = 87;
constexpr long kErrorDirNotEmpty = 145;
constexpr long kErrorAlreadyExists = 183;
constexpr long kErrorMoreData = 234;
constexpr long kErrorNoMoreItems = 259;
constexpr long kErrorBadDb = 1009;  // the registry store cannot be read
constexpr long kErrorKeyDeleted = 1018;
constexpr long kErrorServiceDatabaseLocked = 1055;

// Registry value types.
constexpr uint32_t kRegNone = 0;
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegMultiSz = 7;
constexpr uint32_t kRegQword = 11;

// Registry access rights.
constexpr uint32_t kKeyQueryValue = 0x0001;
constexpr uint32_t kKeySetValue = 0x0002;
constexpr uint32_t kKeyCreateSubKey = 0x0004;
constexpr uint32_t kKeyEnumerateSubKeys = 0x0008;
constexpr uint32_t kKeyNotify = 0x0010;
constexpr uint32_t kKeyCreateLink = 0x0020;
constexpr uint32_t kKeyWow64_64Key = 0x0100;
constexpr uint32_t kKeyWow64_32Key = 0x0200;
constexpr uint32_t kStandardRightsRead = 0x00020000;
constexpr uint32_t kKeyRead =
    kStandardRightsRead | kKeyQueryValue | kKeyEnumerateSubKeys | kKeyNotify;
constexpr uint32_t kKeyWrite = kStandardRightsRead | kKeySetValue | kKeyCreateSubKey;
constexpr uint32_t kKeyAllAccess = 0x000F003F;

// Predefined registry roots, as opaque handle values.
using RegHandle = std::uintptr_t;
constexpr RegHandle kHkeyClassesRoot = 0x80000000u;
constexpr RegHandle kHkeyCurrentUser = 0x80000001u;
constexpr RegHandle kHkeyLocalMachine = 0x80000002u;
constexpr RegHandle kHkeyUsers = 0x80000003u;
constexpr RegHandle kHkeyPerformanceData = 0x80000004u;
constexpr RegHandle kHkeyCurrentConfig = 0x80000005u;

inline bool IsPredefinedRoot(RegHandle h) {
    return h >= kHkeyClassesRoot && h <= kHkeyCurrentConfig;
}

}  // namespace tw::win
