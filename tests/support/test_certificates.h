// One small builder for the certificates the tests need, and the files they live in.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include <boost/filesystem/path.hpp>

#include "openssl_handles.h"
#include "temporary_directory.h"

namespace tls1 {
namespace test {

// A key made once per process and shared: RSA-2048 keeps the suite fast where the key's size
// does not matter.
EVP_PKEY* sharedRsaKey();

// A fresh key of that kind ("rsa2048", "rsa4096", "ec-p256").
EvpPkeyHandle makeKey(const std::string& kind);

struct CertificateOptions {
    // Validity as offsets in seconds from now; notAfterText, when set, replaces notAfter with
    // that raw ASN.1 time text (UTCTime when 13 characters, GeneralizedTime when 15).
    long notBeforeOffset = -60;
    long notAfterOffset = 86400;
    std::optional<std::string> notBeforeText;
    std::optional<std::string> notAfterText;
    std::string commonName = "test.example";
    EVP_PKEY* key = nullptr;  // null: sharedRsaKey()
    long serial = 1;
};

// A self-signed v3 certificate made to the options.
X509Handle makeCertificate(const CertificateOptions& options = {});

// The certificate as PEM text (label CERTIFICATE), or TRUSTED CERTIFICATE when trusted.
std::string toPemText(X509* certificate, bool trusted = false);

// The key as unencrypted PEM (PKCS#8) text.
std::string toPemText(EVP_PKEY* key);

// Writes the text to the file, replacing it.
void writeFile(const boost::filesystem::path& path, const std::string& text);

// The whole file as bytes.
std::string readFile(const boost::filesystem::path& path);

// The file as text, read in text mode: line ends come back as LF on every platform (the library
// writes its PEM files in text mode, so with CRLF on Windows).
std::string readTextFile(const boost::filesystem::path& path);

}  // namespace test
}  // namespace tls1
