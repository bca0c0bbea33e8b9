// Making a new RSA key pair and a self-signed certificate for this host, written as PEM files.
#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

#include "openssl_handles.h"
#include "system_info.h"

namespace tls1 {

// Generates an RSA-4096 key and a self-signed v3 certificate naming the host, writes the
// certificate and the unencrypted key as PEM files and returns the certificate. Throws
// std::runtime_error with the failed step's message.
X509Handle createCertificate(const boost::filesystem::path& certificatePath,
                             const boost::filesystem::path& privateKeyPath,
                             const std::string& passphrase, const SystemInfo& host);

// Adds the extension made from its configuration text; 1 when added, 0 when OpenSSL makes none.
int addExtension(X509* certificate, int nid, const std::string& text);

}  // namespace tls1
