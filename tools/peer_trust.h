// What a peer checks before it trusts a server's certificate on first use, and the file it keeps
// the trusted certificate in.
#pragma once

#include <string>

#include "certificate_facts.h"
#include "openssl_handles.h"
#include "peer_address.h"

namespace tls1 {
namespace tool {

// Empty when the certificate names the server's host (a DNS name among its subjectAltName
// entries, wildcards as TLS clients match them, or an IP address entry) and is valid now;
// otherwise why it will not do, e.g. "it does not name 'web.example' (it names DNS:other)".
std::string whyNotTrusted(const X509* certificate, const PeerAddress& server);

// What a user compares out of band: subject, names, validity, SHA-256 fingerprint and SPKI pin,
// as aligned "label: value" lines.
std::string trustSummary(const CertificateFacts& facts);

// The certificate's PEM text.
std::string pemOf(const X509* certificate);

// The certificate in a trusted file, read up to the tool's bound. The file is the tool's own,
// never a stream: one that is not a regular file (a FIFO, a device) is refused at once. Throws a
// usage ToolError naming the file and the cause.
X509Handle readTrustedFile(const std::string& path);

// The file a symbolic link at `path` leads to (through every link on the way, as an absolute
// path), so that a refresh replaces the file the administrator linked, in its own directory,
// and leaves the link; `path` itself when it is no link. Throws a usage ToolError when the link
// leads nowhere.
std::string trustedFileTarget(const std::string& path);

// Writes the PEM text to the file, mode 0644, crash-safe: a temporary file in the same
// directory, synced and renamed over it, so the file is always its old or its new whole self.
// Throws a usage ToolError with the system's reason; nothing is left behind.
void writeTrustedFile(const std::string& path, const std::string& pemText);

// True when both hold the same SubjectPublicKeyInfo: the same key.
bool sameKey(const X509* first, const X509* second);

// True when both are the same certificate, byte for byte in DER.
bool sameCertificate(const X509* first, const X509* second);

}  // namespace tool
}  // namespace tls1
