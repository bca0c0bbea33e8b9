// The certificate a TLS server presents, taken with OpenSSL's libssl (the tool's alone: the
// library itself uses libcrypto only). Nothing about it is trusted here; the caller decides.
#pragma once

#include <chrono>

#include "openssl_handles.h"
#include "peer_address.h"

namespace tls1 {
namespace tool {

// How long connecting, and then the handshake, may each take unless the user says otherwise.
constexpr std::chrono::seconds kServerTimeout{20};

// Connects to the server (SNI = its host when that is a name, none for an address), completes
// a TLS handshake without verifying the server, and returns the certificate it presented.
// Connecting and the handshake may each take up to `limit`. Throws a usage ToolError (status 2)
// with the reason when the server cannot be reached, the handshake fails or times out, or the
// server presents no certificate.
X509Handle fetchServedCertificate(const PeerAddress& server, std::chrono::seconds limit);

}  // namespace tool
}  // namespace tls1
