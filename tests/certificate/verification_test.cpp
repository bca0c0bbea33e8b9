// Verification of Base64 signature texts: what it accepts, what it answers with false, and the
// one way it fails.
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <openssl/err.h>

#include "platform.h"
#include "shell_command.h"
#include "signer.h"

namespace tls1 {
namespace {

using test::failureOf;
using test::quoted;
using test::runOpenssl;

std::string wrappedAt64(const std::string& text) {
    std::string wrapped;
    for (std::size_t i = 0; i < text.size(); i += 64) wrapped += text.substr(i, 64) + "\n";
    return wrapped;
}

std::string urlSafe(std::string text) {
    for (char& c : text) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return text;
}

// Bytes 1 to 255 at random: no zero byte ends the text early.
std::string garbage(std::size_t size) {
    std::mt19937 generator(4);
    std::uniform_int_distribution<int> byte(1, 255);
    std::string text(size, '\0');
    for (char& c : text) c = static_cast<char>(byte(generator));
    return text;
}

TEST(Verification, AnswersEverySignatureTextWithoutThrowing) {
    const test::Signer& signer = test::rsa4096Signer();
    const std::string message = "the signed message";
    const std::string text = signer.holder->sign(message);
    std::string firstChanged = text;
    firstChanged[0] = text[0] == 'A' ? 'B' : 'A';
    std::string starInside = text;
    starInside[text.size() / 2] = '*';
    ASSERT_NE(urlSafe(text), text) << "the signature text has neither '+' nor '/'";

    const struct {
        const char* name;
        std::string signature;
        bool expected;
    } cases[] = {{"as made", text, true},
                 {"one LF appended", text + "\n", true},
                 {"one CRLF appended", text + "\r\n", true},
                 {"wrapped at 64 characters", wrappedAt64(text), false},
                 {"without its '=' padding", text.substr(0, text.size() - 1), false},
                 {"first character changed", firstChanged, false},
                 {"a '*' inside", starInside, false},
                 {"URL-safe alphabet", urlSafe(text), false},
                 {"empty", "", false},
                 {"truncated", text.substr(0, 600), false},
                 {"one mebibyte of Base64", std::string(1 << 20, 'A'), false},
                 {"one mebibyte of garbage", garbage(1 << 20), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool answer = !c.expected;
        EXPECT_NO_THROW(answer = signer.peer->verify(message, c.signature));
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

// An ECDSA signature is DER inside the Base64: text that decodes to no such structure is answered
// by OpenSSL with -1, not 0, and is as false as a signature that does not match.
TEST(Verification, MalformedSignaturesOfAnEcKeyAreFalse) {
    const EvpPkeyHandle key = test::makeKey("ec-p256");
    const test::Signer signer(key.get());
    const std::string message = "signed by an EC key";
    const std::string text = signer.holder->sign(message);
    // A character in the middle carries signature bits whatever the length: near the end it may
    // carry only the padding bits of a last group, which a decoder may ignore.
    std::string changed = text;
    changed[text.size() / 2] = text[text.size() / 2] == 'A' ? 'B' : 'A';
    const struct {
        const char* name;
        std::string signature;
        bool expected;
    } cases[] = {{"as made", text, true},
                 {"AAAA", "AAAA", false},
                 {"truncated", text.substr(0, 40), false},
                 {"junk", "bm90IGEgc2lnbmF0dXJlIGF0IGFsbA==", false},
                 {"a changed byte", changed, false},
                 {"empty", "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool answer = !c.expected;
        EXPECT_NO_THROW(answer = signer.peer->verify(message, c.signature));
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

TEST(Verification, AnswersFalseForACertificateOfAnotherKey) {
    const test::Signer signer(test::sharedRsaKey());
    const std::string message = "signed by the other key";
    const std::string text = signer.holder->sign(message);
    const EvpPkeyHandle otherKey = test::makeKey("rsa2048");
    test::CertificateOptions options;
    options.key = otherKey.get();
    const auto other =
        ICertificate::fromPublicKey(test::toPemText(test::makeCertificate(options).get()));
    ASSERT_NE(other, nullptr);
    bool answer = true;
    EXPECT_NO_THROW(answer = other->verify(message, text));
    EXPECT_FALSE(answer);
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST(VerificationFailures, CertificateWhoseKeyDoesNotVerifyWithSha256) {
    TLS1_SKIP_ON_WINDOWS("the openssl command is the peer");
    // An Ed25519 certificate: its key is read, but verification with SHA-256 cannot start.
    const test::TemporaryDirectory directory;
    const auto key = directory / "ed25519.key";
    const auto certificate = directory / "ed25519.crt";
    ASSERT_EQ(runOpenssl("genpkey -algorithm ed25519 -out " + quoted(key)).exitCode, 0);
    ASSERT_EQ(runOpenssl("req -x509 -new -key " + quoted(key) + " -subj /CN=peer -days 1 -out " +
                         quoted(certificate))
                  .exitCode,
              0);
    const auto object = ICertificate::fromPublicKey(test::readFile(certificate));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(failureOf([&] { object->verify("message", "AAAA"); }),
              "Failed to init signature verification.");
    EXPECT_EQ(ERR_peek_error(), 0u);
}

}  // namespace
}  // namespace tls1
