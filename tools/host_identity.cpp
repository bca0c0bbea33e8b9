/*
 * Reads the names a certificate carries, and works out those a new certificate for this host would
 * carry. For the latter, the discovered names go through the library's builder and the result is
 * read back by the same function as an existing certificate, so both can be compared as sets.
 */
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

DryRun identityForThisHost(const std::vector<internal::AltName>& also,
                           const std::vector<std::string>& leftOut) {
    internal::HostNames host = internal::discoverHost();
    // Taken before the filter below, so a host whose addresses are all left out still counts as
    // discovered.
    const bool discovered = !host.hostName.empty() || !host.addresses.empty();
    host.addresses.remove_if([&leftOut](const std::string& address) {
        return std::find(leftOut.begin(), leftOut.end(), address) != leftOut.end();
    });
    // The key only has to sign; which kind does not change the names.
    const EvpPkeyHandle key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) throw std::bad_alloc();
    const X509Handle certificate = internal::buildCertificate(key.get(), host, also);
    ERR_clear_error();
    DryRun dryRun{discovered, identityOf(certificate.get()), {}};
    // The builder puts them last, in their order.
    const std::vector<std::string>& names = dryRun.identity.altNames;
    // With 5 names and 2 in also, this adds those at indexes 3 and 4; the min keeps the start from
    // falling before begin() when the certificate shows fewer names than also holds.
    dryRun.added.insert(
        names.end() - static_cast<std::ptrdiff_t>(std::min(also.size(), names.size())),
        names.end());
    return dryRun;
}

namespace {

bool isDnsEntry(const std::string& entry) { return entry.rfind("DNS:", 0) == 0; }

char foldedAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool AltNameOrder::operator()(const std::string& first, const std::string& second) const {
    // The "DNS:" prefix settles a mixed pair, so this exact comparison agrees with the folded one
    // below and the order stays consistent, as std::set needs.
    if (!isDnsEntry(first) || !isDnsEntry(second)) return first < second;
    return std::lexicographical_compare(
        first.begin(), first.end(), second.begin(), second.end(),
        [](char a, char b) { return foldedAscii(a) < foldedAscii(b); });
}

AltNameSet altNameSet(const HostIdentity& identity) {
    return AltNameSet(identity.altNames.begin(), identity.altNames.end());
}

}  // namespace tool
}  // namespace tls1
