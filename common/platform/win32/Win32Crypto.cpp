// The crypto port on Windows: BCrypt for digests and random bytes, CryptoAPI for Base64.
#include <windows.h>
// windows.h first: bcrypt.h and wincrypt.h need its types.
#include <bcrypt.h>
#include <wincrypt.h>

#include "platform/Crypto.h"

namespace tw::port {
namespace {

// Owns a BCrypt algorithm provider and a hash object. m_ready is false when opening either one
// failed, and it turns false after Final, so both Update and Final fail once the digest has been
// taken. The destructor releases whichever handles were opened.
class BCryptHasher : public Crypto::Hasher {
public:
    explicit BCryptHasher(const wchar_t* algorithm) {
        // A non-negative NTSTATUS means success. Thanks to short-circuiting, the hash is created
        // only if the provider opened.
        m_ready = BCryptOpenAlgorithmProvider(&m_algorithm, algorithm, nullptr, 0) >= 0 &&
                  BCryptCreateHash(m_algorithm, &m_hash, nullptr, 0, nullptr, 0, 0) >= 0;
    }
    ~BCryptHasher() override {
        if (m_hash)
            BCryptDestroyHash(m_hash);
        if (m_algorithm)
            BCryptCloseAlgorithmProvider(m_algorithm, 0);
    }
    BCryptHasher(const BCryptHasher&) = delete;
    BCryptHasher& operator=(const BCryptHasher&) = delete;

    bool Ready() const { return m_ready; }
    bool Update(const void* data, size_t length) override {
        const auto* bytes = static_cast<const unsigned char*>(data);
        // BCrypt takes at most 4 GB at once.
        while (m_ready && length > 0) {
            // Pieces are at most 0x40000000 bytes (1 GiB), so a 3 GiB input is hashed in three
            // calls.
            const ULONG piece = length > 0x40000000u ? 0x40000000u : static_cast<ULONG>(length);
            if (BCryptHashData(m_hash, const_cast<PUCHAR>(bytes), piece, 0) < 0)
                return false;
            bytes += piece;
            length -= piece;
        }
        return m_ready;
    }
    // The digest size comes from BCRYPT_HASH_LENGTH: 32 bytes for SHA-256, 16 for MD5. The digest
    // is returned as raw bytes, not hex.
    bool Final(std::string* digest) override {
        DWORD size = 0;
        ULONG got = 0;
        if (!m_ready ||
            BCryptGetProperty(m_hash, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&size),
                              sizeof size, &got, 0) < 0) {
            return false;
        }
        std::string value(size, '\0');
        if (BCryptFinishHash(m_hash, reinterpret_cast<PUCHAR>(value.data()), size, 0) < 0)
            return false;
        m_ready = false;
        *digest = std::move(value);
        return true;
    }

private:
    BCRYPT_ALG_HANDLE m_algorithm = nullptr;
    BCRYPT_HASH_HANDLE m_hash = nullptr;
    bool m_ready = false;
};

bool IsBase64Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// The system's decoder also takes blanks and headers; the port's contract is the bare alphabet
// with its padding, so the text is checked first.
bool IsStrictBase64(const std::string& text) {
    // Requires a length that is a multiple of 4, at most two trailing '=', and only alphabet
    // characters before them. "QQ==" passes. In "Q===", only two '=' count as padding, so the '='
    // at index 1 fails. Empty text passes.
    if (text.size() % 4 != 0)
        return false;
    size_t padding = 0;
    for (size_t i = text.size(); i > 0 && padding < 2 && text[i - 1] == '='; --i)
        ++padding;
    for (size_t i = 0; i < text.size() - padding; ++i) {
        if (!IsBase64Letter(text[i]))
            return false;
    }
    return true;
}

}  // namespace

// Any Hash value other than Sha256 selects MD5. Returns null when the BCrypt setup failed.
std::unique_ptr<Crypto::Hasher> Crypto::NewHasher(Hash hash) {
    auto hasher = std::make_unique<BCryptHasher>(hash == Hash::Sha256 ? BCRYPT_SHA256_ALGORITHM
                                                                      : BCRYPT_MD5_ALGORITHM);
    if (!hasher->Ready())
        return nullptr;
    return hasher;
}

bool Crypto::RandomBytes(unsigned char* out, size_t length) {
    // Lengths that do not fit the ULONG argument are rejected instead of truncated.
    return length <= 0xFFFFFFFFu && BCryptGenRandom(nullptr, out, static_cast<ULONG>(length),
                                                    BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}

bool Crypto::Base64Decode(const std::string& text, std::string* bytes) {
    // The size limit keeps the DWORD casts below exact, and empty text is answered without calling
    // the decoder.
    if (!IsStrictBase64(text) || text.size() > 0x7FFFFFFFu)
        return false;
    if (text.empty()) {
        bytes->clear();
        return true;
    }
    // Three bytes per four characters is an upper bound. "QQ==" gets a 3-byte buffer, the decoder
    // reports 1 byte, and the resize keeps 1.
    DWORD size = static_cast<DWORD>(text.size() / 4 * 3);
    std::string out(size, '\0');
    if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                              reinterpret_cast<BYTE*>(out.data()), &size, nullptr, nullptr)) {
        return false;
    }
    out.resize(size);
    *bytes = std::move(out);
    return true;
}

}  // namespace tw::port
