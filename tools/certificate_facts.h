// What a certificate says of itself, read with OpenSSL from its PEM text: the fields that users
// of `openssl x509 -text` look for.
#pragma once

#include <string>
#include <vector>

#include "openssl_handles.h"

namespace tls1 {
namespace tool {

struct CertificateFacts {
    std::string subject;  // RFC 2253 form, e.g. "CN=web.example"
    std::string issuer;
    std::string serial;     // upper-case hex, as `openssl x509 -serial` gives it
    std::string notBefore;  // UTC, ISO 8601: "2026-01-31T12:00:00Z"
    std::string notAfter;
    bool notYetValid = false;           // notBefore lies ahead
    std::vector<std::string> altNames;  // "DNS:web.example", "IP:192.0.2.7", ... in order
    std::string keyType;                // "RSA", "EC", "ED25519", ...
    int keyBits = 0;
    bool isCa = false;              // basicConstraints CA:TRUE
    std::string sha256Fingerprint;  // 32 lower-case hex pairs joined by ':'
    // "sha256//" and the Base64 of SHA-256 over the DER SubjectPublicKeyInfo: the pin that
    // curl's --pinnedpubkey and HTTP clients take.
    std::string spkiPin;
};

// The first certificate of the PEM text; null when there is none.
X509Handle parseCertificatePem(const std::string& pemText);

// The certificate a file holds, told by its content: PEM text (its first certificate), or else a
// DER certificate that is all of the bytes. Null when it is neither.
X509Handle parseCertificate(const std::string& bytes);

// The certificate as PEM text; empty when it cannot be written.
std::string pemText(const X509* certificate);

// True when the certificate names itself as its issuer and its signature verifies with its own
// public key: self-signed, as tls1-cert and `openssl req -x509` make them.
bool signedByItself(const X509* certificate);

// The certificate's subject common name as its bytes; empty when it has none.
std::string commonName(const X509* certificate);

// The subjectAltName entries, each as "TYPE:value"; empty when there is no such extension.
std::vector<std::string> altNames(const X509* certificate);

CertificateFacts readFacts(const X509* certificate);

}  // namespace tool
}  // namespace tls1
