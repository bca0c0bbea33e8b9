// The identity that generate puts in a certificate for this host: its common name and its set of
// subjectAltName entries.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "openssl_handles.h"
#include "tls1_internal/alt_name.h"

namespace tls1 {
namespace tool {

struct HostIdentity {
    std::string commonName;
    std::vector<std::string> altNames;  // "DNS:name", "IP:address", in the certificate's order
};

// What the certificate names.
HostIdentity identityOf(const X509* certificate);

// Orders subjectAltName entries as peers tell them apart: a DNS name without regard to ASCII
// case, as DNS means it ("DNS:LOCALHOST" is "DNS:localhost"); an address as it is.
struct AltNameOrder {
    bool operator()(const std::string& first, const std::string& second) const;
};
using AltNameSet = std::set<std::string, AltNameOrder>;

struct DryRun {
    bool discovered = false;  // false when host discovery failed (the library logs why)
    HostIdentity identity;
    AltNameSet added;  // the entries of ALSO, as the certificate shows them
};

// What generate would put in a certificate now, with the entries ALSO after the host's own and
// the host's addresses LEFT_OUT left out (those of ignored interfaces; an entry of ALSO stays).
// The library's own host discovery and builder make a throwaway certificate over a small key,
// and its names are read back: so this follows every rule of theirs without repeating it.
DryRun identityForThisHost(const std::vector<internal::AltName>& also = {},
                           const std::vector<std::string>& leftOut = {});

// The subjectAltName entries as a set: order, repeats and a DNS name's case do not change what a
// peer accepts.
AltNameSet altNameSet(const HostIdentity& identity);

}  // namespace tool
}  // namespace tls1
