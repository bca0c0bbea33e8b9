#include "host_identity.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include <openssl/err.h>

#include "certificate_facts.h"
#include "tls1_internal/entry.h"

namespace tls1 {
namespace tool {

HostIdentity identityOf(const X509* certificate) {
    return HostIdentity{commonName(certificate), altNames(certificate)};
}

DryRun identityForThisHost(const std::vector<internal::AltName>& also) {
    const internal::HostNames host = internal::discoverHost();
    // The key only has to sign; which kind does not change the names.
    const EvpPkeyHandle key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) throw std::bad_alloc();
    const X509Handle certificate = internal::buildCertificate(key.get(), host, also);
    ERR_clear_error();
    DryRun dryRun{
        !host.hostName.empty() || !host.addresses.empty(), identityOf(certificate.get()), {}};
    // The builder puts them last, in their order.
    const std::vector<std::string>& names = dryRun.identity.altNames;
    dryRun.added.insert(
        names.end() - static_cast<std::ptrdiff_t>(std::min(also.size(), names.size())),
        names.end());
    return dryRun;
}

std::set<std::string> altNameSet(const HostIdentity& identity) {
    return std::set<std::string>(identity.altNames.begin(), identity.altNames.end());
}

}  // namespace tool
}  // namespace tls1
