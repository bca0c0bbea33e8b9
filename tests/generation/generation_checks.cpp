/*
 * Helpers that build a host record and read generated files back through Boost.Filesystem and
 * OpenSSL. OpenSSL results come back in owning handles, so callers free nothing.
 */
#include "generation_checks.h"

#include <stdexcept>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <boost/filesystem/operations.hpp>

#include "common/no_passphrase.h"

namespace tls1 {
namespace test {

SystemInfo hostOf(const std::string& hostName, const std::vector<std::string>& addresses) {
    SystemInfo host;
    host.hostName = hostName;
    host.addresses.assign(addresses.begin(), addresses.end());
    return host;
}

std::set<std::string> entriesOf(const boost::filesystem::path& directory) {
    std::set<std::string> names;
    // Subdirectories are listed by name but not entered; a missing directory throws.
    for (const auto& entry : boost::filesystem::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

EvpPkeyHandle readKeyWithoutPassphrase(const boost::filesystem::path& path) {
    const BioHandle bio(BIO_new_file(path.string().c_str(), "rb"));
    if (!bio) throw std::runtime_error("cannot open " + path.string());
    // With a null callback OpenSSL would ask for a passphrase on the terminal and stall the test.
    EvpPkeyHandle key(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr));
    // A refused key leaves entries in the thread's error queue, which a later check could take for
    // its own.
    ERR_clear_error();
    return key;
}

BignumHandle serialOf(X509* certificate) {
    // The conversion allocates a new number for the handle; the serial itself still belongs to the
    // certificate.
    return BignumHandle(ASN1_INTEGER_to_BN(X509_get_serialNumber(certificate), nullptr));
}

BignumHandle exponent65537() {
    BignumHandle exponent(BN_new());
    BN_set_word(exponent.get(), RSA_F4);
    return exponent;
}

}  // namespace test
}  // namespace tls1
