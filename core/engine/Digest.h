#pragma once
// Check values of data and files as lower-case hexadecimal text, computed by the crypto library:
// MD5 (the catalogs' CRC) and SHA-256 (what a deliberate change cannot match).
#include <cstddef>
#include <string>
#include <vector>

#include "CoreApi.h"

namespace tw::digest {

enum class Kind { Md5, Sha256 };

// The digest of the bytes; on failure an error text, which never equals a digest.
std::string Of(Kind kind, const unsigned char* data, size_t length);
// Streams the file; false (digest untouched) when it cannot be read or hashed.
bool OfFile(Kind kind, const std::string& path, std::string* digest);
// One digest wanted of a file, and where it goes.
struct Wanted {
    Kind kind;
    std::string* digest;
};
// Streams the file once for all the digests wanted; false (digests untouched) when it cannot
// be read or hashed.
bool OfFile(const std::string& path, const std::vector<Wanted>& wanted);
// Whether a check value from a description equals a computed digest (blanks and the case of
// its hexadecimal digits aside).
bool Matches(const std::string& checkValue, const std::string& digest);

}  // namespace tw::digest
