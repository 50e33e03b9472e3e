/*
 * Computes MD5 or SHA-256 digests as lowercase hex, either of a buffer or of a file read once in 1
 * MiB pieces that feed one hasher per requested kind, and compares a digest with a check value. Of
 * reports failure as message text in place of the digest, while the file functions return false.
 */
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

// Each byte becomes two lowercase hex digits, so a 32-byte SHA-256 digest gives 64 characters.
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
    return OfFile(path, {{kind, digest}});
}

bool OfFile(const std::string& path, const std::vector<Wanted>& wanted) {
    TRACE_FUNCTION("tw::digest::OfFile");
    std::vector<std::unique_ptr<Crypto::Hasher>> hashers;
    for (const Wanted& w : wanted) {
        hashers.push_back(NewHasher(w.kind));
        if (!hashers.back()) {
            TRACE_INTERNAL(tw::trace::kError, "CryptAcquireContext returned an error.", "%d", 0);
            return false;
        }
    }
    std::ifstream in(tw::FsPath(path), std::ios::binary);
    if (!in)
        return false;
    std::vector<char> piece(kFilePieceBytes);
    // The loop ends after a short read; that last partial piece is still hashed because gcount
    // counts what was read.
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        std::streamsize got = in.gcount();
        for (auto& hasher : hashers) {
            if (got > 0 && !hasher->Update(piece.data(), static_cast<size_t>(got)))
                return false;
        }
    }
    // Reaching the end sets failbit along with eofbit, so only badbit marks a read error.
    if (in.bad())
        return false;
    std::vector<std::string> values(hashers.size());
    for (size_t i = 0; i < hashers.size(); ++i) {
        if (!hashers[i]->Final(&values[i]))
            return false;
    }
    // Outputs are written only after every hasher has finished, so on any failure none of them is
    // touched.
    for (size_t i = 0; i < wanted.size(); ++i)
        *wanted[i].digest = Hex(values[i]);
    return true;
}

bool Matches(const std::string& checkValue, const std::string& digest) {
    const std::string value = tw::Trim(checkValue);
    // Surrounding whitespace and case are ignored, so " ABC " matches "abc"; an empty check value
    // never matches.
    return !value.empty() && tw::EqualsNoCase(value, digest);
}

}  // namespace tw::digest
