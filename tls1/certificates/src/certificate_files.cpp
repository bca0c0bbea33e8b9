#include "certificate_files.h"

#include <mutex>

#include <openssl/pem.h>

#include "direct_failure.h"
#include "openssl_errors.h"
#include "openssl_handles.h"
#include "pending_file.h"

using tls1::errors::assertNoOpenSslErrors;

namespace tls1 {
namespace {

constexpr const char* kCreateCertificateFailed = "Failed to create certificate file.";
constexpr const char* kWriteCertificateFailed = "Failed to write certificate file.";
constexpr const char* kCreateKeyFailed = "Failed to create private key file.";
constexpr const char* kWriteKeyFailed = "Failed to write private key file.";

// Writes the PEM text through a BIO over the file's descriptor and makes it durable.
template <typename WritePem>
void writePem(PendingFile& file, WritePem writePem, const char* writeFailed) {
    {
        const BioHandle bio(BIO_new_fd(file.descriptor(), BIO_NOCLOSE));
        if (!bio) throwFailure(writeFailed);
        assertNoOpenSslErrors(writePem(bio.get()), writeFailed);
        assertNoOpenSslErrors(BIO_flush(bio.get()) == 1 ? 1 : 0, writeFailed);
    }
    if (!file.syncAndClose()) throwFailure(writeFailed);
}

// Generations in this process put their pairs in place one at a time, so two of them writing the
// same paths at once still leave a matching pair.
std::mutex& renameLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

void writeCertificateFiles(const boost::filesystem::path& certificatePath,
                           const boost::filesystem::path& privateKeyPath, const X509* certificate,
                           const RSA* key) {
    PendingFile certificateFile(certificatePath, PendingFile::Access::umaskMode);
    if (!certificateFile.created()) throwFailure(kCreateCertificateFailed);
    writePem(
        certificateFile, [certificate](BIO* bio) { return PEM_write_bio_X509(bio, certificate); },
        kWriteCertificateFailed);

    PendingFile keyFile(privateKeyPath, PendingFile::Access::ownerOnly);
    if (!keyFile.created()) throwFailure(kCreateKeyFailed);
    // No cipher and no passphrase: the key file is read back without one.
    writePem(
        keyFile,
        [key](BIO* bio) {
            return PEM_write_bio_RSAPrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        },
        kWriteKeyFailed);

    {
        const std::lock_guard<std::mutex> locked(renameLock());
        FileBackup previousCertificate(certificatePath);
        if (!certificateFile.putInPlace()) throwFailure(kCreateCertificateFailed);
        if (!keyFile.putInPlace()) {
            previousCertificate.restore();
            throwFailure(kCreateKeyFailed);
        }
    }

    const boost::filesystem::path certificateDirectory = certificatePath.parent_path();
    const boost::filesystem::path keyDirectory = privateKeyPath.parent_path();
    if (!syncDirectory(certificateDirectory)) throwFailure(kWriteCertificateFailed);
    if (keyDirectory != certificateDirectory && !syncDirectory(keyDirectory)) {
        throwFailure(kWriteKeyFailed);
    }
}

}  // namespace tls1
