/*
 * Adapts the internal entry's types to the library's own discovery, certificate builder and
 * launcher, which do the work and decide how failures are reported.
 */
#include <utility>

#include "certificate/generation_launch.h"
#include "generation/certificate_builder.h"
#include "host/system_info.h"
#include "tls1_internal/entry.h"

namespace tls1 {
namespace internal {
namespace {

SystemInfo systemInfoOf(const HostNames& host) {
    SystemInfo info;
    info.hostName = host.hostName;
    info.addresses = host.addresses;
    return info;
}

}  // namespace

HostNames discoverHost() {
    SystemInfo host = getSystemInfo();
    // The fields are filled by position, host name first; a discovery without addresses passes
    // through as an empty list.
    return HostNames{std::move(host.hostName), std::move(host.addresses)};
}

X509Handle buildCertificate(EVP_PKEY* key, const HostNames& host,
                            const std::vector<AltName>& altNames) {
    return ::tls1::buildCertificate(key, systemInfoOf(host), altNames);
}

std::future<std::unique_ptr<ICertificate>> generate(const std::string& name,
                                                    const boost::filesystem::path& directory,
                                                    GenerationRequest request) {
    // Moved, not copied: the request may own a key through a single-owner handle.
    return launchGeneration(name, directory, std::move(request));
}

}  // namespace internal
}  // namespace tls1
