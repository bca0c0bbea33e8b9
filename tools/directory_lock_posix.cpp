#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "directory_lock.h"
#include "file_access.h"
#include "input_files.h"
#include "lock_holder.h"
#include "pair_generation.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

// DIR/.tls1-cert.lock, as on Windows; it stays, as removing it would let a run lock a file that
// the next one no longer finds.
constexpr const char* kLockFile = ".tls1-cert.lock";

class Descriptor {
  public:
    explicit Descriptor(int descriptor = -1) : m_descriptor(descriptor) {}
    ~Descriptor() {
        if (m_descriptor >= 0) close(m_descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(m_descriptor, other.m_descriptor);
        return *this;
    }
    int get() const noexcept { return m_descriptor; }

  private:
    int m_descriptor;
};

// Opened as the pair's files are: no link followed, no wait on a FIFO, close-on-exec so that a
// server the change command starts does not keep the lock.
constexpr int kLockOpen = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool directoryRefusesFiles(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC ||
           error == EDQUOT;
}

// A new lock file may be opened by those who may write the directory, and no one else: its
// owner's (so that the directory's service can lock it when root made it) and, where the
// directory lets its group write, its group's.
void narrowNewLockFile(int lock, const struct stat& directory) {
    const bool groupWrites = (directory.st_mode & S_IWGRP) != 0;
    const uid_t owner = geteuid() == 0 ? directory.st_uid : static_cast<uid_t>(-1);
    const gid_t group = groupWrites ? directory.st_gid : static_cast<gid_t>(-1);
    // Best effort: a file left as the caller's own (0600) is still one no one else can lock.
    if (fchown(lock, owner, group) == 0 && groupWrites)
        fchmod(lock, S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP);
}

// Why the lock file cannot be trusted to stand for the directory's writers, or empty.
std::string untrustedLockFile(int lock, const struct stat& directory) {
    struct stat file {};
    if (fstat(lock, &file) != 0) return std::strerror(errno);
    if (!S_ISREG(file.st_mode)) return "it is not a regular file";
    if (file.st_uid != directory.st_uid && file.st_uid != geteuid() && file.st_uid != 0) {
        return "it belongs to neither the directory's owner nor this user";
    }
    const bool groupMayOpen = (file.st_mode & (S_IRGRP | S_IWGRP)) != 0;
    const bool groupWrites = (directory.st_mode & S_IWGRP) != 0 && file.st_gid == directory.st_gid;
    if ((file.st_mode & (S_IROTH | S_IWOTH)) != 0 || (groupMayOpen && !groupWrites)) {
        return "users who may not write the directory may open it";
    }
    return {};
}

}  // namespace

struct DirectoryLock::Held {
    Descriptor lock;
};

DirectoryLock::DirectoryLock(const std::string& directory, std::chrono::seconds wait,
                             LockFile lockFile)
    : m_held(std::make_unique<Held>()) {
    const Descriptor opened(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A directory the caller may not read is not locked: ensure finds no pair it can judge there,
    // and says so, as it did before there was a lock.
    if (opened.get() < 0 && errno == EACCES) return;
    const auto fail = [&](const std::string& reason) {
        throw UnusableFile("cannot lock directory " + quoted(directory) + ": " + reason);
    };
    struct stat facts {};
    if (opened.get() < 0 || fstat(opened.get(), &facts) != 0) fail(std::strerror(errno));

    // A file in the directory rather than the directory itself, which anyone who may read it can
    // open and lock: only those who may write the pair may open this one.
    const std::string lockPath = quoted(pairPath(directory, ".tls1-cert", ".lock"));
    const bool mayMakeFile = lockFile == LockFile::kMake;
    Descriptor lock(mayMakeFile ? openat(opened.get(), kLockFile, kLockOpen | O_CREAT | O_EXCL,
                                         S_IRUSR | S_IWUSR)
                                : -1);
    if (lock.get() >= 0) {
        narrowNewLockFile(lock.get(), facts);
    } else if (!mayMakeFile || errno == EEXIST || directoryRefusesFiles(errno)) {
        lock = Descriptor(openat(opened.get(), kLockFile, kLockOpen));
        // None, and none can be made: a dry run, or a directory that refuses new files, where
        // ensure can at most rewrite a pair in place.
        if (lock.get() < 0 && errno == ENOENT) return;
        // Another's lock file in a directory the caller may make no file in either (a service
        // whose pair is rewritten in place in root's directory): used as if there were none.
        if (lock.get() < 0 && errno == EACCES && cannotMakeFilesIn(directory) != 0) return;
        if (lock.get() < 0 && errno == ELOOP) fail("the lock file " + lockPath + " is a link");
    }
    if (lock.get() < 0) fail("cannot open the lock file " + lockPath + ": " + std::strerror(errno));
    const std::string untrusted = untrustedLockFile(lock.get(), facts);
    if (!untrusted.empty()) {
        fail("the lock file " + lockPath + " cannot be used: " + untrusted + "; remove it");
    }

    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) fail(std::strerror(errno));
        if (std::chrono::steady_clock::now() >= deadline) {
            throw ToolError(lockTimeoutText(directory, wait, lockHolder(lock.get())), kFailed);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_held->lock = std::move(lock);
}

DirectoryLock::~DirectoryLock() = default;

bool DirectoryLock::held() const noexcept { return m_held->lock.get() >= 0; }

}  // namespace tool
}  // namespace tls1
