#include "engine/Digest.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "platform/Crypto.h"

namespace tw::digest {
namespace {

using tw::port::Crypto;

constexpr size_t kFilePieceBytes = 1 << 20;  // large pieces: files here are whole packages

std::unique_ptr<Crypto::Hasher> NewHasher(Kind kind) {
    return Crypto::NewHasher(kind == Kind::Sha256 ? Crypto::Hash::Sha256 : Crypto::Hash::Md5);
}

std::string Hex(const std::string& digest) {
    std::string out;
    char byte[3];
    for (unsigned char c : digest) {
        std::snprintf(byte, sizeof byte, "%02x", c);
        out += byte;
    }
    return out;
}

}  // namespace

std::string Of(Kind kind, const unsigned char* data, size_t length) {
    TRACE_FUNCTION("tw::digest::Of");
    std::unique_ptr<Crypto::Hasher> hasher = NewHasher(kind);
    if (!hasher) {
        TRACE_INTERNAL(tw::trace::kError, "CryptAcquireContext returned an error.", "%d", 0);
        return "Error acquiring context";
    }
    if (!hasher->Update(data, length))
        return "Error hashing data";
    std::string digest;
    if (!hasher->Final(&digest))
        return "Error getting hash param";
    return Hex(digest);
}

bool OfFile(Kind kind, const std::string& path, std::string* digest) {
    TRACE_FUNCTION("tw::digest::OfFile");
    std::unique_ptr<Crypto::Hasher> hasher = NewHasher(kind);
    if (!hasher) {
        TRACE_INTERNAL(tw::trace::kError, "CryptAcquireContext returned an error.", "%d", 0);
        return false;
    }
    std::ifstream in(tw::FsPath(path), std::ios::binary);
    if (!in)
        return false;
    std::vector<char> piece(kFilePieceBytes);
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        std::streamsize got = in.gcount();
        if (got > 0 && !hasher->Update(piece.data(), static_cast<size_t>(got)))
            return false;
    }
    std::string value;
    if (in.bad() || !hasher->Final(&value))
        return false;
    *digest = Hex(value);
    return true;
}

bool Matches(const std::string& checkValue, const std::string& digest) {
    const std::string value = tw::Trim(checkValue);
    return !value.empty() && tw::EqualsNoCase(value, digest);
}

}  // namespace tw::digest
