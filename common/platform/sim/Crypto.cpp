// The crypto port on this platform: OpenSSL's EVP and RAND.
#include "platform/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace tw::port {
namespace {

// Wraps one EVP digest context that yields a single digest; after Final, Update and Final both
// return false.
class EvpHasher : public Crypto::Hasher {
public:
    explicit EvpHasher(const EVP_MD* algorithm) : m_context(EVP_MD_CTX_new()) {
        // A failed allocation or init leaves the hasher not ready, which NewHasher turns into a
        // null result.
        m_ready = m_context && EVP_DigestInit_ex(m_context, algorithm, nullptr) == 1;
    }
    ~EvpHasher() override { EVP_MD_CTX_free(m_context); }
    EvpHasher(const EvpHasher&) = delete;
    EvpHasher& operator=(const EvpHasher&) = delete;

    bool Ready() const { return m_ready; }
    bool Update(const void* data, size_t length) override {
        return m_ready && EVP_DigestUpdate(m_context, data, length) == 1;
    }
    bool Final(std::string* digest) override {
        // EVP_MAX_MD_SIZE bounds every digest; size receives the real length, 32 bytes for SHA-256
        // and 16 for MD5.
        unsigned char value[EVP_MAX_MD_SIZE];
        unsigned size = 0;
        if (!m_ready || EVP_DigestFinal_ex(m_context, value, &size) != 1)
            return false;
        // The finalized context cannot take more input, so the hasher refuses further calls.
        m_ready = false;
        digest->assign(reinterpret_cast<const char*>(value), size);
        return true;
    }

private:
    EVP_MD_CTX* m_context;
    bool m_ready = false;
};

}  // namespace

std::unique_ptr<Crypto::Hasher> Crypto::NewHasher(Hash hash) {
    // Any value other than Sha256 selects MD5.
    auto hasher = std::make_unique<EvpHasher>(hash == Hash::Sha256 ? EVP_sha256() : EVP_md5());
    if (!hasher->Ready())
        return nullptr;
    return hasher;
}

bool Crypto::RandomBytes(unsigned char* out, size_t length) {
    // RAND_bytes takes an int length, so a larger length is refused instead of being truncated.
    return length <= static_cast<size_t>(INT32_MAX) &&
           RAND_bytes(out, static_cast<int>(length)) == 1;
}

bool Crypto::Base64Decode(const std::string& text, std::string* bytes) {
    if (text.size() % 4 != 0 || text.size() > static_cast<size_t>(INT32_MAX))
        return false;
    // EVP_DecodeBlock writes three bytes for every four input characters, padding included, so its
    // count has to be trimmed afterwards.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0)
        return false;
    size_t padding = 0;
    // Each trailing '=' (at most two) stands for one zero byte EVP_DecodeBlock counted, e.g.
    // "QQ==" decodes to 3 bytes and ends as 1.
    for (size_t i = text.size(); i > 0 && padding < 2 && text[i - 1] == '='; --i)
        ++padding;
    out.resize(static_cast<size_t>(n) - padding);
    *bytes = std::move(out);
    return true;
}

}  // namespace tw::port
