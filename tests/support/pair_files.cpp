/*
 * Reads back a certificate and key pair and reports on its state. readPair() loads both texts,
 * tries each as PEM and asks belongTogether() whether the key fits the certificate; missing or
 * broken files show up as empty text and false flags instead of exceptions from the parsing. The
 * other functions list subjectAltName entries and sort the names found in a directory. The parsing
 * helpers empty OpenSSL's error queue for the thread, so a failure expected here does not surface
 * in a later check.
 */
#include "pair_files.h"

#include <cstdio>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <boost/filesystem/operations.hpp>

#include "openssl_handles.h"
#include "test_certificates.h"

namespace tls1 {
namespace test {
namespace {

// A missing file becomes empty text, which parses as neither a certificate nor a key.
std::string readIfPresent(const boost::filesystem::path& path) {
    return boost::filesystem::exists(path) ? readFile(path) : std::string();
}

// The BIO reads the string's own bytes without copying them, so the text must outlive the handle.
// In the callers below the handle is a temporary that ends with the read.
BioHandle memoryOver(const std::string& text) {
    return BioHandle(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

X509Handle certificateFrom(const std::string& text) {
    X509Handle certificate(PEM_read_bio_X509(memoryOver(text).get(), nullptr, nullptr, nullptr));
    // A text without a whole certificate leaves an error queued, and null is returned.
    ERR_clear_error();
    return certificate;
}

EvpPkeyHandle keyFrom(const std::string& text) {
    EvpPkeyHandle key(PEM_read_bio_PrivateKey(memoryOver(text).get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    return key;
}

// Eight groups of lower-case hex without leading zeros, none left out ("2001:db8:0:0:0:0:0:1").
std::string ipv6Text(const unsigned char* bytes) {
    std::string text;
    for (int group = 0; group < 8; ++group) {
        char part[8];
        // Two bytes form one big-endian group: 0x0d and 0xb8 give 0xdb8, printed as "db8", and a
        // zero group prints "0". At most four digits and the terminator are written, which fits
        // the buffer.
        std::snprintf(part, sizeof part, "%x", (bytes[2 * group] << 8) | bytes[2 * group + 1]);
        text += (group == 0 ? "" : ":") + std::string(part);
    }
    return text;
}

}  // namespace

X509Handle readCertificate(const boost::filesystem::path& path) {
    return certificateFrom(readFile(path));
}

std::vector<std::string> subjectAltNameEntries(X509* certificate) {
    // The decoded list is a separate object that the handle owns. The result is null when the
    // extension is absent or cannot be decoded, and the list of entries is then empty.
    const GeneralNamesHandle names(static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    std::vector<std::string> entries;
    if (!names) return entries;
    for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME* const name = sk_GENERAL_NAME_value(names.get(), i);
        if (name->type == GEN_DNS) {
            const ASN1_STRING* const text = name->d.dNSName;
            // The length is passed explicitly, so a zero byte inside the name is kept and does not
            // cut it short.
            entries.push_back(
                "DNS:" + std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                                     static_cast<std::size_t>(ASN1_STRING_length(text))));
        } else if (name->type == GEN_IPADD && ASN1_STRING_length(name->d.iPAddress) == 4) {
            const unsigned char* const bytes = ASN1_STRING_get0_data(name->d.iPAddress);
            entries.push_back("IP:" + std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) +
                              "." + std::to_string(bytes[2]) + "." + std::to_string(bytes[3]));
        } else if (name->type == GEN_IPADD && ASN1_STRING_length(name->d.iPAddress) == 16) {
            entries.push_back("IP:" + ipv6Text(ASN1_STRING_get0_data(name->d.iPAddress)));
        } else {
            // An IP entry that is neither 4 nor 16 bytes long also ends here, as "other:7".
            entries.push_back("other:" + std::to_string(name->type));
        }
    }
    return entries;
}

bool belongTogether(const std::string& certificateText, const std::string& keyText) {
    const X509Handle certificate = certificateFrom(certificateText);
    const EvpPkeyHandle key = keyFrom(keyText);
    // Both texts must parse before they are compared, so two empty texts do not match.
    const bool matching =
        certificate && key && X509_check_private_key(certificate.get(), key.get()) == 1;
    // A mismatch queues an error as well.
    ERR_clear_error();
    return matching;
}

PairOnDisk readPair(const boost::filesystem::path& certificatePath,
                    const boost::filesystem::path& keyPath) {
    PairOnDisk pair;
    pair.certificateText = readIfPresent(certificatePath);
    pair.keyText = readIfPresent(keyPath);
    // All three flags judge the texts already read, not the files again, so they agree with the
    // texts returned even if the files change meanwhile.
    pair.certificateReadable = certificateFrom(pair.certificateText) != nullptr;
    pair.keyReadable = keyFrom(pair.keyText) != nullptr;
    pair.matching = belongTogether(pair.certificateText, pair.keyText);
    return pair;
}

std::vector<std::string> otherFiles(const boost::filesystem::path& directory,
                                    const std::string& name) {
    std::vector<std::string> names;
    for (const auto& entry : boost::filesystem::directory_iterator(directory)) {
        const std::string fileName = entry.path().filename().string();
        // For "host", host.crt and host.key are left out and everything else is listed,
        // subdirectories included, in no set order.
        if (fileName != name + ".crt" && fileName != name + ".key") names.push_back(fileName);
    }
    return names;
}

bool isTemporaryName(const std::string& fileName) {
    const std::string prefix = ".tls1-";
    const std::string suffix = ".tmp";
    // The length must be 6 + 16 + 4 = 26. Checking it first keeps the positions used below within
    // the name.
    if (fileName.size() != prefix.size() + 16 + suffix.size()) return false;
    if (fileName.compare(0, prefix.size(), prefix) != 0) return false;
    if (fileName.compare(prefix.size() + 16, suffix.size(), suffix) != 0) return false;
    const std::string digits = fileName.substr(prefix.size(), 16);
    // Upper-case digits are refused too.
    return digits.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace test
}  // namespace tls1
