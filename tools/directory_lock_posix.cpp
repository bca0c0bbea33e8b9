#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "directory_lock.h"
#include "input_files.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {

struct DirectoryLock::Held {
    int descriptor = -1;
    ~Held() {
        if (descriptor >= 0) close(descriptor);
    }
};

DirectoryLock::DirectoryLock(const std::string& directory, std::chrono::seconds wait)
    : m_held(std::make_unique<Held>()) {
    m_held->descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory the caller may not read is not locked: ensure finds no pair it can judge there,
    // and says so, as it did before there was a lock.
    if (m_held->descriptor < 0 && errno == EACCES) return;
    if (m_held->descriptor < 0) {
        throw UnusableFile("cannot lock directory " + quoted(directory) + ": " +
                           std::strerror(errno));
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (flock(m_held->descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            throw ToolError(
                "cannot lock directory " + quoted(directory) + ": " + std::strerror(errno),
                kFailed);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            throw ToolError(lockTimeoutText(directory, wait), kFailed);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

DirectoryLock::~DirectoryLock() = default;

}  // namespace tool
}  // namespace tls1
