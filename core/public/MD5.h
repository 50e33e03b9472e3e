#pragma once
// MD5 digests as 32 lower-case hexadecimal digits.
#include <cstddef>
#include <string>

#include "CoreApi.h"

class TW_CORE_API MD5 {
public:
    // On failure the result is an error text, which never equals a digest.
    static std::string Calculate(const unsigned char* pData, size_t nLength);
    static std::string Calculate(const std::string& sText);
    // Streams the file; false (digest untouched) when it cannot be read or hashed.
    static bool CalculateFromFile(const std::string& sPath, std::string& sDigest);
};
