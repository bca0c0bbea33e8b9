#include "generation/certificate_builder.h"

#include <new>
#include <stdexcept>
#include <vector>

#include <openssl/err.h>

#include "files/certificate_files.h"
#include "generation/key_search_race.h"
#include "generation/own_name_constraints.h"
#include "host/common_name.h"
#include "host/subject_alt_names.h"
#include "tls1/errors/openssl_errors.h"

using tls1::errors::assertNoOpenSslErrors;

namespace tls1 {
namespace {

constexpr int kKeyBits = 4096;
constexpr long kValiditySeconds = 31536000;  // 365 days
// As the openssl command does: 159 random bits give a positive serial of at most 20 octets.
constexpr int kSerialBits = 159;
constexpr const char* kAddExtensionFailed = "Failed to add extension";

// An OpenSSL constructor answers a failed allocation with null.
template <typename Handle>
Handle nonNullOrBadAlloc(Handle handle) {
    if (!handle) throw std::bad_alloc();
    return handle;
}

// A serial that is never repeated in practice, so issuer and serial name one certificate even
// when a host regenerates its own.
void setRandomSerialNumber(X509* certificate) {
    const BignumHandle serial = nonNullOrBadAlloc(BignumHandle(BN_new()));
    do {
        assertNoOpenSslErrors(
            BN_rand(serial.get(), kSerialBits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY),
            "Failed to set serial number");
    } while (BN_is_zero(serial.get()));
    assertNoOpenSslErrors(
        BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)) != nullptr ? 1 : 0,
        "Failed to set serial number");
}

// The configuration text only for a host whose every value the builder checked itself (a plain
// host name, dotted IPv4 addresses) and no caller's names; otherwise the entries are made as
// values, so that no value can ever add or change an entry. Where OpenSSL makes no extension of the
// entries (an address it refuses), the certificate goes without one, unreported; an extension
// made that cannot be added fails the build.
void addSubjectAltNames(X509* certificate, const SystemInfo& host,
                        const std::vector<internal::AltName>& altNames) {
    if (altNames.empty() && isPlainHost(host)) {
        addExtension(certificate, NID_subject_alt_name, subjectAltNames(host));
    } else if (const GeneralNamesHandle names = subjectAltNameValues(host, altNames)) {
        assertNoOpenSslErrors(
            X509_add1_ext_i2d(certificate, NID_subject_alt_name, names.get(), 0, X509V3_ADD_APPEND),
            kAddExtensionFailed);
    }
    ERR_clear_error();  // what the refused text queued
}

// The subject's one entry, CN = the common name of the host; with no name at all (a dry run
// over an empty host record) the subject stays empty, as OpenSSL takes no empty common name.
void setSubjectName(X509* certificate, const SystemInfo& host) {
    const std::string commonName = commonNameOf(host.hostName);
    if (commonName.empty()) return;
    assertNoOpenSslErrors(
        X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                   -1, 0),
        "Failed to set subject name");
}

int oneWhenMade(const void* made) noexcept { return made != nullptr ? 1 : 0; }

}  // namespace

int addExtension(X509* certificate, int nid, const std::string& text) {
    // OpenSSL takes the value as a mutable C string.
    std::vector<char> value(text.begin(), text.end());
    value.push_back('\0');
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    const X509ExtensionHandle extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.data()));
    if (!extension) return 0;
    assertNoOpenSslErrors(X509_add_ext(certificate, extension.get(), -1), kAddExtensionFailed);
    return 1;
}

X509Handle buildCertificate(EVP_PKEY* key, const SystemInfo& host,
                            const std::vector<internal::AltName>& altNames, bool ownNamesOnly) {
    X509Handle certificate = nonNullOrBadAlloc(X509Handle(X509_new()));
    assertNoOpenSslErrors(X509_set_version(certificate.get(), 2), "Failed to set version");
    setRandomSerialNumber(certificate.get());
    assertNoOpenSslErrors(oneWhenMade(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0)),
                          "Failed to set validity");
    assertNoOpenSslErrors(
        oneWhenMade(X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValiditySeconds)),
        "Failed to set validity");
    assertNoOpenSslErrors(X509_set_pubkey(certificate.get(), key), "Failed to set public key");

    setSubjectName(certificate.get(), host);
    addSubjectAltNames(certificate.get(), host, altNames);
    // A text of the builder's own: OpenSSL making no extension of it is a failure too.
    assertNoOpenSslErrors(addExtension(certificate.get(), NID_basic_constraints, "CA:TRUE"),
                          kAddExtensionFailed);
    if (ownNamesOnly) addOwnNameConstraints(certificate.get());
    assertNoOpenSslErrors(
        X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get())),
        "Failed to set issuer name");
    // The signature's size, 0 when signing fails.
    assertNoOpenSslErrors(X509_sign(certificate.get(), key, EVP_sha256()) > 0 ? 1 : 0,
                          "Failed to sign certificate");
    return certificate;
}

X509Handle createCertificate(const boost::filesystem::path& certificatePath,
                             const boost::filesystem::path& privateKeyPath,
                             const std::string& passphrase, const SystemInfo& host,
                             const PairContents& contents, const KeySearchLimits& limits) {
    (void)passphrase;  // always empty: the key file is written without a passphrase
    // A mistaken name is told before seconds of key search.
    checkAltNames(contents.altNames);
    if (contents.keptKey != nullptr) {
        const RSA* const rsa = EVP_PKEY_get0_RSA(contents.keptKey);
        ERR_clear_error();  // what asking a key of another kind queued
        if (rsa == nullptr) throw std::runtime_error("The key to keep is not an RSA key.");
        X509Handle certificate =
            buildCertificate(contents.keptKey, host, contents.altNames, contents.ownNamesOnly);
        if (contents.keepKeyFile) {
            writeCertificateFile(certificatePath, certificate.get());
        } else {
            writeCertificateFiles(certificatePath, privateKeyPath, certificate.get(), rsa);
        }
        return certificate;
    }
    const EvpPkeyHandle key = nonNullOrBadAlloc(EvpPkeyHandle(EVP_PKEY_new()));
    const BignumHandle exponent = nonNullOrBadAlloc(BignumHandle(BN_new()));
    assertNoOpenSslErrors(BN_set_word(exponent.get(), RSA_F4), "Failed to set exponent");
    RsaHandle rsaOwner = nonNullOrBadAlloc(RsaHandle(RSA_new()));
    assertNoOpenSslErrors(generateRsaKeyRaced(rsaOwner, kKeyBits, exponent.get(), limits),
                          "Failed to generate RSA key");
    assertNoOpenSslErrors(EVP_PKEY_assign_RSA(key.get(), rsaOwner.get()),
                          "Failed to assign RSA to pkey");
    const RSA* const rsa = rsaOwner.release();  // the key owns it now

    X509Handle certificate =
        buildCertificate(key.get(), host, contents.altNames, contents.ownNamesOnly);
    writeCertificateFiles(certificatePath, privateKeyPath, certificate.get(), rsa);
    return certificate;
}

}  // namespace tls1
