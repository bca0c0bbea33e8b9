// One ensure at a time in a directory: two runs started together (a timer and a service's
// start-up, two cron lines) would both create the pair and both run their change command. The
// lock is held while ensure decides, writes the pair and runs the command; it is released when
// the process ends, however it ends, and leaves nothing behind on POSIX systems.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace tls1 {
namespace tool {

// Whether the lock file is made when there is none (POSIX; on Windows it always is).
enum class LockFile { kUseExisting, kMake };

class DirectoryLock {
  public:
    // Waits up to `wait` for the directory's lock. Throws a ToolError (exit 1) when another run
    // still holds it then, naming what holds it where the system tells, and UnusableFile when the
    // directory or its lock file cannot be used.
    //
    // Only those who may write the pair may lock it, so that no one else can hold up its
    // renewal: the lock is DIR/.tls1-cert.lock, made only with LockFile::kMake (not by a dry
    // run, which writes nothing, nor for a pair that is kept).
    // POSIX: an exclusive flock() on that file, opened close-on-exec so that a server the change
    // command starts does not keep it, and as the pair's files are (no link followed, no wait on
    // a FIFO, a regular file). It is made 0600, its owner the directory's (0660 with the
    // directory's group where that group may write the directory), and left in place; one that
    // others may open is refused. A directory the caller may not read, or one that refuses new
    // files and has no lock file the caller may open, is used without a lock.
    // Windows: the file opened for no one else and deleted when closed; a directory that refuses
    // new files is used without a lock, as no pair can be made there.
    DirectoryLock(const std::string& directory, std::chrono::seconds wait, LockFile lockFile);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // False when the directory is used without a lock (see above).
    bool held() const noexcept;

  private:
    struct Held;
    std::unique_ptr<Held> m_held;
};

// "ensure's lock in 'tls' is still held after 10m by process 1234 (flock …); nothing was changed"
std::string lockTimeoutText(const std::string& directory, std::chrono::seconds wait,
                            const std::string& holder);

}  // namespace tool
}  // namespace tls1
