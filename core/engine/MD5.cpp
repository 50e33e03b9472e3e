/*
 * MD5 check values through tw::digest, of a byte range, a string or a file; for a file, false
 * means sDigest is left untouched.
 */
#include "public/MD5.h"

#include "engine/Digest.h"

using tw::digest::Kind;

std::string MD5::Calculate(const unsigned char* pData, size_t nLength) {
    return tw::digest::Of(Kind::Md5, pData, nLength);
}

// The string's size is used, so embedded zero bytes are hashed too.
std::string MD5::Calculate(const std::string& sText) {
    return Calculate(reinterpret_cast<const unsigned char*>(sText.data()), sText.size());
}

bool MD5::CalculateFromFile(const std::string& sPath, std::string& sDigest) {
    return tw::digest::OfFile(Kind::Md5, sPath, &sDigest);
}
