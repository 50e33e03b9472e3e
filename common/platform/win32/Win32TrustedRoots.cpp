// The added roots: a chain engine whose only roots are the file's certificates, used when the
// system's own engine does not know the issuer.
#include "platform/win32/Win32TrustedRoots.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace tw::port::win32 {
namespace {

// The chain is good for a TLS server named `host` under the engine's roots.
bool VerifiedBy(HCERTCHAINENGINE engine, PCCERT_CONTEXT certificate, const std::wstring& host) {
    // Restricts chain building to certificates valid for TLS server authentication; with
    // USAGE_MATCH_TYPE_AND and one identifier, the certificate's key usage must include it.
    LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
    parameters.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // A null engine means the system's default engine; intermediate certificates may come from the
    // certificate's own store, and a chain that cannot be built at all counts as not verified.
    if (!CertGetCertificateChain(engine, certificate, nullptr, certificate->hCertStore, &parameters,
                                 0, nullptr, &chain)) {
        return false;
    }
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    // Building a chain does not judge it: the SSL policy adds the host-name match and the trust
    // status, and only a zero dwError counts as good, since the call itself succeeds even when the
    // policy fails.
    const bool good =
        CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) &&
        status.dwError == 0;
    CertFreeCertificateChain(chain);
    return good;
}

}  // namespace

TrustedRoots::TrustedRoots(const std::string& pemFile) {
    std::ifstream in(std::filesystem::u8path(pemFile), std::ios::binary);
    // A missing or unreadable file gives an empty text, so no certificate is found and Loaded()
    // stays false.
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    m_store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    if (!m_store)
        return;
    static const std::string kBegin = "-----BEGIN CERTIFICATE-----";
    static const std::string kEnd = "-----END CERTIFICATE-----";
    // Each search resumes just past the previous BEGIN marker, so a block that fails to decode is
    // skipped, while a BEGIN with no END after it ends the scan.
    for (size_t start = text.find(kBegin); start != std::string::npos;
         start = text.find(kBegin, start + 1)) {
        const size_t end = text.find(kEnd, start);
        if (end == std::string::npos)
            break;
        const std::string block = text.substr(start, end + kEnd.size() - start);
        DWORD size = 0;
        // This first call only measures the decoded size; the second fills the buffer.
        if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                  CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
            continue;
        }
        std::vector<BYTE> der(size);
        // With replace-existing, a certificate listed twice is stored once but counted twice,
        // which only matters for whether the count is above zero.
        if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                 CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr) &&
            CertAddEncodedCertificateToStore(m_store, X509_ASN_ENCODING, der.data(), size,
                                             CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
            ++m_count;
        }
    }
    if (m_count == 0)
        return;
    // The configuration as Windows 7 defines it (exclusive roots came with that version): a
    // later, larger size is refused by systems that do not know it.
    CERT_CHAIN_ENGINE_CONFIG config{};
    config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, dwExclusiveFlags);
    config.hExclusiveRoot = m_store;
    // Without an engine the count drops to zero, so Loaded() reports false and Accepts falls back
    // to the system's roots alone.
    if (!CertCreateCertificateChainEngine(&config, &m_engine))
        m_count = 0;
}

TrustedRoots::~TrustedRoots() {
    if (m_engine)
        CertFreeCertificateChainEngine(m_engine);
    if (m_store)
        CertCloseStore(m_store, 0);
}

bool TrustedRoots::Accepts(PCCERT_CONTEXT certificate, const std::wstring& host) const {
    // The system's roots are tried first; the added roots are consulted only when that fails and
    // an engine was created.
    return VerifiedBy(nullptr, certificate, host) ||
           (m_engine && VerifiedBy(m_engine, certificate, host));
}

}  // namespace tw::port::win32
