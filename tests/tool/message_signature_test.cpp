// The tool signs and verifies a message as it reads it, with OpenSSL directly: its signature must
// be the library's for the same bytes and key, and each side must accept the other's.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "message_signature.h"
#include "temporary_directory.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace test {
namespace {

// Pieces of 64 KiB are read at a time: messages end on either side of a piece's end.
const std::size_t kPiece = 65536;

std::string messageOf(std::size_t length) {
    std::string message(length, '\0');
    for (std::size_t i = 0; i < length; ++i) message[i] = static_cast<char>(i * 7 % 256);
    return message;
}

class ToolMessageSignature : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        key = makeKey(GetParam());
        CertificateOptions options;
        options.key = key.get();
        certificate = makeCertificate(options);
        writeFile(directory / "pair.crt", toPemText(certificate.get()));
        writeFile(directory / "pair.key", toPemText(key.get()));
        library = ICertificate::lookup(directory / "pair.crt", directory / "pair.key");
        ASSERT_TRUE(library);
    }

    std::string messageFile(const std::string& message) const {
        const std::string path = (directory / "message.bin").string();
        writeFile(path, message);
        return path;
    }

    TemporaryDirectory directory;
    EvpPkeyHandle key;
    X509Handle certificate;
    std::unique_ptr<ICertificate> library;
};

TEST_P(ToolMessageSignature, SignsAndVerifiesAsTheLibraryDoes) {
    const bool deterministic = std::string(GetParam()) != "ec-p256";
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{5}, kPiece - 1, kPiece, kPiece + 1, 3 * kPiece + 7}) {
        SCOPED_TRACE("message of " + std::to_string(length) + " bytes");
        const std::string message = messageOf(length);
        const std::string file = messageFile(message);
        const std::string signature = tool::signMessage(key.get(), "pair.key", file);
        const std::string librarySignature = library->sign(message);
        // PKCS #1 v1.5 has no random part: the same text; ECDSA's differ every time.
        if (deterministic) {
            EXPECT_EQ(signature, librarySignature);
        }
        EXPECT_TRUE(library->verify(message, signature));
        EXPECT_TRUE(tool::verifyMessage(certificate.get(), "pair.crt", librarySignature, file));

        std::string changed = message + "!";
        changed[0] = static_cast<char>(changed[0] ^ 1);
        EXPECT_FALSE(tool::verifyMessage(certificate.get(), "pair.crt", librarySignature,
                                         messageFile(changed)));
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, ToolMessageSignature, ::testing::Values("rsa2048", "ec-p256"));

}  // namespace
}  // namespace test
}  // namespace tls1
