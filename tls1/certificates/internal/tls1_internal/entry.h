// The library's internal entry: what the tls1-cert tool needs beyond the public interface. NOT
// the public interface: the shared library does not export it, this header is not installed, its
// functions may change with any commit, and only programs of this build (the tool) use it. Link
// the CMake target tls1::internal_entry (the library's static twin: the program then holds the
// one copy of the library's code and state, its component log, its count of running
// generations, its key search slots, and must not load the shared library as well) and include
// "tls1_internal/entry.h".
//
// Examples:
//   // The names generate would give a certificate now, without writing anything:
//   const tls1::internal::HostNames host = tls1::internal::discoverHost();
//   X509Handle dryRun = tls1::internal::buildCertificate(someKey.get(), host, {});
//
//   // ensure --keep-key: a new certificate over the key already in the pair's key file, which
//   // is left as it is.
//   tls1::internal::GenerationRequest request;
//   request.key = std::move(keyReadFromTheKeyFile);  // RSA; the caller checked it fits
//   request.keepKeyFile = true;
//   auto pending = tls1::internal::generate(name, directory, std::move(request));
//
//   // generate --also NAME: a new key (as generate makes it) and extra subjectAltName entries.
//   tls1::internal::GenerationRequest request;
//   request.altNames = {{tls1::internal::AltName::Kind::Dns, "www.example.test"},
//                       {tls1::internal::AltName::Kind::Ip, "2001:db8::1"}};
//   auto pending = tls1::internal::generate(name, directory, std::move(request));
#pragma once

#include <future>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "openssl_handles.h"
#include "tls1/certificate.h"
#include "tls1_internal/alt_name.h"

namespace tls1 {
namespace internal {

// This host as a generation names it: the subject's common name comes from hostName, the
// subjectAltName from hostName then each address, in this order.
struct HostNames {
    std::string hostName;              // empty after a failed discovery
    std::list<std::string> addresses;  // "127.0.0.1" first; empty after a failed discovery
};

// Discovers the host as generate does at this moment. A failure of the socket layer or of a
// lookup is logged to "tls" (one line) and gives empty HostNames; a generation refuses to write
// a pair then (addresses empty), and so should a caller.
HostNames discoverHost();

// The certificate a generation builds over `key` (any key that signs with SHA-256: an EC key is
// quick for a dry run) for `host`: v3, random serial, valid from now for 365 days, CN from the
// host name, subjectAltName (the host's entries, then `altNames` in their order), basicConstraints
// CA:TRUE, SHA-256. Nothing is written or logged. Throws std::runtime_error with the failed step's
// message ("Failed to add extension", ...; "Invalid subjectAltName entry: IP:<value>" for an Ip
// entry of `altNames` that is no IPv4 or IPv6 address, "... DNS:" for an empty Dns entry); the
// OpenSSL error queue is left empty.
X509Handle buildCertificate(EVP_PKEY* key, const HostNames& host,
                            const std::vector<AltName>& altNames);

// What a generation makes beyond what ICertificate::generate makes.
struct GenerationRequest {
    // Empty: a new RSA-4096 key from the key search race, as generate makes it. Otherwise the
    // RSA key the certificate is made over; it is written to the key file again (as a new key
    // would be, with the replaced file's rights kept), so the pair stays whole and matching. A
    // key that is not RSA fails the generation ("The key to keep is not an RSA key.").
    EvpPkeyHandle key;
    // With a key: the pair's key file holds that key already (the caller read it from there and
    // checked it), and only the certificate file is replaced, under the rules for a replaced
    // file; the key file is never opened, so its bytes, inode, owner, mode and access list stay.
    bool keepKeyFile = false;
    // Entries after the host's own, as buildCertificate takes them. A bad entry fails the
    // generation before any key is made, logged like any other failure.
    std::vector<AltName> altNames;
    // Addresses of the host's own that the certificate leaves out, as discovery writes them
    // ("172.17.0.1"): those of interfaces the caller ignores. An entry of altNames stays.
    std::vector<std::string> leftOutAddresses;
    // A critical nameConstraints extension after basicConstraints, permitting exactly the
    // certificate's own DNS names (a wildcard's domain for a wildcard) and addresses (/32, /128):
    // a peer that trusts the certificate as an authority then takes its key's word for no other
    // name. Off, the certificate is the one ICertificate::generate makes.
    bool ownNamesOnly = false;
};

// ICertificate::generate(name, directory) with the request: the same thread of its own, the
// same count of running generations (a process's exit waits for it), tracing task, pair writer
// and paths, the same empty pointer and one "tls" log line after a failure (also for a request
// that cannot be met). An empty request makes exactly what ICertificate::generate makes.
std::future<std::unique_ptr<ICertificate>> generate(const std::string& name,
                                                    const boost::filesystem::path& directory,
                                                    GenerationRequest request);

}  // namespace internal
}  // namespace tls1
