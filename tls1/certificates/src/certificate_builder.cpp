/*
 * Generates an RSA key, builds an X509 certificate around it and signs it with that same key, then
 * writes both as PEM files. The certificate is filled in memory first: version, serial, validity,
 * public key, subject, extensions and issuer, with the signature last because it covers all of
 * these. Files are opened after signing, the certificate's before the key's. Ownership moves
 * through the handles, and the certificate is returned to the caller.
 */
#include "certificate_builder.h"

#include <stdexcept>
#include <vector>

#include <openssl/pem.h>

#include "direct_failure.h"

#include "openssl_errors.h"
#include "subject_alt_names.h"

using tls1::errors::assertNoOpenSslErrors;

namespace tls1 {
namespace {

constexpr int kKeyBits = 4096;
constexpr long kValiditySeconds = 31536000;  // 365 days

}  // namespace

int addExtension(X509* certificate, int nid, const std::string& text) {
    // OpenSSL takes the value as a mutable C string.
    std::vector<char> value(text.begin(), text.end());
    // X509V3_EXT_conf_nid reads up to a terminating NUL, which the copied range lacks.
    value.push_back('\0');
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate, as it is self-signed; no request or CRL takes
    // part.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    const X509ExtensionHandle extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.data()));
    if (!extension) return 0;
    // X509_add_ext stores a copy, so the handle still frees its own extension; -1 appends it after
    // those present.
    X509_add_ext(certificate, extension.get(), -1);
    return 1;
}

X509Handle createCertificate(const boost::filesystem::path& certificatePath,
                             const boost::filesystem::path& privateKeyPath,
                             const std::string& passphrase, const SystemInfo& host) {
    (void)passphrase;  // always empty: the key file is written without a passphrase
    const EvpPkeyHandle key(EVP_PKEY_new());
    const BignumHandle exponent(BN_new());
    assertNoOpenSslErrors(BN_set_word(exponent.get(), RSA_F4), "Failed to set exponent");
    RsaHandle rsaOwner(RSA_new());
    assertNoOpenSslErrors(RSA_generate_key_ex(rsaOwner.get(), kKeyBits, exponent.get(), nullptr),
                          "Failed to generate RSA key");
    // On success the key takes over the RSA object without adding a reference, so the handle must
    // let go of it; on failure the handle still frees it.
    assertNoOpenSslErrors(EVP_PKEY_assign_RSA(key.get(), rsaOwner.get()),
                          "Failed to assign RSA to pkey");
    RSA* const rsa = rsaOwner.release();  // the key owns it now

    X509Handle certificate(X509_new());
    // The encoded version counts from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValiditySeconds);
    X509_set_pubkey(certificate.get(), key.get());

    X509_NAME* const name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(host.hostName.c_str()), -1,
                               -1, 0);
    addExtension(certificate.get(), NID_subject_alt_name, subjectAltNames(host));
    addExtension(certificate.get(), NID_basic_constraints, "CA:TRUE");
    // Issuer equal to subject marks the certificate as self-issued; the name must be complete by
    // now, since it is copied.
    X509_set_issuer_name(certificate.get(), name);
    X509_sign(certificate.get(), key.get(), EVP_sha256());

    const BioHandle certificateFile(BIO_new_file(certificatePath.string().c_str(), "w"));
    if (!certificateFile) throwFailure("Failed to create certificate file.");
    assertNoOpenSslErrors(PEM_write_bio_X509(certificateFile.get(), certificate.get()),
                          "Failed to write certificate file.");
    {
        const BioHandle keyFile(BIO_new_file(privateKeyPath.string().c_str(), "w"));
        if (!keyFile) throwFailure("Failed to create private key file.");
        assertNoOpenSslErrors(
            PEM_write_bio_RSAPrivateKey(keyFile.get(), rsa, nullptr, nullptr, 0, nullptr, nullptr),
            "Failed to write private key file.");
    }
    return certificate;
}

}  // namespace tls1
