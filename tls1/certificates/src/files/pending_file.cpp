#include "files/pending_file.h"

#include <iterator>
#include <string>

#include <openssl/err.h>
#include <openssl/rand.h>
#include <boost/algorithm/hex.hpp>

#include "openssl_handles.h"

namespace tls1 {
namespace {

// Writes the bytes unchanged, flushed and synced; false when any of it fails.
bool writeAll(int descriptor, const std::string& bytes) {
    useBinaryMode(descriptor);
    const BioHandle bio(BIO_new_fd(descriptor, BIO_NOCLOSE));
    if (!bio) return false;
    std::size_t written = 0;
    while (written < bytes.size()) {
        std::size_t count = 0;
        if (BIO_write_ex(bio.get(), bytes.data() + written, bytes.size() - written, &count) != 1) {
            return false;
        }
        written += count;
    }
    return BIO_flush(bio.get()) == 1;
}

}  // namespace

FileName temporaryName() {
    unsigned char random[8];
    if (RAND_bytes(random, sizeof random) != 1) {
        ERR_clear_error();
        return {};
    }
    std::string name = ".tls1-";
    boost::algorithm::hex_lower(std::begin(random), std::end(random), std::back_inserter(name));
    name += ".tmp";
    return FileName(name.begin(), name.end());  // ASCII: the same in wide characters
}

PendingFile::PendingFile(const TargetDirectory& directory, NewFileAccess access)
    : m_directory(directory) {
    // A name already taken, by another writer or by a random source that repeats itself, is
    // drawn anew, as mkstemp does; any other refusal ends the attempt.
    constexpr int kNameAttempts = 64;
    for (int attempt = 0; attempt < kNameAttempts && !m_file; ++attempt) {
        m_name = temporaryName();
        if (m_name.empty()) break;
        m_file = m_directory.createFile(m_name, access, m_denied);
        if (!m_file && (m_denied || !m_directory.holds(m_name))) break;
    }
    if (!m_file) m_name.clear();
}

PendingFile::~PendingFile() {
    m_file.close();
    if (!m_name.empty() && !m_inPlace) m_directory.remove(m_name);
}

bool PendingFile::syncAndClose() noexcept {
    const bool synced = syncFile(m_file.get());
    const bool closed = m_file.close();
    return synced && closed;
}

bool PendingFile::putInPlace(const FileName& target) noexcept {
    m_inPlace = !m_name.empty() && m_directory.rename(m_name, target, m_targetHeld);
    return m_inPlace;
}

FileBackup::FileBackup(const TargetDirectory& directory, const FileName& name)
    : m_directory(directory), m_name(name) {
    const std::optional<FileAttributes> attributes = m_directory.plainFile(name);
    if (!attributes) {
        if (!m_directory.holds(name)) m_state = State::nothingThere;
        return;
    }
    const std::optional<std::string> bytes = m_directory.readFile(name);
    if (!bytes) return;
    // A certificate is public: the copy may be readable by others until it has the old mode.
    PendingFile& copy = m_copy.emplace(directory, NewFileAccess::umaskMode);
    if (!copy.created()) return;
    takeOwnership(copy.descriptor(), *attributes);
    m_directory.copyAttributes(name, copy.descriptor());
    setMode(copy.descriptor(), attributes->mode);
    takeAccessRules(copy.descriptor(), *attributes, TakenRules::asTheyWere);
    if (writeAll(copy.descriptor(), *bytes) && copy.syncAndClose()) m_state = State::kept;
}

void FileBackup::restore() noexcept {
    if (m_state == State::nothingThere) {
        m_directory.remove(m_name);
    } else if (m_state == State::kept && m_copy->putInPlace(m_name)) {
        m_state = State::restored;
    }
}

}  // namespace tls1
