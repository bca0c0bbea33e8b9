#include "pending_file.h"

#include <cerrno>
#include <string>

#include <openssl/err.h>
#include <openssl/rand.h>
#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tls1 {
namespace {

int openExclusive(const boost::filesystem::path& path, PendingFile::Access access) noexcept {
#if defined(_WIN32)
    // Windows has no mode bits: the file takes the directory's access rules. Text mode, as the
    // PEM files were always written on Windows.
    (void)access;
    int descriptor = -1;
    if (_wsopen_s(&descriptor, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT, _SH_DENYRW,
                  _S_IREAD | _S_IWRITE) != 0) {
        return -1;
    }
    return descriptor;
#else
    // The mode is given at creation, so the key is never readable by others, whatever the
    // umask, and O_EXCL refuses any file or link already at the name.
    const mode_t mode = access == PendingFile::Access::ownerOnly ? 0600 : 0666;
    int descriptor = -1;
    do {
        descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
#endif
}

bool syncDescriptor(int descriptor) noexcept {
#if defined(_WIN32)
    return _commit(descriptor) == 0;
#else
    int result = 0;
    do {
        result = ::fsync(descriptor);
    } while (result != 0 && errno == EINTR);
    return result == 0;
#endif
}

bool closeDescriptor(int descriptor) noexcept {
#if defined(_WIN32)
    return _close(descriptor) == 0;
#else
    // Not retried on EINTR: the descriptor is released either way on Linux.
    return ::close(descriptor) == 0;
#endif
}

// Anything at the path, a dangling link included.
bool entryExists(const boost::filesystem::path& path) noexcept {
    boost::system::error_code error;
    return boost::filesystem::symlink_status(path, error).type() !=
           boost::filesystem::file_not_found;
}

void removeQuietly(const boost::filesystem::path& path) noexcept {
    boost::system::error_code error;
    boost::filesystem::remove(path, error);
}

}  // namespace

boost::filesystem::path temporaryPathBeside(const boost::filesystem::path& target) {
    unsigned char random[8];
    if (RAND_bytes(random, sizeof random) != 1) {
        ERR_clear_error();
        return {};
    }
    static const char digits[] = "0123456789abcdef";
    std::string suffix;
    for (const unsigned char byte : random) {
        suffix += digits[byte >> 4];
        suffix += digits[byte & 0x0f];
    }
    // Joined as native text, so a file name is never converted to narrow text and back.
    boost::filesystem::path fileName(".");
    fileName += target.filename();
    fileName += "." + suffix + ".tmp";
    return target.parent_path() / fileName;
}

PendingFile::PendingFile(const boost::filesystem::path& target, Access access)
    : m_target(target), m_temporaryPath(temporaryPathBeside(target)) {
    if (!m_temporaryPath.empty()) m_descriptor = openExclusive(m_temporaryPath, access);
    m_created = m_descriptor >= 0;
}

PendingFile::~PendingFile() {
    if (m_descriptor >= 0) closeDescriptor(m_descriptor);
    if (m_created && !m_inPlace) removeQuietly(m_temporaryPath);
}

bool PendingFile::syncAndClose() noexcept {
    const bool synced = syncDescriptor(m_descriptor);
    const bool closed = closeDescriptor(m_descriptor);
    m_descriptor = -1;
    return synced && closed;
}

bool PendingFile::putInPlace() noexcept {
    boost::system::error_code error;
    boost::filesystem::rename(m_temporaryPath, m_target, error);
    m_inPlace = !error;
    return m_inPlace;
}

FileBackup::FileBackup(const boost::filesystem::path& path) : m_path(path) {
    if (!entryExists(path)) {
        m_state = State::nothingThere;
        return;
    }
    m_backupPath = temporaryPathBeside(path);
    if (m_backupPath.empty()) return;
    boost::system::error_code error;
    boost::filesystem::create_hard_link(path, m_backupPath, error);
    m_state = error ? State::notKept : State::kept;
}

FileBackup::~FileBackup() {
    if (m_state == State::kept) removeQuietly(m_backupPath);
}

void FileBackup::restore() noexcept {
    if (m_state == State::nothingThere) {
        removeQuietly(m_path);
    } else if (m_state == State::kept) {
        boost::system::error_code error;
        boost::filesystem::rename(m_backupPath, m_path, error);
        if (!error) m_state = State::restored;
    }
}

bool syncDirectory(const boost::filesystem::path& directory) noexcept {
#if defined(_WIN32)
    (void)directory;
    return true;
#else
    const char* const name = directory.empty() ? "." : directory.c_str();
    const int descriptor = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool synced = syncDescriptor(descriptor) || errno == EINVAL;
    closeDescriptor(descriptor);
    return synced;
#endif
}

}  // namespace tls1
