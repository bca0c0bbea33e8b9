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

class DirectoryLock {
  public:
    // Waits up to `wait` for the directory's lock. Throws a ToolError (exit 1) when another run
    // still holds it then, and UnusableFile when the directory cannot be opened for another reason.
    //
    // POSIX: an exclusive flock() on the directory itself, opened close-on-exec so that a
    // server the change command starts does not keep it; a directory the caller may not read
    // is used without a lock.
    // Windows: DIR\.tls1-cert.lock opened for no one else and deleted when closed; a directory
    // that refuses new files is used without a lock, as no pair can be made there.
    DirectoryLock(const std::string& directory, std::chrono::seconds wait);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

  private:
    struct Held;
    std::unique_ptr<Held> m_held;
};

// "another ensure in 'tls' still holds its lock after 10m; nothing was changed"
std::string lockTimeoutText(const std::string& directory, std::chrono::seconds wait);

}  // namespace tool
}  // namespace tls1
