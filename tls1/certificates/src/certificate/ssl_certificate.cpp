#include "certificate/ssl_certificate.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <openssl/pem.h>
#include <boost/format.hpp>

#include "certificate/base64.h"
#include "common/direct_failure.h"
#include "files/key_file.h"
#include "tls1/errors/openssl_errors.h"

using tls1::errors::assertNoOpenSslErrors;

namespace tls1 {
namespace {

boost::filesystem::path preferred(boost::filesystem::path path) {
    path.make_preferred();
    return path;
}

// Whole seconds from `from` (null: now) to `to`; nothing when OpenSSL cannot read either time.
std::optional<std::chrono::seconds> secondsBetween(const ASN1_TIME* from, const ASN1_TIME* to) {
    int days = 0;
    int seconds = 0;
    if (ASN1_TIME_diff(&days, &seconds, from, to) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    return std::chrono::seconds(static_cast<std::int64_t>(days) * 86400 + seconds);
}

// The private key in the file, which is held open only while it is read, neither while the key
// is parsed nor while it signs: a renewal that replaces the file is not kept waiting (Windows
// refuses to replace a file that is open). Null when the file holds no key that can be read.
EvpPkeyHandle keyOfFile(const boost::filesystem::path& path) {
    KeyFile keyFile(path);
    if (!keyFile.isOpen()) throwFailure("Failed to create private key file.");
    return keyFile.privateKey();
}

}  // namespace

SslCertificate::SslCertificate(const boost::filesystem::path& certificatePath,
                               const boost::filesystem::path& privateKeyPath,
                               X509Handle certificate)
    : m_certificatePath(preferred(certificatePath)),
      m_privateKeyPath(preferred(privateKeyPath)),
      m_certificate(std::move(certificate)) {
    assert(m_certificate);
}

SslCertificate::SslCertificate(X509Handle certificate) : m_certificate(std::move(certificate)) {
    assert(m_certificate);
}

SslCertificate::~SslCertificate() = default;

bool SslCertificate::isValid() const {
    const auto untilNotBefore = secondsBetween(nullptr, X509_getm_notBefore(m_certificate.get()));
    // A notBefore that cannot be compared is never taken as reached.
    if (!untilNotBefore || *untilNotBefore > std::chrono::seconds::zero()) return false;
    // notAfter that cannot be compared gives a remaining validity of zero: not valid.
    return remainingValidity() > std::chrono::seconds::zero();
}

std::chrono::seconds SslCertificate::remainingValidity() const {
    return secondsBetween(nullptr, X509_getm_notAfter(m_certificate.get()))
        .value_or(std::chrono::seconds::zero());
}

std::string SslCertificate::toPem() const {
    const BioHandle bio(BIO_new(BIO_s_mem()));
    if (!bio) throwFailure("Failed to create BIO.");
    assertNoOpenSslErrors(PEM_write_bio_X509(bio.get(), m_certificate.get()),
                          "Failed to write certificate to BIO.");
    char* data = nullptr;
    const int length = static_cast<int>(BIO_get_mem_data(bio.get(), &data));
    // Read straight into the result. The string is zero-filled and one byte longer than the
    // BIO's content, and PEM text holds no zero byte, so cutting it at its first zero byte
    // leaves exactly what the read filled in, even when the read gives less.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    BIO_read(bio.get(), &text[0], length);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string SslCertificate::fingerprint() const {
    std::vector<unsigned char> digest(20, 0);
    unsigned int length = 0;
    assertNoOpenSslErrors(X509_digest(m_certificate.get(), EVP_sha1(), digest.data(), &length),
                          "Failed to get public key hash");
    digest.resize(length);

    // The format string is parsed once and used for every byte. Each byte is handed over as a
    // 16-bit number: as an unsigned char it would come out as the character itself, not as two
    // hex digits. Each byte goes through Boost.Format on purpose, though a hex table would be
    // shorter: the fingerprint's text is defined by the format "%1$02x".
    boost::format pair("%1$02x");
    std::string text;
    text.reserve(digest.size() * 3);
    for (const unsigned char byte : digest) {
        if (!text.empty()) text += ':';
        text += (pair % static_cast<std::uint16_t>(byte)).str();
    }
    return text;
}

std::string SslCertificate::sign(const std::string& message) const {
    const EvpMdContextHandle context(EVP_MD_CTX_new());
    if (!context) throwFailure("Failed to create message digest context.");
    // Opened, read and parsed on every call: no key is kept between calls, and a file replaced,
    // rewritten or made unreadable is seen at once. A null key fails below.
    const EvpPkeyHandle key = keyOfFile(m_privateKeyPath);
    assertNoOpenSslErrors(
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()),
        "Failed to initialize signature.");
    assertNoOpenSslErrors(EVP_DigestUpdate(context.get(), message.data(), message.size()),
                          "Failed to add message.");
    std::size_t length = 0;
    assertNoOpenSslErrors(EVP_DigestSignFinal(context.get(), nullptr, &length),
                          "Failed to get signature length.");
    std::vector<unsigned char> signature(length, 0);
    assertNoOpenSslErrors(EVP_DigestSignFinal(context.get(), signature.data(), &length),
                          "Failed to finalize signature.");
    signature.resize(length);
    return encodeBase64(signature);
}

bool SslCertificate::verify(const std::string& message, const std::string& signature) const {
    const EvpMdContextHandle context(EVP_MD_CTX_new());
    if (!context) throwFailure("Failed to create message digest context.");
    // A null key (none can be had from the certificate) fails below.
    const EvpPkeyHandle key(X509_get_pubkey(m_certificate.get()));
    assertNoOpenSslErrors(
        EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()),
        "Failed to init signature verification.");
    assertNoOpenSslErrors(EVP_DigestUpdate(context.get(), message.data(), message.size()),
                          "Failed to add message.");
    const std::vector<unsigned char> decoded = decodeBase64(signature);
    const int result = EVP_DigestVerifyFinal(context.get(), decoded.data(), decoded.size());
    // A mismatch queues an error; it is the answer, not a failure to pass on.
    ERR_clear_error();
    return result == 1;
}

// The stored paths are in preferred form already; they are made preferred again on the way out
// on purpose, so that a path handed out is preferred whatever set the member.
boost::filesystem::path SslCertificate::certificatePath() const {
    return preferred(m_certificatePath);
}

boost::filesystem::path SslCertificate::privateKeyPath() const {
    return preferred(m_privateKeyPath);
}

}  // namespace tls1
