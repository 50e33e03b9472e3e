#pragma once
// Digests, random bytes and Base64 from the system's crypto library: OpenSSL here; on Windows
// BCrypt and CryptoAPI. Static, and tied to no machine: programs without a machine profile
// (twrepo, twservice) use them too.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/PortApi.h"

namespace tw::port {

class TW_PORT_API Crypto {
public:
    enum class Hash { Md5, Sha256 };

    // One digest computed piece by piece.
    class Hasher {
    public:
        virtual ~Hasher() = default;
        virtual bool Update(const void* data, size_t length) = 0;
        // The digest's bytes; the hasher is spent afterwards.
        virtual bool Final(std::string* digest) = 0;
    };

    // Null when the library refuses the algorithm.
    static std::unique_ptr<Hasher> NewHasher(Hash hash);
    // Bytes fit for identifiers nobody may guess.
    static bool RandomBytes(unsigned char* out, size_t length);
    // Standard Base64 with its padding, nothing else (blanks are the caller's to remove).
    static bool Base64Decode(const std::string& text, std::string* bytes);
};

}  // namespace tw::port
