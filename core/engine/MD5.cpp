#include "engine/MD5.h"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "Trace.h"

namespace {

constexpr size_t kFilePieceBytes = 1 << 20;  // large pieces: files here are whole packages

using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

std::string Hex(const unsigned char* digest, unsigned length) {
    std::string out;
    char byte[3];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", digest[i]);
        out += byte;
    }
    return out;
}

}  // namespace

std::string MD5::Calculate(const unsigned char* pData, size_t nLength) {
    TRACE_FUNCTION("MD5::Calculate");
    Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context) {
        TRACE_INTERNAL(tw::trace::kError, "CryptAcquireContext returned an error.", "%d", 0);
        return "Error acquiring context";
    }
    if (EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        return "Error creating hash";
    if (EVP_DigestUpdate(context.get(), pData, nLength) != 1)
        return "Error hashing data";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return "Error getting hash param";
    return Hex(digest, length);
}

std::string MD5::Calculate(const std::string& sText) {
    return Calculate(reinterpret_cast<const unsigned char*>(sText.data()), sText.size());
}

bool MD5::CalculateFromFile(const std::string& sPath, std::string& sDigest) {
    TRACE_FUNCTION("MD5::CalculateFromFile");
    Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
        TRACE_INTERNAL(tw::trace::kError, "CryptAcquireContext returned an error.", "%d", 0);
        return false;
    }
    std::ifstream in(sPath, std::ios::binary);
    if (!in)
        return false;
    std::vector<char> piece(kFilePieceBytes);
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        std::streamsize got = in.gcount();
        if (got > 0 && EVP_DigestUpdate(context.get(), piece.data(), static_cast<size_t>(got)) != 1)
            return false;
    }
    if (in.bad())
        return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return false;
    sDigest = Hex(digest, length);
    return true;
}
