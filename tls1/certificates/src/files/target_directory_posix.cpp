#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "files/read_limit.h"
#include "files/target_directory.h"

namespace tls1 {
namespace {

template <typename Call>
auto retried(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

FileAttributes attributesFrom(const struct stat& status) {
    return {static_cast<unsigned long>(status.st_uid),
            static_cast<unsigned long>(status.st_gid),
            static_cast<unsigned>(status.st_mode & 07777),
            {}};
}

// Not retried on EINTR: the descriptor is released either way on Linux.
bool closeDescriptor(int descriptor) noexcept { return ::close(descriptor) == 0; }

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (m_descriptor >= 0) closeDescriptor(m_descriptor);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (m_descriptor >= 0) closeDescriptor(m_descriptor);
        m_descriptor = other.release();
    }
    return *this;
}

bool FileDescriptor::close() noexcept { return m_descriptor < 0 || closeDescriptor(release()); }

TargetDirectory::TargetDirectory(const boost::filesystem::path& directory) : m_path(directory) {
    const char* const name = m_path.empty() ? "." : m_path.c_str();
    int descriptor = retried([name] { return ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    m_syncable = descriptor >= 0;
    // A directory that may be written but not read (mode 0333) can still be worked in by name.
    if (descriptor < 0 && errno == EACCES) {
        descriptor = retried([name] { return ::open(name, O_PATH | O_DIRECTORY | O_CLOEXEC); });
    }
    m_native = descriptor;
}

TargetDirectory::~TargetDirectory() {
    if (m_native >= 0) closeDescriptor(static_cast<int>(m_native));
}

bool TargetDirectory::opened() const noexcept { return m_native >= 0; }

FileDescriptor TargetDirectory::createFile(const FileName& name, NewFileAccess access,
                                           bool& denied) const {
    // The mode is given at creation, so the key is never readable by others, whatever the umask.
    const mode_t mode = access == NewFileAccess::ownerOnly ? 0600 : 0666;
    FileDescriptor file(retried([&] {
        return ::openat(static_cast<int>(m_native), name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    }));
    denied = !file && (errno == EACCES || errno == EPERM);
    return file;
}

FileDescriptor TargetDirectory::openForWriting(const FileName& name) const {
    // Non-blocking, so a FIFO put there meanwhile cannot hold the open; refused below.
    FileDescriptor file(retried([&] {
        return ::openat(static_cast<int>(m_native), name.c_str(),
                        O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }));
    struct stat status;
    if (file && (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))) return {};
    return file;
}

std::optional<FileAttributes> TargetDirectory::plainFile(const FileName& name) const {
    struct stat status;
    if (::fstatat(static_cast<int>(m_native), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return attributesFrom(status);
}

bool TargetDirectory::holds(const FileName& name) const {
    struct stat status;
    return ::fstatat(static_cast<int>(m_native), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::string> TargetDirectory::readFile(const FileName& name) const {
    const FileDescriptor file(retried([&] {
        return ::openat(static_cast<int>(m_native), name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }));
    struct stat status;
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uintmax_t>(status.st_size) > kMaxReadBytes) {
        return std::nullopt;
    }
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t length = retried([&] { return ::read(file.get(), buffer, sizeof buffer); });
        if (length < 0) return std::nullopt;
        if (length == 0) return content;
        content.append(buffer, static_cast<std::size_t>(length));
        if (content.size() > kMaxReadBytes) return std::nullopt;  // it grew meanwhile
    }
}

bool TargetDirectory::rename(const FileName& from, const FileName& to,
                             bool& targetHeld) const noexcept {
    targetHeld = false;  // an open file never stops a rename here
    return ::renameat(static_cast<int>(m_native), from.c_str(), static_cast<int>(m_native),
                      to.c_str()) == 0;
}

bool TargetDirectory::remove(const FileName& name) const noexcept {
    return ::unlinkat(static_cast<int>(m_native), name.c_str(), 0) == 0;
}

void TargetDirectory::sync() const noexcept {
    // A file system that cannot sync a directory has nothing more to make durable.
    if (m_syncable) retried([this] { return ::fsync(static_cast<int>(m_native)); });
}

bool syncFile(int descriptor) noexcept {
    return retried([descriptor] { return ::fsync(descriptor); }) == 0;
}

bool truncateFile(int descriptor) noexcept {
    return retried([descriptor] { return ::ftruncate(descriptor, 0); }) == 0;
}

void useBinaryMode(int /*descriptor*/) noexcept {}

std::optional<FileAttributes> attributesOf(int descriptor) noexcept {
    struct stat status;
    if (::fstat(descriptor, &status) != 0) return std::nullopt;
    return attributesFrom(status);
}

bool setMode(int descriptor, unsigned mode) noexcept {
    return ::fchmod(descriptor, static_cast<mode_t>(mode)) == 0;
}

bool takeOwnership(int descriptor, const FileAttributes& replaced) noexcept {
    const auto owner = static_cast<uid_t>(replaced.owner);
    const auto group = static_cast<gid_t>(replaced.group);
    if (::fchown(descriptor, owner, group) != 0) {
        // Without the right to give a file away, a group of the caller's own may still be given.
        ::fchown(descriptor, static_cast<uid_t>(-1), group);
    }
    const std::optional<FileAttributes> now = attributesOf(descriptor);
    return now && now->group == replaced.group;
}

// Owner, group and mode are the access rules here.
void takeAccessRules(int /*descriptor*/, const FileAttributes& /*replaced*/,
                     TakenRules /*rules*/) noexcept {}

bool keyRulesKeptInPlace(const FileAttributes& /*key*/) noexcept { return true; }

}  // namespace tls1
