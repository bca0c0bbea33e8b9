/*
 * Parses PEM private keys and checks them against certificates. Reading from a path is just a file
 * read followed by the text parser, so both ways in refuse a key with the same messages.
 */
#include "private_key.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include "input_files.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

// Called only for an encrypted key: notes that a passphrase was wanted and gives none.
int refusePassphrase(char*, int, int, void* asked) {
    *static_cast<bool*>(asked) = true;
    // A negative length makes the PEM reader fail; without this callback OpenSSL's default one
    // would prompt on the terminal.
    return -1;
}

}  // namespace

EvpPkeyHandle readPrivateKey(const std::string& path) {
    return parsePrivateKey(readBytes(path, "private key file"), path);
}

EvpPkeyHandle parsePrivateKey(const std::string& text, const std::string& path) {
    const std::string role = "private key file";
    // The BIO reads the text in place without copying it, so the text must outlive it.
    const BioHandle memory(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!memory) throw std::bad_alloc();
    bool asked = false;
    EvpPkeyHandle key(PEM_read_bio_PrivateKey(memory.get(), nullptr, refusePassphrase, &asked));
    ERR_clear_error();
    if (key) return key;
    const std::string name = role + " " + describeInput(path);
    // The flag separates an encrypted key from unreadable text, since the reader returns null for
    // both.
    if (asked) {
        throw ToolError(name + " holds an encrypted key; tls1-cert uses only unencrypted keys",
                        kUsageError);
    }
    if (text.find("-----BEGIN CERTIFICATE-----") != std::string::npos) {
        throw ToolError(name + " holds a certificate, not a private key", kUsageError);
    }
    throw ToolError(name + " is not a private key (no readable PEM private key)", kUsageError);
}

bool keyBelongsTo(const X509* certificate, EVP_PKEY* key) {
    const bool belongs = X509_check_private_key(certificate, key) == 1;
    // A mismatch leaves entries in the error queue, which a later failure could otherwise report
    // as its own.
    ERR_clear_error();
    return belongs;
}

}  // namespace tool
}  // namespace tls1
