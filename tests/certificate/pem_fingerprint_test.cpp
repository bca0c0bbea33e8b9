// PEM text and SHA-1 fingerprint, checked against what the openssl command writes.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/err.h>

#include "fingerprint_text.h"
#include "platform.h"
#include "shell_command.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

using test::hasFingerprintShape;
using test::quoted;
using test::runOpenssl;

struct Sample {
    std::string name;
    X509Handle certificate;
};

X509Handle certificateWith(EVP_PKEY* key, long serial) {
    test::CertificateOptions options;
    options.key = key;
    options.serial = serial;
    return test::makeCertificate(options);
}

bool digestHasByteBelow0x10(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha1(), digest, &length) != 1) return false;
    return std::any_of(digest, digest + length, [](unsigned char byte) { return byte < 0x10; });
}

// Certificates whose encodings and digests differ: RSA and EC keys, and one whose SHA-1 digest has
// a byte below 0x10, which must keep its leading zero.
std::vector<Sample> samples(EVP_PKEY* ecKey) {
    std::vector<Sample> list;
    list.push_back({"RSA-2048", certificateWith(nullptr, 1)});
    list.push_back({"EC P-256", certificateWith(ecKey, 2)});
    for (long serial = 3;; ++serial) {
        X509Handle certificate = certificateWith(nullptr, serial);
        if (digestHasByteBelow0x10(certificate.get())) {
            list.push_back({"digest byte below 0x10", std::move(certificate)});
            return list;
        }
    }
}

std::string derOf(X509* certificate) {
    const int length = i2d_X509(certificate, nullptr);
    std::string der(static_cast<std::size_t>(std::max(length, 0)), '\0');
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(certificate, &out);
    return der;
}

std::string withCrLf(const std::string& text) {
    std::string result;
    for (const char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

TEST(PemText, IsWhatOpensslWritesAndMakesAnEqualObject) {
    TLS1_SKIP_ON_WINDOWS("the openssl command is the peer");
    const test::TemporaryDirectory directory;
    const EvpPkeyHandle ecKey = test::makeKey("ec-p256");
    for (const Sample& sample : samples(ecKey.get())) {
        SCOPED_TRACE(sample.name);
        const auto der = directory / "certificate.der";
        const auto expected = directory / "expected.pem";
        test::writeFile(der, derOf(sample.certificate.get()));
        ASSERT_EQ(runOpenssl("x509 -inform DER -in " + quoted(der) + " -out " + quoted(expected))
                      .exitCode,
                  0);
        const std::string opensslText = test::readFile(expected);

        // Read from a file with CRLF line ends and text before the block; written back in
        // OpenSSL's own form.
        const auto file = directory / "certificate.crt";
        test::writeFile(file, "Issued for the tests\r\n" + withCrLf(opensslText));
        const auto loaded = ICertificate::lookup(file, {});
        ASSERT_NE(loaded, nullptr);
        const std::string pem = loaded->toPem();
        EXPECT_EQ(pem, opensslText);

        const auto copy = ICertificate::fromPublicKey(pem);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->toPem(), pem);
        EXPECT_EQ(copy->fingerprint(), loaded->fingerprint());
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

TEST(Fingerprint, IsOpensslsSha1FingerprintInLowerCase) {
    TLS1_SKIP_ON_WINDOWS("the openssl command is the peer");
    const test::TemporaryDirectory directory;
    const EvpPkeyHandle ecKey = test::makeKey("ec-p256");
    for (const Sample& sample : samples(ecKey.get())) {
        SCOPED_TRACE(sample.name);
        const std::string pem = test::toPemText(sample.certificate.get());
        const auto file = directory / "certificate.crt";
        test::writeFile(file, pem);
        // "sha1 Fingerprint=80:83:...:A6" and a line feed.
        const auto printed = runOpenssl("x509 -in " + quoted(file) + " -noout -fingerprint -sha1");
        ASSERT_EQ(printed.exitCode, 0);
        const std::size_t equals = printed.output.find('=');
        ASSERT_NE(equals, std::string::npos) << printed.output;
        std::string expected = printed.output.substr(equals + 1);
        expected.erase(expected.find_last_not_of('\n') + 1);
        std::transform(expected.begin(), expected.end(), expected.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

        const auto object = ICertificate::fromPublicKey(pem);
        ASSERT_NE(object, nullptr);
        const std::string fingerprint = object->fingerprint();
        EXPECT_EQ(fingerprint, expected);
        EXPECT_TRUE(hasFingerprintShape(fingerprint)) << fingerprint;
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

}  // namespace
}  // namespace tls1
