// What a generation left in a directory: the pair at its two paths and anything beside it, and
// the fields of the certificate it wrote.
#pragma once

#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "openssl_handles.h"

namespace tls1 {
namespace test {

struct PairOnDisk {
    std::string certificateText;  // empty when there is no file
    std::string keyText;
    bool certificateReadable = false;  // a whole PEM certificate
    bool keyReadable = false;          // a whole PEM private key, read without a passphrase
    bool matching = false;             // X509_check_private_key
};

PairOnDisk readPair(const boost::filesystem::path& certificatePath,
                    const boost::filesystem::path& keyPath);

// True when the certificate text and the key text belong together.
bool belongTogether(const std::string& certificateText, const std::string& keyText);

// The names in the directory other than name.crt and name.key.
std::vector<std::string> otherFiles(const boost::filesystem::path& directory,
                                    const std::string& name);

// True for the name under which the library writes a file before putting it in place, or keeps
// the previous certificate while it does: ".tls1-" + 16 lower-case hex digits + ".tmp".
bool isTemporaryName(const std::string& fileName);

// The first PEM certificate of the file (read by its native name); null when it holds none.
// Throws when the file cannot be read.
X509Handle readCertificate(const boost::filesystem::path& path);

// The subjectAltName entries, "DNS:<bytes of the name>", "IP:<dotted address>" or
// "IP:<eight hex groups>" (IPv6, none left out), in order ("other:<type>" for any other kind).
std::vector<std::string> subjectAltNameEntries(X509* certificate);

}  // namespace test
}  // namespace tls1
