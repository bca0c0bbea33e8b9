// Reading back what a generation wrote: files, modes, the key, the serial.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "openssl_handles.h"
#include "pair_files.h"
#include "shell_command.h"

namespace tls1 {
namespace test {

// The names in the directory, "." and ".." left out.
std::set<std::string> entriesOf(const boost::filesystem::path& directory);

// The permission bits of the file itself (a link is not followed).
unsigned permissionsOf(const boost::filesystem::path& path);

// The private key, read as a program without a passphrase would: null when it needs one.
EvpPkeyHandle readKeyWithoutPassphrase(const boost::filesystem::path& path);

// The serial number as a positive or negative big number.
BignumHandle serialOf(X509* certificate);

}  // namespace test
}  // namespace tls1
