#pragma once
// A certificate made at start for the loopback address, so that tests can trust exactly this
// server through the machine's trusted-roots.pem.
#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace twservice {

struct Certificate {
    std::unique_ptr<X509, void (*)(X509*)> cert{nullptr, X509_free};
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{nullptr, EVP_PKEY_free};
    std::string pem;  // the certificate in PEM form, for the clients' trust store
};

// A self-signed certificate for "localhost" and 127.0.0.1 (RSA 2048, valid 30 days from
// `notBeforeDays` ago). False with the reason in `problem` when OpenSSL refuses.
bool MakeCertificate(Certificate* out, std::string* problem, int notBeforeDays = 1,
                     int validDays = 30);

}  // namespace twservice
