// The name constraints that let a self-signed certificate vouch only for its own names.
#pragma once

#include <openssl/x509.h>

namespace tls1 {

// Adds a critical nameConstraints extension to the certificate, built from the subjectAltName it
// holds already: each DNS name (a wildcard's "*." left off, which the name below covers) and each
// address (with a full mask: /32, /128) is a permitted subtree. A kind of name the certificate
// holds none of is excluded wholly, so a key trusted as an authority can vouch for no name but
// the certificate's own. Critical, so a verifier that cannot apply the constraints refuses the
// certificate as an issuer instead of taking it for an authority over every name. Throws
// std::runtime_error "Failed to add extension" when OpenSSL cannot make or add it.
void addOwnNameConstraints(X509* certificate);

}  // namespace tls1
