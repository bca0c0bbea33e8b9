// ensure --keep-key: a renewal that issues the new certificate over the key already in the pair's
// key file, so that the SPKI pin peers follow stays, and leaves that file as it is.
#pragma once

#include <memory>
#include <string>

#include "library_log.h"
#include "openssl_handles.h"
#include "tls1/certificate.h"
#include "tls1_internal/entry.h"

namespace tls1 {
namespace tool {

// The key a renewal can keep: RSA of at least this many bits, as a generation makes.
constexpr int kKeptKeyMinimumBits = 4096;

struct KeyToKeep {
    EvpPkeyHandle key;   // null when the key cannot be kept
    std::string reason;  // why not, e.g. "the key is RSA-2048, weaker than this host's profile"
};

// The pair's key when it can carry the new certificate: readable, the private half of the old
// certificate's key (when there is a readable certificate to compare), RSA of at least
// kKeptKeyMinimumBits; otherwise why not.
KeyToKeep keyToKeep(const std::string& certificateFile, const std::string& privateKeyFile);

// A new certificate for this host over the key, made by the library's own builder with what the
// request adds (names beyond the host's own), written over DIR/NAME.crt alone. Throws a
// ToolError (exit 1) with the library's cause when that fails.
std::unique_ptr<ICertificate> renewOverKey(const std::string& name, const std::string& directory,
                                           EvpPkeyHandle key, internal::GenerationRequest request,
                                           LibraryLog& log);

struct Renewal {
    std::unique_ptr<ICertificate> certificate;
    bool keyKept = false;
    std::string newKeyReason;  // with keepKey: why a new key was made all the same
};

// Renews the pair DIR/NAME with what the request adds: over its key when keepKey and keyToKeep
// allows, else with a new key (generatePair). Throws as either does.
Renewal renewPair(const std::string& name, const std::string& directory, bool keepKey,
                  internal::GenerationRequest request, LibraryLog& log);

}  // namespace tool
}  // namespace tls1
