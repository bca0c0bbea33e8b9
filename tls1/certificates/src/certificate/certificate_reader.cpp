#include "certificate/certificate_reader.h"

#include <climits>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/pem.h>

#include "common/direct_failure.h"
#include "common/no_passphrase.h"
#include "files/readable_file.h"

namespace tls1 {

X509Handle readCertificateFile(const boost::filesystem::path& path) {
    // Read up to its bound and parsed from memory: a file that begins with a certificate is read
    // however long it is (the reader stops at the block's end anyway), one whose first block
    // does not end within the bound holds none, and a FIFO or a device is refused like a file
    // that cannot be opened (or an empty path).
    const std::optional<std::string> text = readFileStart(path);
    if (!text) throwFailure("Failed to read certificate file");
    return readCertificateBytes(*text);
}

X509Handle readCertificateBytes(const std::string& bytes) {
    // A file's bytes are within the read bound, far below what OpenSSL takes in one piece.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        throwFailure("Failed to read certificate file");
    }
    const BioHandle bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (!bio) throwFailure("Failed to create BIO.");
    X509Handle certificate(PEM_read_bio_X509_AUX(bio.get(), nullptr, noPassphrase, nullptr));
    // The reader's complaints (no start line, bad Base64) are answered by the exception below
    // and must not be left for a later OpenSSL call to find.
    ERR_clear_error();
    if (!certificate) throwFailure("Failed to read certificate file");
    return certificate;
}

X509Handle readCertificateText(const std::string& text) {
    // Text beyond INT_MAX bytes cannot be handed to OpenSSL in one piece; no certificate.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
    const BioHandle bio(BIO_new(BIO_s_mem()));
    if (!bio) throwFailure("Failed to create BIO.");
    BIO_write(bio.get(), text.data(), static_cast<int>(text.size()));
    X509Handle certificate(PEM_read_bio_X509(bio.get(), nullptr, noPassphrase, nullptr));
    ERR_clear_error();
    return certificate;
}

}  // namespace tls1
