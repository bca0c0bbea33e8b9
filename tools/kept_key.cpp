#include "kept_key.h"

#include <openssl/err.h>

#include <optional>
#include <utility>

#include "certificate_facts.h"
#include "input_files.h"
#include "pair_generation.h"
#include "private_key.h"
#include "state_file.h"
#include "tls1_internal/entry.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

// The null key is what renewPair tests; the reason is only for telling the user.
KeyToKeep notKept(std::string reason) { return KeyToKeep{nullptr, std::move(reason)}; }

}  // namespace

KeyToKeep keyToKeep(const std::string& certificateFile, const std::string& privateKeyFile) {
    // The key is opened as the library opens the pair's files: a link put in its place (by
    // whoever else may make files in the directory) is not followed to a key of someone
    // else's, and a FIFO or a device is not waited on.
    EvpPkeyHandle key;
    try {
        const std::optional<std::string> text =
            readStateFile(privateKeyFile, "private key file", kMaxInputBytes);
        if (!text) return notKept("there is no key to keep");
        key = parsePrivateKey(*text, privateKeyFile);
    } catch (const ToolError& error) {
        return notKept(error.what());
    }
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
        const char* const type = EVP_PKEY_get0_type_name(key.get());
        return notKept(std::string("the key is ") + (type != nullptr ? type : "unknown") +
                       ", not RSA as this host's profile has it");
    }
    const int bits = EVP_PKEY_get_bits(key.get());
    if (bits < kKeptKeyMinimumBits) {
        return notKept("the key is RSA-" + std::to_string(bits) +
                       ", weaker than this host's profile");
    }
    // An old certificate that can be read must be of this key: the pair was whole.
    std::optional<std::string> certificate;
    try {
        certificate = readStateFile(certificateFile, "certificate file", kMaxInputBytes);
    } catch (const ToolError&) {
        // Unreadable: nothing to compare, as with no certificate.
    }
    if (certificate) {
        const X509Handle old = parseCertificatePem(*certificate);
        if (old && !keyBelongsTo(old.get(), key.get())) {
            return notKept("the key does not belong to the certificate");
        }
    }
    ERR_clear_error();
    return KeyToKeep{std::move(key), {}};
}

std::unique_ptr<ICertificate> renewOverKey(const std::string& name, const std::string& directory,
                                           EvpPkeyHandle key, internal::GenerationRequest request,
                                           LibraryLog& log) {
    request.key = std::move(key);
    // The key file already holds this key, so the generation is told to leave it alone.
    request.keepKeyFile = true;
    std::unique_ptr<ICertificate> certificate =
        internal::generate(name, directory, std::move(request)).get();
    if (!certificate) {
        throw ToolError("could not renew the certificate over the kept key in " +
                            quoted(directory) + ": " + log.takeCause("no cause was logged"),
                        kFailed);
    }
    return certificate;
}

Renewal renewPair(const std::string& name, const std::string& directory, bool keepKey,
                  internal::GenerationRequest request, LibraryLog& log) {
    Renewal renewal;
    if (keepKey) {
        KeyToKeep kept =
            keyToKeep(pairPath(directory, name, ".crt"), pairPath(directory, name, ".key"));
        if (kept.key) {
            // If this throws, the error goes to the caller; there is no falling back to a new key,
            // which would change the pin. request is moved only on this path, which returns, so
            // generatePair below still gets it whole.
            renewal.certificate =
                renewOverKey(name, directory, std::move(kept.key), std::move(request), log);
            renewal.keyKept = true;
            return renewal;
        }
        // Stays empty when keepKey was false, since no one asked for the old key.
        renewal.newKeyReason = std::move(kept.reason);
    }
    renewal.certificate = generatePair(name, directory, log, std::move(request));
    return renewal;
}

}  // namespace tool
}  // namespace tls1
