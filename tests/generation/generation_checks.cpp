#include "generation_checks.h"

#include <stdexcept>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <boost/filesystem/operations.hpp>

#include "no_passphrase.h"

namespace tls1 {
namespace test {

std::set<std::string> entriesOf(const boost::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : boost::filesystem::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

unsigned permissionsOf(const boost::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) throw std::runtime_error("lstat " + path.string());
    return status.st_mode & 07777;
}

X509Handle readCertificate(const boost::filesystem::path& path) {
    const BioHandle bio(BIO_new_file(path.string().c_str(), "r"));
    if (!bio) throw std::runtime_error("cannot open " + path.string());
    return X509Handle(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

EvpPkeyHandle readKeyWithoutPassphrase(const boost::filesystem::path& path) {
    const BioHandle bio(BIO_new_file(path.string().c_str(), "r"));
    if (!bio) throw std::runtime_error("cannot open " + path.string());
    EvpPkeyHandle key(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr));
    ERR_clear_error();
    return key;
}

std::vector<std::string> subjectAltNameEntries(X509* certificate) {
    const GeneralNamesHandle names(static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    std::vector<std::string> entries;
    if (!names) return entries;
    for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME* const name = sk_GENERAL_NAME_value(names.get(), i);
        if (name->type == GEN_DNS) {
            const ASN1_STRING* const text = name->d.dNSName;
            entries.push_back(
                "DNS:" + std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                                     static_cast<std::size_t>(ASN1_STRING_length(text))));
        } else if (name->type == GEN_IPADD && ASN1_STRING_length(name->d.iPAddress) == 4) {
            const unsigned char* const bytes = ASN1_STRING_get0_data(name->d.iPAddress);
            entries.push_back("IP:" + std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) +
                              "." + std::to_string(bytes[2]) + "." + std::to_string(bytes[3]));
        } else {
            entries.push_back("other:" + std::to_string(name->type));
        }
    }
    return entries;
}

BignumHandle serialOf(X509* certificate) {
    return BignumHandle(ASN1_INTEGER_to_BN(X509_get_serialNumber(certificate), nullptr));
}

}  // namespace test
}  // namespace tls1
