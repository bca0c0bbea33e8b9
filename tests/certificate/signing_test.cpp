// Signing with the key file: the text it gives, the peers that check it, the key files it reads
// and the ways it fails.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include "platform.h"
#include "shell_command.h"
#include "signer.h"

namespace tls1 {
namespace {

using test::failureOf;
using test::quoted;
using test::runOpenssl;

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Messages are raw bytes: zero bytes and bytes above 0x7f count like any other, and so does none.
std::vector<std::pair<std::string, std::string>> messages() {
    return {{"text", "Pay 100 to account 42"},
            {"zero bytes", std::string("\0a\0\0b\0", 6)},
            {"high bytes", "\x80\xff\xfe\x7f\xc3\xa9"},
            {"empty", ""},
            {"one mebibyte", std::string(1 << 20, 'm')}};
}

std::string keyPem(EVP_PKEY* key, bool traditional, const EVP_CIPHER* cipher = nullptr) {
    const BioHandle bio(BIO_new(BIO_s_mem()));
    static unsigned char passphrase[] = "secret";
    const int passphraseLength = cipher != nullptr ? 6 : 0;
    const int written =
        traditional ? PEM_write_bio_PrivateKey_traditional(bio.get(), key, cipher, passphrase,
                                                           passphraseLength, nullptr, nullptr)
                    : PEM_write_bio_PrivateKey(bio.get(), key, cipher, passphrase, passphraseLength,
                                               nullptr, nullptr);
    if (written != 1) throw std::runtime_error("test fixture: writing the key");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

TEST(Signing, GivesOneLineOfBase64ThatBothObjectsVerify) {
    const test::Signer& signer = test::rsa4096Signer();
    for (const auto& [name, message] : messages()) {
        SCOPED_TRACE(name);
        const std::string text = signer.holder->sign(message);
        // 512 signature bytes: 684 characters, the last group padded with one '='.
        EXPECT_EQ(text.size(), 684u);
        EXPECT_EQ(text.find_first_not_of(kBase64Alphabet), 683u) << text;
        EXPECT_EQ(text.back(), '=');
        EXPECT_EQ(signer.holder->sign(message), text) << "the padding has no random part";

        EXPECT_TRUE(signer.holder->verify(message, text));
        EXPECT_TRUE(signer.peer->verify(message, text));
        // The last byte changed, or for the empty message one zero byte added.
        std::string changed = message.empty() ? std::string(1, '\0') : message;
        if (!message.empty()) changed.back() = static_cast<char>(changed.back() ^ 0x01);
        EXPECT_FALSE(signer.peer->verify(changed, text));
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

TEST(Signing, AgreesWithOpensslDgstBothWays) {
    TLS1_SKIP_ON_WINDOWS("the openssl command is the peer");
    const test::Signer& signer = test::rsa4096Signer();
    const test::TemporaryDirectory directory;
    const std::string message("\0signed \x80\xff by both\0", 18);
    const auto messageFile = directory / "message.bin";
    test::writeFile(messageFile, message);

    // Ours, checked by openssl with the public key it takes from the certificate file.
    const std::string ours = signer.holder->sign(message);
    test::writeFile(directory / "ours.txt", ours);
    ASSERT_EQ(runOpenssl("base64 -d -A -in " + quoted(directory / "ours.txt") + " -out " +
                         quoted(directory / "ours.bin"))
                  .exitCode,
              0);
    ASSERT_EQ(runOpenssl("x509 -in " + quoted(signer.certificateFile) + " -pubkey -noout -out " +
                         quoted(directory / "public.pem"))
                  .exitCode,
              0);
    const auto checked =
        runOpenssl("dgst -sha256 -verify " + quoted(directory / "public.pem") + " -signature " +
                   quoted(directory / "ours.bin") + " " + quoted(messageFile));
    EXPECT_EQ(checked.exitCode, 0);
    EXPECT_EQ(checked.output, "Verified OK\n");

    // Theirs, made with the key file and Base64-encoded on one line, checked by both objects.
    ASSERT_EQ(runOpenssl("dgst -sha256 -sign " + quoted(signer.keyFile) + " -out " +
                         quoted(directory / "theirs.bin") + " " + quoted(messageFile))
                  .exitCode,
              0);
    ASSERT_EQ(runOpenssl("base64 -A -in " + quoted(directory / "theirs.bin") + " -out " +
                         quoted(directory / "theirs.txt"))
                  .exitCode,
              0);
    const std::string theirs = test::readFile(directory / "theirs.txt");
    EXPECT_TRUE(signer.holder->verify(message, theirs));
    EXPECT_TRUE(signer.peer->verify(message, theirs));
    // The scheme is deterministic, so both sides write the same text.
    EXPECT_EQ(theirs.substr(0, theirs.find_last_not_of('\n') + 1), ours);
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST(Signing, ReadsEveryUnencryptedKeyFileFormOfRsaAndEc) {
    const EvpPkeyHandle ecKey = test::makeKey("ec-p256");
    const struct {
        const char* name;
        EVP_PKEY* key;
        bool traditional;
    } cases[] = {{"RSA, PKCS #8", test::sharedRsaKey(), false},
                 {"RSA, traditional", test::sharedRsaKey(), true},
                 {"EC P-256, PKCS #8", ecKey.get(), false},
                 {"EC P-256, traditional", ecKey.get(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::Signer signer(c.key, keyPem(c.key, c.traditional));
        const std::string message = "signed with the key file";
        const std::string text = signer.holder->sign(message);
        EXPECT_TRUE(signer.peer->verify(message, text));
        EXPECT_FALSE(signer.peer->verify(message + ".", text));
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

// The most the library reads of a file: a key whose block ends within it signs however long the
// file is; one whose block ends past it, or never, is taken as holding no key.
TEST(Signing, ReadsTheKeyAtTheStartOfAFileOfAnySize) {
    constexpr std::size_t kReadLimit = std::size_t{4} << 20;
    const std::string keyText = keyPem(test::sharedRsaKey(), true);
    std::string endless = "-----BEGIN RSA PRIVATE KEY-----\n";
    while (endless.size() <= kReadLimit + 4096) endless += std::string(64, 'A') + "\n";
    const struct {
        const char* name;
        std::string content;
        bool signs;
    } cases[] = {
        {"up to the bound", keyText + std::string(kReadLimit - keyText.size(), '\n'), true},
        {"a mebibyte past the bound", keyText + std::string(kReadLimit + (1u << 20), '\n'), true},
        {"its block ending at the bound", std::string(kReadLimit - keyText.size(), '\n') + keyText,
         true},
        // The end line is cut in the middle.
        {"its block ending past the bound",
         std::string(kReadLimit + 10 - keyText.size(), '\n') + keyText, false},
        {"a block not ending within the bound", endless + "-----END RSA PRIVATE KEY-----\n",
         false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::Signer signer(test::sharedRsaKey(), c.content);
        if (c.signs) {
            EXPECT_TRUE(signer.peer->verify("m", signer.holder->sign("m")));
        } else {
            EXPECT_EQ(failureOf([&] { signer.holder->sign("m"); }),
                      "Failed to initialize signature.");
        }
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

TEST(SigningFailures, NoKeyFileToOpen) {
    const test::TemporaryDirectory directory;
    const auto certificateFile = directory / "signer.crt";
    test::writeFile(certificateFile, test::toPemText(test::makeCertificate().get()));
    const struct {
        const char* name;
        std::unique_ptr<ICertificate> object;
    } cases[] = {
        {"made from PEM text", ICertificate::fromPublicKey(test::readFile(certificateFile))},
        {"empty key path", ICertificate::lookup(certificateFile, {})},
        {"missing key file", ICertificate::lookup(certificateFile, directory / "missing.key")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.object, nullptr);
        EXPECT_EQ(failureOf([&] { c.object->sign("message"); }),
                  "Failed to create private key file.");
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

TEST(SigningFailures, KeyFileWithoutAUsablePrivateKey) {
    TLS1_SKIP_ON_WINDOWS("the openssl command is the peer");
    const std::string keyText = test::toPemText(test::sharedRsaKey());
    const test::TemporaryDirectory peerFiles;
    ASSERT_EQ(
        runOpenssl("genpkey -algorithm ed25519 -out " + quoted(peerFiles / "ed25519.key")).exitCode,
        0);
    const struct {
        const char* name;
        std::string keyFileText;
    } cases[] = {{"empty", ""},
                 {"a certificate", test::toPemText(test::makeCertificate().get())},
                 {"a damaged key", keyText.substr(0, keyText.find('\n', keyText.size() / 2) + 1) +
                                       "-----END PRIVATE KEY-----\n"},
                 {"encrypted, PKCS #8", keyPem(test::sharedRsaKey(), false, EVP_aes_256_cbc())},
                 {"encrypted, traditional", keyPem(test::sharedRsaKey(), true, EVP_aes_256_cbc())},
                 // A key OpenSSL reads, but one that does not sign with SHA-256.
                 {"Ed25519", test::readFile(peerFiles / "ed25519.key")}};
    // Offered a passphrase on standard input, OpenSSL's default prompt would take it (it reads
    // the terminal, where there is one) and sign; the library must ask for none.
    const auto passphraseFile = peerFiles / "passphrase.txt";
    test::writeFile(passphraseFile, "secret\n");
    ASSERT_NE(std::freopen(passphraseFile.string().c_str(), "r", stdin), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TemporaryDirectory directory;
        test::writeFile(directory / "signer.crt", test::toPemText(test::makeCertificate().get()));
        test::writeFile(directory / "signer.key", c.keyFileText);
        const auto object =
            ICertificate::lookup(directory / "signer.crt", directory / "signer.key");
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(failureOf([&] { object->sign("message"); }), "Failed to initialize signature.");
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

}  // namespace
}  // namespace tls1
