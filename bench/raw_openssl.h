// The raw side of each comparison: the same work as a library operation, done with OpenSSL calls
// alone, the way a caller who does without the library would write it.
#pragma once

#include <string>
#include <vector>

#include "openssl_handles.h"

namespace tls1 {
namespace bench {

// One line of Base64 of the bytes.
std::string encodeBase64Raw(const std::vector<unsigned char>& bytes);

// The bytes of one line of Base64 (padding removed from the count).
std::vector<unsigned char> decodeBase64Raw(const std::string& text);

// SHA-256 signature with a key already in memory, as one line of Base64.
std::string signRaw(EVP_PKEY* key, const std::string& message);

// The private key of a PEM key file.
EvpPkeyHandle readKeyRaw(const std::string& keyFile);

// The key read from its file, then the message signed with it.
std::string readKeyThenSignRaw(const std::string& keyFile, const std::string& message);

// True when the (already decoded) signature matches the message under the certificate's key.
bool verifyRaw(X509* certificate, const std::string& message,
               const std::vector<unsigned char>& signature);

// The first certificate of a PEM file, and of PEM text.
X509Handle readCertificateFileRaw(const std::string& certificateFile);
X509Handle readCertificateTextRaw(const std::string& pemText);

// The certificate as PEM text, written into memory.
std::string toPemRaw(X509* certificate);

// SHA-1 of the DER certificate, as lower-case hex pairs joined by ':'.
std::string fingerprintRaw(X509* certificate);

// What the certificate says of this host; looked up once, before any timing.
struct HostIdentity {
    std::string hostName;
    std::string subjectAltNames;  // "DNS:name,IP:127.0.0.1,IP:..."
};
HostIdentity lookUpHostIdentity();

// A new RSA-4096 key and self-signed certificate for the host, written as two PEM files. When
// given, searchSeconds receives the wall time of the key search alone (RSA_generate_key_ex).
X509Handle generateRaw(const HostIdentity& host, const std::string& certificateFile,
                       const std::string& keyFile, double* searchSeconds = nullptr);

}  // namespace bench
}  // namespace tls1
