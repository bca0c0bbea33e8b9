// What a trusted certificate's key may vouch for, as an issuer, to a verifier that takes the
// certificate for an authority (an anchor of Debian's store, a Java keystore's entry).
#pragma once

#include <string>

#include <openssl/x509.h>

namespace tls1 {
namespace tool {

// Whether verifiers take certificates its key signed: it is a CA (basicConstraints CA:TRUE, or
// a v1 certificate, as OpenSSL counts them). One that is not vouches for itself alone.
bool isAuthority(X509* certificate);

// Empty when the key can vouch for no name but the certificate's own: it is no authority, or
// its nameConstraints permit only DNS names and addresses it holds itself and constrain both
// kinds. Otherwise what it may vouch for beyond them, as a list: "any DNS name, any address",
// "DNS names under other.example" ...
std::string authorityBeyondOwnNames(X509* certificate);

}  // namespace tool
}  // namespace tls1
