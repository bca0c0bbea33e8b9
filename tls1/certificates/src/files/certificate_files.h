// Writing a certificate and its private key as one pair of PEM files.
#pragma once

#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <boost/filesystem/path.hpp>

namespace tls1 {

// Writes the certificate and the key (traditional RSA PEM, unencrypted) so that the two paths
// always hold a whole and matching pair. Each directory is opened once and every file operation
// is made relative to it. Both files are written to temporary files in their directory, given,
// before their first byte, the owner, group, POSIX access list, extended attributes
// (system.posix_acl_access, security.selinux, user.*; what is refused is left out; no access
// list the directory's default one gave them) and mode of
// the files they replace (the certificate its mode exactly; a key loses any bit for others and
// group write, and its group bits when its group cannot be given, the access list's mask
// following; a new key is owner-only), synced, then renamed into place, the certificate first,
// and the directory is synced where it can be opened for that. Once both are in place the pair
// is written. On failure nothing new stays: the temporary files are removed, and when the key
// cannot be put in place the certificate that was there before is put back from a copy.
// Where the directory refuses new files but both files exist, they are rewritten in place,
// certificate first (not crash-safe). So is a file that Windows will not replace because another
// program holds it open: both files when it is the certificate, the key alone when it is the key
// (the certificate is then in place already). A key is rewritten in place only when it keeps
// its access as it is (its mode already narrowed; on Windows a DACL of entries a replacing key
// would keep): whoever holds the old file open reads through that descriptor whatever the file
// holds next. Otherwise nothing changes and "Failed to create private key file: it can only be
// rewritten in place, and its access would narrow, ..." is thrown. On Windows a replacing file
// also takes over the DACL of the file it replaces (see takeAccessRules).
// Throws std::runtime_error "Failed to create certificate file." / "... private key file." when
// a file cannot be made at its path (no directory, no permission, a zero byte in the path, a
// directory in the way), and "Failed to write certificate file." / "... private key file." when
// the content cannot be written, flushed or synced.
void writeCertificateFiles(const boost::filesystem::path& certificatePath,
                           const boost::filesystem::path& privateKeyPath, const X509* certificate,
                           const RSA* key);

// Writes the certificate alone, over the key already in the pair's key file, which is never
// opened: as writeCertificateFiles writes its certificate (a temporary file given the replaced
// file's owner, group, access list, attributes and mode exactly, synced and renamed into place,
// the directory synced; rewritten in place where the directory refuses new files or Windows
// holds it open). Throws as writeCertificateFiles does for the certificate.
void writeCertificateFile(const boost::filesystem::path& certificatePath, const X509* certificate);

}  // namespace tls1
