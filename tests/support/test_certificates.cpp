/*
 * Builds keys and self-signed certificates with OpenSSL and carries them to and from PEM text and
 * files. makeCertificate signs with the key in its options or, when there is none, with the one
 * sharedRsaKey obtains from makeKey; the toPemText overloads turn the results into strings that
 * writeFile can store. A failed check throws std::runtime_error naming the step, so a broken
 * fixture stops the test at its cause.
 */
#include "test_certificates.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <boost/filesystem/operations.hpp>

namespace tls1 {
namespace test {
namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test fixture: ") + what);
}

void setTime(ASN1_TIME* field, long offset, const std::optional<std::string>& text) {
    // Given text wins over the offset and is stored unparsed, so a test can also plant a malformed
    // time.
    if (text) {
        const int type = text->size() == 13 ? V_ASN1_UTCTIME : V_ASN1_GENERALIZEDTIME;
        check(ASN1_STRING_set(field, text->data(), static_cast<int>(text->size())) == 1,
              "ASN1_STRING_set");
        // ASN1_STRING_set replaces only the bytes and their length, so the type has to be set by
        // hand to match the text.
        field->type = type;
        return;
    }
    // X509_time_adj_ex writes GeneralizedTime itself for years from 2050 on.
    check(X509_time_adj_ex(field, 0, offset, nullptr) != nullptr, "X509_time_adj_ex");
}

}  // namespace

EvpPkeyHandle makeKey(const std::string& kind) {
    OpenSslHandle<EVP_PKEY_CTX, EVP_PKEY_CTX_free> context(
        EVP_PKEY_CTX_new_id(kind == "ec-p256" ? EVP_PKEY_EC : EVP_PKEY_RSA, nullptr));
    check(context != nullptr, "EVP_PKEY_CTX_new_id");
    // The context must be initialised for key generation before the curve or the key size can be
    // set on it.
    check(EVP_PKEY_keygen_init(context.get()) == 1, "EVP_PKEY_keygen_init");
    if (kind == "ec-p256") {
        check(EVP_PKEY_CTX_set_ec_paramgen_curve_nid(context.get(), NID_X9_62_prime256v1) == 1,
              "curve");
    } else {
        // Any kind other than "ec-p256" and "rsa4096" ends up here as RSA with 2048 bits, a
        // misspelt one included.
        check(EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), kind == "rsa4096" ? 4096 : 2048) == 1,
              "bits");
    }
    // A null pointer makes EVP_PKEY_keygen allocate the key; the returned handle then owns it.
    EVP_PKEY* key = nullptr;
    check(EVP_PKEY_keygen(context.get(), &key) == 1, "EVP_PKEY_keygen");
    return EvpPkeyHandle(key);
}

EVP_PKEY* sharedRsaKey() {
    // Initialised on first use, once even when threads race. The static handle keeps ownership, so
    // callers must not free the pointer they get.
    static const EvpPkeyHandle key = makeKey("rsa2048");
    return key.get();
}

X509Handle makeCertificate(const CertificateOptions& options) {
    EVP_PKEY* const key = options.key != nullptr ? options.key : sharedRsaKey();
    X509Handle certificate(X509_new());
    check(certificate != nullptr, "X509_new");
    // The version field counts from zero, so 2 means v3.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), options.serial);
    setTime(X509_getm_notBefore(certificate.get()), options.notBeforeOffset, options.notBeforeText);
    setTime(X509_getm_notAfter(certificate.get()), options.notAfterOffset, options.notAfterText);
    check(X509_set_pubkey(certificate.get(), key) == 1, "X509_set_pubkey");
    // This pointer belongs to the certificate, so adding the entry edits the subject in place.
    X509_NAME* const name = X509_get_subject_name(certificate.get());
    check(X509_NAME_add_entry_by_txt(
              name, "CN", MBSTRING_ASC,
              reinterpret_cast<const unsigned char*>(options.commonName.c_str()), -1, -1, 0) == 1,
          "CN");
    // Issuer and subject are the same name and the key signs its own certificate, which makes it
    // self-signed. The name must be complete by now, because it is copied.
    X509_set_issuer_name(certificate.get(), name);
    // Signing comes last because the signature covers the fields set above. Success returns the
    // signature's length, hence the test for more than 0 rather than for 1.
    check(X509_sign(certificate.get(), key, EVP_sha256()) > 0, "X509_sign");
    return certificate;
}

std::string toPemText(X509* certificate, bool trusted) {
    const BioHandle bio(BIO_new(BIO_s_mem()));
    check(bio != nullptr, "BIO_new");
    check((trusted ? PEM_write_bio_X509_AUX(bio.get(), certificate)
                   : PEM_write_bio_X509(bio.get(), certificate)) == 1,
          "PEM_write");
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, which has no terminating NUL and goes away with
    // the handle, so the text is copied out by length.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string toPemText(EVP_PKEY* key) {
    const BioHandle bio(BIO_new(BIO_s_mem()));
    check(bio != nullptr, "BIO_new");
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "PEM_write_bio_PrivateKey");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

void writeFile(const boost::filesystem::path& path, const std::string& text) {
    // The native name (wide on Windows) names every file; narrow text may not.
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // One check covers both steps: a stream that failed to open also fails the write.
    check(static_cast<bool>(out), "write file");
}

std::string readFile(const boost::filesystem::path& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    check(static_cast<bool>(in), "open file");
    // Stream buffer iterators skip no whitespace, and an empty file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readTextFile(const boost::filesystem::path& path) {
    std::ifstream in(path.c_str());
    check(static_cast<bool>(in), "open file");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test
}  // namespace tls1
