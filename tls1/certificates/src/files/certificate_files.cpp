#include "files/certificate_files.h"

#include <mutex>
#include <optional>
#include <stdexcept>

#include <openssl/pem.h>

#include "common/direct_failure.h"
#include "files/pending_file.h"
#include "files/rename_lock.h"
#include "files/target_directory.h"
#include "openssl_handles.h"
#include "tls1/errors/openssl_errors.h"

using tls1::errors::assertNoOpenSslErrors;

namespace tls1 {
namespace {

constexpr const char* kCreateCertificateFailed = "Failed to create certificate file.";
constexpr const char* kWriteCertificateFailed = "Failed to write certificate file.";
constexpr const char* kCreateKeyFailed = "Failed to create private key file.";
constexpr const char* kWriteKeyFailed = "Failed to write private key file.";
constexpr const char* kKeyNarrowedInPlace =
    "Failed to create private key file: it can only be rewritten in place, and its access would "
    "narrow, so whoever opened it before could read the new key through that file. Make the "
    "directory writable, or narrow the key's access first.";

// One of the two files: its directory, opened once, and its name in it.
struct PairFile {
    const TargetDirectory& directory;
    FileName name;
};

bool holdsZeroByte(const boost::filesystem::path& path) {
    return path.native().find(boost::filesystem::path::value_type()) !=
           boost::filesystem::path::string_type::npos;
}

// Writes the PEM text through a BIO over the descriptor and flushes it (not yet synced).
template <typename WritePem>
void writePem(int descriptor, WritePem writePem, const char* writeFailed) {
    const BioHandle bio(BIO_new_fd(descriptor, BIO_NOCLOSE));
    if (!bio) throwFailure(writeFailed);
    assertNoOpenSslErrors(writePem(bio.get()), writeFailed);
    assertNoOpenSslErrors(BIO_flush(bio.get()) == 1 ? 1 : 0, writeFailed);
}

auto certificateWriter(const X509* certificate) {
    return [certificate](BIO* bio) { return PEM_write_bio_X509(bio, certificate); };
}

auto keyWriter(const RSA* key) {
    // No cipher and no passphrase: the key file is read back without one.
    return [key](BIO* bio) {
        return PEM_write_bio_RSAPrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    };
}

// The mode a key file takes when it replaces one: no bit for others, no group write and no special
// bit, so a key readable by a service's group stays so.
unsigned replacingKeyMode(unsigned replacedMode) noexcept { return replacedMode & 0750u; }

// Gives a temporary file the owner and group of the file it replaces, where allowed, its POSIX
// access list and extended attributes, then the mode, which the access list's mask follows, and
// then the rest of its access rules. A certificate is public and keeps its mode exactly; a key
// takes its group's bits only when its group could be given, so that no group the caller happens
// to be in gains access the old key did not give.
void takeOver(const PendingFile& file, const PairFile& replaced, const FileAttributes& attributes,
              unsigned mode, TakenRules rules) {
    if (!takeOwnership(file.descriptor(), attributes) && rules == TakenRules::narrowedKey) {
        mode &= ~070u;
    }
    replaced.directory.copyAttributes(replaced.name, file.descriptor());
    setMode(file.descriptor(), mode);
    takeAccessRules(file.descriptor(), attributes, rules);
}

// Whether the key, rewritten in place with its narrowed rules, would still grant everyone it
// grants now: else a reader who opened the old file keeps reading through that descriptor what
// the new rules deny, the new key among it.
bool keepsItsRulesInPlace(const FileAttributes& now, const FileAttributes& named) noexcept {
    return (replacingKeyMode(now.mode) & 0777u) == (now.mode & 0777u) && keyRulesKeptInPlace(named);
}

// The existing key opened to be rewritten in place (`named`: its attributes as its name gave
// them), its mode narrowed before any byte changes (only special bits can go: a key whose
// access would narrow is refused). Throws when it cannot be opened or narrowed.
FileDescriptor openKeyInPlace(const PairFile& keyFile, const FileAttributes& named) {
    FileDescriptor keyDescriptor = keyFile.directory.openForWriting(keyFile.name);
    if (!keyDescriptor) throwFailure(kCreateKeyFailed);
    const std::optional<FileAttributes> keyAttributes = attributesOf(keyDescriptor.get());
    if (!keyAttributes) throwFailure(kCreateKeyFailed);
    if (!keepsItsRulesInPlace(*keyAttributes, named)) throwFailure(kKeyNarrowedInPlace);
    const unsigned keyMode = replacingKeyMode(keyAttributes->mode);
    if (keyMode != keyAttributes->mode && !setMode(keyDescriptor.get(), keyMode)) {
        throwFailure(kCreateKeyFailed);
    }
    return keyDescriptor;
}

// Empties the open file, writes the PEM text and syncs and closes it.
template <typename WritePem>
void rewrite(FileDescriptor& file, WritePem pem, const char* writeFailed) {
    if (!truncateFile(file.get())) throwFailure(writeFailed);
    writePem(file.get(), pem, writeFailed);
    if (!syncFile(file.get()) || !file.close()) throwFailure(writeFailed);
}

// Rewrites both existing files where the directory refuses new ones, or another program holds
// the certificate open so that it cannot be replaced: both are opened and the key checked and
// narrowed before any byte changes; then the certificate, then the key, each emptied, written
// and synced.
void writeInPlace(const PairFile& certificateFile, const PairFile& keyFile,
                  const FileAttributes& oldKey, const X509* certificate, const RSA* key) {
    FileDescriptor certificateDescriptor =
        certificateFile.directory.openForWriting(certificateFile.name);
    if (!certificateDescriptor) throwFailure(kCreateCertificateFailed);
    FileDescriptor keyDescriptor = openKeyInPlace(keyFile, oldKey);
    rewrite(certificateDescriptor, certificateWriter(certificate), kWriteCertificateFailed);
    rewrite(keyDescriptor, keyWriter(key), kWriteKeyFailed);
}

// Gives the new certificate the rules of the one it replaces, writes it and syncs and closes it.
void writeNewCertificate(PendingFile& newCertificate, const PairFile& certificateFile,
                         const std::optional<FileAttributes>& oldCertificate,
                         const X509* certificate) {
    if (oldCertificate) {
        takeOver(newCertificate, certificateFile, *oldCertificate, oldCertificate->mode,
                 TakenRules::asTheyWere);
    }
    writePem(newCertificate.descriptor(), certificateWriter(certificate), kWriteCertificateFailed);
    if (!newCertificate.syncAndClose()) throwFailure(kWriteCertificateFailed);
}

// The existing certificate emptied and written again, where it cannot be replaced.
void rewriteCertificateInPlace(const PairFile& certificateFile, const X509* certificate) {
    FileDescriptor descriptor = certificateFile.directory.openForWriting(certificateFile.name);
    if (!descriptor) throwFailure(kCreateCertificateFailed);
    rewrite(descriptor, certificateWriter(certificate), kWriteCertificateFailed);
}

}  // namespace

void writeCertificateFiles(const boost::filesystem::path& certificatePath,
                           const boost::filesystem::path& privateKeyPath, const X509* certificate,
                           const RSA* key) {
    // A zero byte would end the name early, at another file's name.
    if (holdsZeroByte(certificatePath)) throwFailure(kCreateCertificateFailed);
    if (holdsZeroByte(privateKeyPath)) throwFailure(kCreateKeyFailed);

    // Opened before anything is written, so the directory can be synced after the renames
    // whatever happens to its path meanwhile.
    const boost::filesystem::path directoryPath = certificatePath.parent_path();
    const TargetDirectory certificateDirectory(directoryPath);
    if (!certificateDirectory.opened()) throwFailure(kCreateCertificateFailed);
    // Both names share one directory unless a caller gives paths in two.
    std::optional<TargetDirectory> ownKeyDirectory;
    if (privateKeyPath.parent_path() != directoryPath) {
        ownKeyDirectory.emplace(privateKeyPath.parent_path());
        if (!ownKeyDirectory->opened()) throwFailure(kCreateKeyFailed);
    }
    const PairFile certificateFile{certificateDirectory, certificatePath.filename().native()};
    const PairFile keyFile{ownKeyDirectory ? *ownKeyDirectory : certificateDirectory,
                           privateKeyPath.filename().native()};
    const std::optional<FileAttributes> oldCertificate =
        certificateFile.directory.plainFile(certificateFile.name);
    const std::optional<FileAttributes> oldKey = keyFile.directory.plainFile(keyFile.name);

    PendingFile newCertificate(certificateFile.directory, NewFileAccess::umaskMode);
    if (!newCertificate.created()) {
        if (newCertificate.denied() && oldCertificate && oldKey) {
            writeInPlace(certificateFile, keyFile, *oldKey, certificate, key);
            return;
        }
        throwFailure(kCreateCertificateFailed);
    }
    writeNewCertificate(newCertificate, certificateFile, oldCertificate, certificate);

    // Owner-only from its creation; owner, group, access list and mode are settled before any
    // key byte.
    PendingFile newKey(keyFile.directory, NewFileAccess::ownerOnly);
    if (!newKey.created()) throwFailure(kCreateKeyFailed);
    if (oldKey) {
        takeOver(newKey, keyFile, *oldKey, replacingKeyMode(oldKey->mode), TakenRules::narrowedKey);
    }
    writePem(newKey.descriptor(), keyWriter(key), kWriteKeyFailed);
    if (!newKey.syncAndClose()) throwFailure(kWriteKeyFailed);

    {
        const std::lock_guard<std::mutex> locked(renameLock());
        FileBackup previousCertificate(certificateFile.directory, certificateFile.name);
        if (!newCertificate.putInPlace(certificateFile.name)) {
            // Windows replaces no file that another program holds open: rewritten in place.
            if (newCertificate.targetHeld() && oldCertificate && oldKey) {
                writeInPlace(certificateFile, keyFile, *oldKey, certificate, key);
                return;
            }
            throwFailure(kCreateCertificateFailed);
        }
        if (!newKey.putInPlace(keyFile.name)) {
            FileDescriptor heldKey;
            try {
                if (!newKey.targetHeld() || !oldKey) throwFailure(kCreateKeyFailed);
                heldKey = openKeyInPlace(keyFile, *oldKey);
            } catch (const std::runtime_error&) {
                previousCertificate.restore();
                throw;
            }
            rewrite(heldKey, keyWriter(key), kWriteKeyFailed);
        }
    }
    // Both files are in place: the pair is written, whether or not the sync below succeeds.
    certificateDirectory.sync();
    if (ownKeyDirectory) ownKeyDirectory->sync();
}

void writeCertificateFile(const boost::filesystem::path& certificatePath, const X509* certificate) {
    if (holdsZeroByte(certificatePath)) throwFailure(kCreateCertificateFailed);
    const TargetDirectory directory(certificatePath.parent_path());
    if (!directory.opened()) throwFailure(kCreateCertificateFailed);
    const PairFile certificateFile{directory, certificatePath.filename().native()};
    const std::optional<FileAttributes> oldCertificate = directory.plainFile(certificateFile.name);

    PendingFile newCertificate(directory, NewFileAccess::umaskMode);
    if (!newCertificate.created()) {
        if (newCertificate.denied() && oldCertificate) {
            rewriteCertificateInPlace(certificateFile, certificate);
            return;
        }
        throwFailure(kCreateCertificateFailed);
    }
    writeNewCertificate(newCertificate, certificateFile, oldCertificate, certificate);
    {
        const std::lock_guard<std::mutex> locked(renameLock());
        if (!newCertificate.putInPlace(certificateFile.name)) {
            if (newCertificate.targetHeld() && oldCertificate) {
                rewriteCertificateInPlace(certificateFile, certificate);
                return;
            }
            throwFailure(kCreateCertificateFailed);
        }
    }
    directory.sync();
}

}  // namespace tls1
