// Reading a certificate from a PEM file or from PEM text.
#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

#include "openssl_handles.h"

namespace tls1 {

// The first CERTIFICATE, X509 CERTIFICATE or TRUSTED CERTIFICATE block of the file (trust
// settings kept). Throws std::runtime_error "Failed to read certificate file" when none is read.
X509Handle readCertificateFile(const boost::filesystem::path& path);

// The same over the bytes such a file held, as read into memory.
X509Handle readCertificateBytes(const std::string& bytes);

// The first CERTIFICATE or X509 CERTIFICATE block of the text; empty when none is read.
X509Handle readCertificateText(const std::string& text);

}  // namespace tls1
