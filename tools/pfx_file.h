// A certificate and its private key as one PKCS #12 (PFX) file: the form Windows' certificate
// store, IIS and Java's keytool import a pair in.
#pragma once

#include <string>

#include "openssl_handles.h"

namespace tls1 {
namespace tool {

// What protects the file, as its summary line tells an administrator (an importer older than
// Windows 10 1709 or Server 2019 reads none of it; the file is not weakened for them).
constexpr const char* kPfxProtection =
    "AES-256-CBC, PBKDF2 with HMAC-SHA256, a SHA-256 MAC, 2048 iterations";

// The DER bytes of a PFX holding the certificate and the key, the key shrouded and the
// certificate encrypted with the password, and the whole under a MAC with it; friendlyName
// labels both bags. Throws a ToolError (exit 1) when OpenSSL cannot make it.
std::string pfxBytes(X509* certificate, EVP_PKEY* key, const std::string& password,
                     const std::string& friendlyName);

}  // namespace tool
}  // namespace tls1
