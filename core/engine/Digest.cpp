#include "engine/Digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "StringUtil.h"
#include "Trace.h"

namespace tw::digest {
namespace {

constexpr size_t kFilePieceBytes = 1 << 20;  // large pieces: files here are whole packages

using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

const EVP_MD* Algorithm(Kind kind) {
    return kind == Kind::Sha256 ? EVP_sha256() : EVP_md5();
}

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

std::string Of(Kind kind, const unsigned char* data, size_t length) {
    TRACE_FUNCTION("tw::digest::Of");
    Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context) {
        TRACE_INTERNAL(tw::trace::kError, "CryptAcquireContext returned an error.", "%d", 0);
        return "Error acquiring context";
    }
    if (EVP_DigestInit_ex(context.get(), Algorithm(kind), nullptr) != 1)
        return "Error creating hash";
    if (EVP_DigestUpdate(context.get(), data, length) != 1)
        return "Error hashing data";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &size) != 1)
        return "Error getting hash param";
    return Hex(digest, size);
}

bool OfFile(Kind kind, const std::string& path, std::string* digest) {
    TRACE_FUNCTION("tw::digest::OfFile");
    Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), Algorithm(kind), nullptr) != 1) {
        TRACE_INTERNAL(tw::trace::kError, "CryptAcquireContext returned an error.", "%d", 0);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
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
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (EVP_DigestFinal_ex(context.get(), value, &size) != 1)
        return false;
    *digest = Hex(value, size);
    return true;
}

bool Matches(const std::string& checkValue, const std::string& digest) {
    const std::string value = tw::Trim(checkValue);
    return !value.empty() && tw::EqualsNoCase(value, digest);
}

}  // namespace tw::digest
