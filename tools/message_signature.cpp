/*
 * Signs and checks a message with SHA-256 through OpenSSL's EVP digest contexts. Both directions
 * run an init step, then digestMessage over the pieces that readPieces delivers, then a final
 * step; a key that fails at init is refused before the message is read. Signatures are Base64 text
 * to callers and raw bytes to OpenSSL. OpenSSL's error queue is state shared across the thread:
 * failureReason empties it after reading it, and verifyMessage empties it at its end, so that an
 * old entry is not told as a later failure's cause.
 */
#include "message_signature.h"

#include <stdexcept>
#include <vector>

#include <openssl/err.h>
#include <openssl/evp.h>

#include "input_files.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

constexpr const char* kMessageRole = "message file";

// OpenSSL's reason for the step that just failed, its queue then cleared.
std::string failureReason() {
    // The newest entry of the queue; 0 means that the queue is empty.
    const unsigned long error = ERR_peek_last_error();
    ERR_clear_error();
    const char* const reason = error != 0 ? ERR_reason_error_string(error) : nullptr;
    return reason != nullptr ? reason : "no reason given";
}

EvpMdContextHandle newContext() {
    EvpMdContextHandle context(EVP_MD_CTX_new());
    if (!context) throw std::bad_alloc();
    return context;
}

// Adds the message's bytes to the digest as they are read.
void digestMessage(EVP_MD_CTX* context, const std::string& message) {
    readPieces(message, kMessageRole, [context](const char* bytes, std::size_t count) {
        if (EVP_DigestUpdate(context, bytes, count) != 1) throw std::bad_alloc();
        return true;
    });
}

std::string encodeBase64(const std::vector<unsigned char>& bytes) {
    // Four characters for each three bytes begun: 256 bytes give 4 * (258 / 3) = 344.
    // EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// The bytes of Base64 text in groups of four with its padding at the end, as readSignature
// passes it.
std::vector<unsigned char> decodeBase64(const std::string& text) {
    std::vector<unsigned char> bytes(3 * (text.size() / 4));
    const int length =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (length < 0) return {};
    // EVP_DecodeBlock counts the bytes that the padding stands for too.
    const std::size_t padding = text.size() - text.find_last_not_of('=') - 1;
    // For 344 characters ending in two '=', length is 258 and 256 bytes remain.
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

}  // namespace

std::string signMessage(EVP_PKEY* key, const std::string& keyFile, const std::string& message) {
    const auto refuse = [&keyFile](const std::string& why) {
        return ToolError("cannot sign with private key file " + quoted(keyFile) + ": " + why,
                         kUsageError);
    };
    const EvpMdContextHandle context = newContext();
    if (EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1) {
        throw refuse("its key cannot make a SHA-256 signature (" + failureReason() + ")");
    }
    digestMessage(context.get(), message);
    std::size_t length = 0;
    // With no buffer this only tells the largest size the signature can have; the second call
    // signs.
    if (EVP_DigestSignFinal(context.get(), nullptr, &length) != 1) {
        throw refuse("the signature's length cannot be had (" + failureReason() + ")");
    }
    std::vector<unsigned char> signature(length);
    if (EVP_DigestSignFinal(context.get(), signature.data(), &length) != 1) {
        throw refuse("the signature cannot be made (" + failureReason() + ")");
    }
    // The second call set length to the bytes written, which can be fewer than the bound, as with
    // an ECDSA key.
    signature.resize(length);
    return encodeBase64(signature);
}

bool verifyMessage(const X509* certificate, const std::string& certificateName,
                   const std::string& signature, const std::string& message) {
    const EvpMdContextHandle context = newContext();
    // Borrowed from the certificate, so it is not freed here.
    EVP_PKEY* const key = X509_get0_pubkey(certificate);
    if (key == nullptr ||
        EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1) {
        throw ToolError("cannot verify with certificate " + certificateName +
                            ": its key cannot check a SHA-256 signature (" + failureReason() + ")",
                        kUsageError);
    }
    digestMessage(context.get(), message);
    const std::vector<unsigned char> bytes = decodeBase64(signature);
    // Both 0 (no match) and a negative result (another failure) count as no match.
    const bool matches = EVP_DigestVerifyFinal(context.get(), bytes.data(), bytes.size()) == 1;
    ERR_clear_error();
    return matches;
}

}  // namespace tool
}  // namespace tls1
