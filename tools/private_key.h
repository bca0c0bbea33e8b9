// The private key file a command is given, read by the tool itself so that a key that cannot be
// used is refused with its cause before the library is asked to sign with it.
#pragma once

#include <string>

#include "openssl_handles.h"

namespace tls1 {
namespace tool {

// The unencrypted private key in the PEM file. Throws a usage ToolError naming the file and the
// cause: the system's reason when it cannot be read, "an encrypted key" (no passphrase is asked),
// or "not a private key".
EvpPkeyHandle readPrivateKey(const std::string& path);

// The key in TEXT, read from PATH, refused as readPrivateKey refuses it.
EvpPkeyHandle parsePrivateKey(const std::string& text, const std::string& path);

// True when the key is the private half of the certificate's public key.
bool keyBelongsTo(const X509* certificate, EVP_PKEY* key);

}  // namespace tool
}  // namespace tls1
