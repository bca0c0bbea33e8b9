// Making a new RSA key pair and a self-signed certificate for this host, written as PEM files.
#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

#include "host/system_info.h"
#include "openssl_handles.h"

namespace tls1 {

// Generates an RSA-4096 key and a self-signed v3 certificate naming the host, writes the
// certificate and the unencrypted key as a pair of PEM files (see writeCertificateFiles) and
// returns the certificate. Throws std::runtime_error with the failed step's message, and
// std::bad_alloc when OpenSSL cannot allocate one of its objects.
X509Handle createCertificate(const boost::filesystem::path& certificatePath,
                             const boost::filesystem::path& privateKeyPath,
                             const std::string& passphrase, const SystemInfo& host);

// The self-signed certificate over `key`: v3, a random positive serial of 159 bits, valid from
// now for 365 days, subject and issuer CN = host name, subjectAltName then basicConstraints
// CA:TRUE, signed with SHA-256. Every step is examined: one that fails throws
// std::runtime_error saying which ("Failed to set subject name", "Failed to add extension",
// "Failed to sign certificate", ...). Only a subjectAltName that OpenSSL makes nothing of (an
// address it refuses) is left out without a report.
X509Handle buildCertificate(EVP_PKEY* key, const SystemInfo& host);

// Adds the extension made from its configuration text: 1 when added, 0 when OpenSSL makes none
// of the text. Throws std::runtime_error "Failed to add extension" when the extension made cannot
// be added to the certificate.
int addExtension(X509* certificate, int nid, const std::string& text);

}  // namespace tls1
