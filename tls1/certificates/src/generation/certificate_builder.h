// Making a new RSA key pair and a self-signed certificate for this host, written as PEM files.
#pragma once

#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "generation/key_search_limits.h"
#include "host/system_info.h"
#include "openssl_handles.h"
#include "tls1_internal/alt_name.h"

namespace tls1 {

// What a pair is made of beyond the host: by default a new key and the host's names alone.
struct PairContents {
    // Null: a new RSA-4096 key. Otherwise an RSA key that the certificate is made over and that
    // is written to the key file again, unless keepKeyFile.
    EVP_PKEY* keptKey = nullptr;
    // With keptKey: the key file already holds that key, and only the certificate is written.
    bool keepKeyFile = false;
    std::vector<internal::AltName> altNames;  // subjectAltName entries after the host's own
    // A nameConstraints extension permitting only the certificate's own names (see
    // addOwnNameConstraints); without it the certificate has the profile of generate.
    bool ownNamesOnly = false;
};

// Generates an RSA-4096 key (or takes contents.keptKey) and a self-signed v3 certificate naming
// the host, writes the certificate and the unencrypted key as a pair of PEM files (see
// writeCertificateFiles) and returns the certificate. The key search races within `limits`. The
// extra names are checked before a key is made. Throws std::runtime_error with the failed step's
// message ("The key to keep is not an RSA key." for a kept key of another kind), and std::bad_alloc
// when OpenSSL cannot allocate one of its objects.
X509Handle createCertificate(const boost::filesystem::path& certificatePath,
                             const boost::filesystem::path& privateKeyPath,
                             const std::string& passphrase, const SystemInfo& host,
                             const PairContents& contents = {},
                             const KeySearchLimits& limits = keySearchLimits());

// The self-signed certificate over `key`: v3, a random positive serial of 159 bits, valid from
// now for 365 days, subject and issuer CN = host name, subjectAltName then basicConstraints
// CA:TRUE, signed with SHA-256. The subjectAltName holds the host's entries, then `altNames`.
// Every step is examined: one that fails throws std::runtime_error saying which ("Failed to set
// subject name", "Failed to add extension", "Failed to sign certificate", "Invalid subjectAltName
// entry: ...", ...). Only a subjectAltName that OpenSSL makes nothing of (a host address it
// refuses) is left out without a report. With ownNamesOnly, the name constraints of
// addOwnNameConstraints follow basicConstraints.
X509Handle buildCertificate(EVP_PKEY* key, const SystemInfo& host,
                            const std::vector<internal::AltName>& altNames = {},
                            bool ownNamesOnly = false);

// Adds the extension made from its configuration text: 1 when added, 0 when OpenSSL makes none
// of the text. Throws std::runtime_error "Failed to add extension" when the extension made cannot
// be added to the certificate.
int addExtension(X509* certificate, int nid, const std::string& text);

}  // namespace tls1
