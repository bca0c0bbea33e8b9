// Reading back what a generation wrote: files, modes, certificate fields.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "openssl_handles.h"
#include "shell_command.h"

namespace tls1 {
namespace test {

// The names in the directory, "." and ".." left out.
std::set<std::string> entriesOf(const boost::filesystem::path& directory);

// The permission bits of the file itself (a link is not followed).
unsigned permissionsOf(const boost::filesystem::path& path);

X509Handle readCertificate(const boost::filesystem::path& path);

// The private key, read as a program without a passphrase would: null when it needs one.
EvpPkeyHandle readKeyWithoutPassphrase(const boost::filesystem::path& path);

// The subjectAltName entries, "DNS:<bytes of the name>" or "IP:<dotted address>", in order.
std::vector<std::string> subjectAltNameEntries(X509* certificate);

// The serial number as a positive or negative big number.
BignumHandle serialOf(X509* certificate);

}  // namespace test
}  // namespace tls1
