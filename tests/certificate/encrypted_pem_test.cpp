// An encrypted certificate block must read as no certificate: the library never asks for a
// passphrase, neither on the terminal nor on standard input.
#include <cstdio>

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include "log_capture.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

std::string encryptedCertificateText(X509* certificate) {
    const BioHandle bio(BIO_new(BIO_s_mem()));
    unsigned char passphrase[] = "secret";
    EXPECT_EQ(
        PEM_ASN1_write_bio(reinterpret_cast<i2d_of_void*>(i2d_X509), PEM_STRING_X509, bio.get(),
                           certificate, EVP_aes_128_cbc(), passphrase, 6, nullptr, nullptr),
        1);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

TEST(EncryptedPem, IsNeverDecryptedWithAPassphraseFromStandardInput) {
    const test::TemporaryDirectory directory;
    const X509Handle certificate = test::makeCertificate();
    const std::string text = encryptedCertificateText(certificate.get());
    ASSERT_NE(text.find("Proc-Type: 4,ENCRYPTED"), std::string::npos);
    test::writeFile(directory / "encrypted.crt", text);

    // OpenSSL's default prompt would read this passphrase and decrypt the block.
    test::writeFile(directory / "passphrase.txt", "secret\nsecret\n");
    ASSERT_NE(std::freopen((directory / "passphrase.txt").string().c_str(), "r", stdin), nullptr);

    EXPECT_EQ(ICertificate::fromPublicKey(text), nullptr);

    const test::LogCapture capture;
    EXPECT_EQ(ICertificate::lookup(directory / "encrypted.crt", directory / "encrypted.key"),
              nullptr);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].message.rfind("Failed to read certificate file, at file: ", 0),
              0u);
}

}  // namespace
}  // namespace tls1
