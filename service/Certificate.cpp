/*
 * Makes a self-signed RSA 2048 certificate for localhost and 127.0.0.1. The key and certificate
 * are created, given a serial, a validity period and a subject that also serves as issuer, marked
 * as a CA, signed with SHA-256 and written out as PEM.
 */
#include "Certificate.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

namespace twservice {
namespace {

bool AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as both issuer and subject, as a self-signed certificate needs for
    // the subject key identifier.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    // X509_add_ext stores a copy, so the extension made here is freed either way.
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

}  // namespace

bool MakeCertificate(Certificate* out, std::string* problem, int notBeforeDays, int validDays) {
    out->key.reset(EVP_RSA_gen(2048));
    out->cert.reset(X509_new());
    if (!out->key || !out->cert) {
        *problem = "cannot make a key";
        return false;
    }
    X509* cert = out->cert.get();
    // Version value 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    // The serial is the current time in seconds.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(time(nullptr)));
    X509_gmtime_adj(X509_getm_notBefore(cert), -static_cast<long>(notBeforeDays) * 86400);
    // notAfter is counted from now. With the defaults 1 and 30, the certificate is valid from one
    // day ago until 29 days ahead, 30 days in all.
    X509_gmtime_adj(X509_getm_notAfter(cert), static_cast<long>(validDays - notBeforeDays) * 86400);
    X509_set_pubkey(cert, out->key.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("twservice"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    if (!AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE") ||
        !AddExtension(cert, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1") ||
        !AddExtension(cert, NID_subject_key_identifier, "hash") ||
        X509_sign(cert, out->key.get(), EVP_sha256()) == 0) {
        *problem = "cannot sign the certificate";
        return false;
    }
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    out->pem.assign(data, static_cast<size_t>(size));
    BIO_free(bio);
    return true;
}

}  // namespace twservice
