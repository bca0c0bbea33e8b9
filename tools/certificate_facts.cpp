/*
 * Parses certificates into owning X509 handles and turns their fields into plain strings and
 * flags. The readers borrow the certificate and copy what they find, so their results outlive it.
 * readFacts gathers everything by calling one helper per field; where a helper's OpenSSL call
 * fails, its usual answer is empty text, so one unreadable field does not cost the others.
 * OpenSSL's error queue is cleared once at the end of readFacts on behalf of those helpers.
 */
#include "certificate_facts.h"

#include <ctime>
#include <iomanip>
#include <sstream>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>

namespace tls1 {
namespace tool {
namespace {

// Copies by the stored length rather than up to a terminator, so a zero byte inside a name does
// not cut it short.
std::string bytesOf(const ASN1_STRING* text) {
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                       static_cast<std::size_t>(ASN1_STRING_length(text)));
}

std::string nameText(const X509_NAME* name) {
    const BioHandle memory(BIO_new(BIO_s_mem()));
    if (!memory) return {};
    // RFC 2253, but UTF-8 kept as it is rather than escaped byte by byte.
    X509_NAME_print_ex(memory.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    // The data belongs to the BIO and has no terminator, so it is copied by length before the
    // handle frees it.
    const long length = BIO_get_mem_data(memory.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string serialText(const X509* certificate) {
    // Goes through a BIGNUM because serial numbers can be far wider than a machine integer. The
    // hex has whole bytes: 10 gives "0A".
    const BignumHandle serial(ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr));
    if (!serial) return {};
    char* const hex = BN_bn2hex(serial.get());
    if (hex == nullptr) return {};
    std::string text(hex);
    OPENSSL_free(hex);
    return text;
}

std::string isoTime(const ASN1_TIME* time) {
    std::tm parts{};
    // Null is tested first because ASN1_TIME_to_tm() takes it to mean the current time. The parts
    // come back in UTC, which makes the fixed "Z" correct.
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) return {};
    std::ostringstream text;
    text << std::put_time(&parts, "%Y-%m-%dT%H:%M:%SZ");
    return text.str();
}

std::string hexPairs(const unsigned char* bytes, unsigned int length) {
    std::ostringstream text;
    text << std::hex << std::setfill('0');
    for (unsigned int i = 0; i < length; ++i) {
        if (i > 0) text << ':';
        // The width lasts for one output only and is set again for each byte, while hex and the
        // fill persist. The cast prints a number instead of a character: bytes 10 and 255 give
        // "0a:ff".
        text << std::setw(2) << static_cast<unsigned>(bytes[i]);
    }
    return text.str();
}

std::string sha256Fingerprint(const X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
    return hexPairs(digest, length);
}

std::string spkiPin(const X509* certificate) {
    unsigned char* der = nullptr;
    // Starting from a null pointer makes OpenSSL allocate the buffer, which is freed below before
    // the hash result is looked at, so both outcomes release it.
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
    if (length <= 0) return {};
    unsigned char digest[SHA256_DIGEST_LENGTH];
    const bool hashed = EVP_Digest(der, static_cast<std::size_t>(length), digest, nullptr,
                                   EVP_sha256(), nullptr) == 1;
    OPENSSL_free(der);
    if (!hashed) return {};
    // Four characters for each three bytes, and the terminating zero.
    unsigned char base64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    // 32 digest bytes make 11 groups of three, the last one padded, so 44 characters and the
    // terminator fill the 45 bytes exactly.
    EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
    return "sha256//" + std::string(reinterpret_cast<const char*>(base64));
}

// OpenSSL's own words for the entry, with "IP Address" shortened to the "IP" that the
// subjectAltName configuration text uses. Names given as text keep all their bytes.
std::string altNameText(GENERAL_NAME* name) {
    int type = 0;
    void* const value = GENERAL_NAME_get0_value(name, &type);
    if (type == GEN_DNS) return "DNS:" + bytesOf(static_cast<const ASN1_STRING*>(value));
    if (type == GEN_EMAIL) return "email:" + bytesOf(static_cast<const ASN1_STRING*>(value));
    if (type == GEN_URI) return "URI:" + bytesOf(static_cast<const ASN1_STRING*>(value));
    // Other kinds, such as IP addresses, are formatted by OpenSSL into a new list that must be
    // freed with its elements. A null list counts as -1 entries and gives empty text.
    STACK_OF(CONF_VALUE)* const parts = i2v_GENERAL_NAME(nullptr, name, nullptr);
    std::string text;
    for (int i = 0; i < sk_CONF_VALUE_num(parts); ++i) {
        const CONF_VALUE* const part = sk_CONF_VALUE_value(parts, i);
        const std::string label = part->name != nullptr ? part->name : "";
        text += (label == "IP Address" ? "IP" : label) + ":" + (part->value ? part->value : "");
    }
    sk_CONF_VALUE_pop_free(parts, X509V3_conf_free);
    return text;
}

}  // namespace

X509Handle parseCertificatePem(const std::string& pemText) {
    // The BIO reads the string's own memory without copying it, so the text must outlive the BIO,
    // as it does here.
    const BioHandle memory(BIO_new_mem_buf(pemText.data(), static_cast<int>(pemText.size())));
    if (!memory) return nullptr;
    X509Handle certificate(PEM_read_bio_X509(memory.get(), nullptr, nullptr, nullptr));
    // Text without a certificate leaves an error queued, which a later OpenSSL caller could
    // mistake for its own.
    ERR_clear_error();
    return certificate;
}

X509Handle parseCertificate(const std::string& bytes) {
    // The marker may stand anywhere, so explanatory text before the PEM block is accepted.
    if (bytes.find("-----BEGIN") != std::string::npos) return parseCertificatePem(bytes);
    const auto* next = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = next + bytes.size();
    // On success d2i_X509() moves next past the certificate; on failure next stays at the start.
    // Empty input leaves next equal to end, and the handle returned is then already null.
    X509Handle certificate(d2i_X509(nullptr, &next, static_cast<long>(bytes.size())));
    ERR_clear_error();
    // Trailing bytes make it something else that happens to start like a certificate.
    if (next != end) return nullptr;
    return certificate;
}

std::string pemText(const X509* certificate) {
    const BioHandle memory(BIO_new(BIO_s_mem()));
    std::string text;
    if (memory && PEM_write_bio_X509(memory.get(), const_cast<X509*>(certificate)) == 1) {
        char* data = nullptr;
        const long length = BIO_get_mem_data(memory.get(), &data);
        text.assign(data, static_cast<std::size_t>(length));
    }
    ERR_clear_error();
    return text;
}

bool signedByItself(const X509* certificate) {
    auto* const mutableCertificate = const_cast<X509*>(certificate);  // X509_verify's signature
    EVP_PKEY* const key = X509_get0_pubkey(certificate);
    // The cheap tests come first, so the signature is only checked when there is a key and the
    // names match. Validity dates play no part.
    const bool self =
        key != nullptr &&
        X509_NAME_cmp(X509_get_issuer_name(certificate), X509_get_subject_name(certificate)) == 0 &&
        X509_verify(mutableCertificate, key) == 1;
    ERR_clear_error();
    return self;
}

std::string commonName(const X509* certificate) {
    const X509_NAME* const subject = X509_get_subject_name(certificate);
    // Starting at -1 searches from the first entry, so the first common name wins when there are
    // several.
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0) return {};
    return bytesOf(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
}

std::vector<std::string> altNames(const X509* certificate) {
    const GeneralNamesHandle names(static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    const int count = sk_GENERAL_NAME_num(names.get());  // -1 without the extension
    std::vector<std::string> entries;
    // A count of -1 cast to size_t would ask for an enormous reservation and throw.
    entries.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        entries.push_back(altNameText(sk_GENERAL_NAME_value(names.get(), i)));
    }
    ERR_clear_error();
    return entries;
}

CertificateFacts readFacts(const X509* certificate) {
    CertificateFacts facts;
    facts.subject = nameText(X509_get_subject_name(certificate));
    facts.issuer = nameText(X509_get_issuer_name(certificate));
    facts.serial = serialText(certificate);
    facts.notBefore = isoTime(X509_get0_notBefore(certificate));
    facts.notAfter = isoTime(X509_get0_notAfter(certificate));
    // The comparison gives 0 for a time it cannot read, so such a date leaves the flag false.
    facts.notYetValid = X509_cmp_current_time(X509_get0_notBefore(certificate)) > 0;
    facts.altNames = altNames(certificate);
    // The key is borrowed from the certificate and not freed here. When it cannot be decoded,
    // keyType stays empty and keyBits 0, unlike "unknown", which means a key whose type has no
    // name.
    if (const EVP_PKEY* const key = X509_get0_pubkey(certificate)) {
        const char* const name = EVP_PKEY_get0_type_name(key);
        facts.keyType = name != nullptr ? name : "unknown";
        facts.keyBits = EVP_PKEY_get_bits(key);
    }
    // OpenSSL works out and caches the extension flags inside the certificate, hence the non-const
    // parameter.
    facts.isCa = (X509_get_extension_flags(const_cast<X509*>(certificate)) & EXFLAG_CA) != 0;
    facts.sha256Fingerprint = sha256Fingerprint(certificate);
    facts.spkiPin = spkiPin(certificate);
    ERR_clear_error();
    return facts;
}

}  // namespace tool
}  // namespace tls1
