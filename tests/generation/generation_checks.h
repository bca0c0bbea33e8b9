// Reading back what a generation wrote: files, access, the key, the serial. The platform's part
// is in generation_checks_posix.cpp and generation_checks_win.cpp.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "host/system_info.h"
#include "openssl_handles.h"
#include "pair_files.h"
#include "shell_command.h"

namespace tls1 {
namespace test {

// A host as discovery would give it, for the builder's tests: a field SystemInfo gains later
// gets its empty value here, so no test spells the record out.
SystemInfo hostOf(const std::string& hostName, const std::vector<std::string>& addresses = {});

// The names in the directory, "." and ".." left out.
std::set<std::string> entriesOf(const boost::filesystem::path& directory);

// Empty when the key file is its owner's alone: mode 0600 on POSIX; on Windows a DACL that allows
// its owner, SYSTEM and Administrators and nobody else. Otherwise what it allows beyond that.
std::string accessBeyondOwner(const boost::filesystem::path& keyFile);

// The private key, read as a program without a passphrase would: null when it needs one.
EvpPkeyHandle readKeyWithoutPassphrase(const boost::filesystem::path& path);

// The serial number as a positive or negative big number.
BignumHandle serialOf(X509* certificate);

// The public exponent every generated key has, 65537, for key searches run directly.
BignumHandle exponent65537();

}  // namespace test
}  // namespace tls1
