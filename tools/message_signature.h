// The SHA-256 signature of a message file (or standard input), made and checked while the message
// is read, so that a message of any size takes little memory. With the same key and bytes it is
// the signature the library's sign gives (OpenSSL's default scheme with no parameter set:
// RSASSA-PKCS1-v1_5 for an RSA key), as one line of Base64 without a line end.
#pragma once

#include <string>

#include "openssl_handles.h"

namespace tls1 {
namespace tool {

// The Base64 signature of the message's bytes with the key read from keyFile (named in the
// message of a key that cannot sign). Throws a usage ToolError when the message cannot be read
// or the key cannot make such a signature.
std::string signMessage(EVP_PKEY* key, const std::string& keyFile, const std::string& message);

// Whether the Base64 signature (one line, as readSignature gives it) is the certificate's key's
// signature of the message's bytes. Throws a usage ToolError when the message cannot be read or
// the certificate's key cannot check such a signature (certificateName names it).
bool verifyMessage(const X509* certificate, const std::string& certificateName,
                   const std::string& signature, const std::string& message);

}  // namespace tool
}  // namespace tls1
