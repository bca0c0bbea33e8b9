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

// Unless ANY_NAME, throws the usage ToolError of a store that would take FILE's certificate for
// an authority over names beyond its own, saying what installing it would grant. WHY follows
// "is a CA": what its key may vouch for there; empty when only the certificate's own names, and
// then nothing is thrown. REMEDY ends the message.
void requireOwnNamesOnly(const std::string& file, bool anyName, const std::string& store,
                         const std::string& readers, const std::string& why,
                         const std::string& remedy);

}  // namespace tool
}  // namespace tls1
