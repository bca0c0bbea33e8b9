// Writing a certificate and its private key as one pair of PEM files.
#pragma once

#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <boost/filesystem/path.hpp>

namespace tls1 {

// Writes the certificate and the key (traditional RSA PEM, unencrypted, owner-only) so that the
// two paths always hold a whole and matching pair: both are written to temporary files beside
// their paths and synced, then renamed into place, the certificate first, and the directory is
// synced. On failure nothing new stays: the temporary files are removed, and when the key cannot
// be put in place the certificate that was there before is put back.
// Throws std::runtime_error "Failed to create certificate file." / "... private key file." when
// a file cannot be made at its path: its temporary file cannot be created (no directory, no
// permission) or cannot be renamed to the path (a directory in the way). Throws "Failed to write
// certificate file." / "... private key file." when the content cannot be written, flushed or
// synced, and also when the directory cannot be synced after both renames (the new pair is then
// in place but may not survive a crash).
// Where the file system has no hard links, the old certificate cannot be kept aside: a key that
// cannot be put in place then leaves the new certificate beside the old key (still reported).
void writeCertificateFiles(const boost::filesystem::path& certificatePath,
                           const boost::filesystem::path& privateKeyPath, const X509* certificate,
                           const RSA* key);

}  // namespace tls1
