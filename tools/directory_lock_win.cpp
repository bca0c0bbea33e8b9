#include <windows.h>

#include <thread>

#include "directory_lock.h"
#include "pair_generation.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {

struct DirectoryLock::Held {
    HANDLE file = INVALID_HANDLE_VALUE;
    ~Held() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

DirectoryLock::DirectoryLock(const std::string& directory, std::chrono::seconds wait, LockFile)
    : m_held(std::make_unique<Held>()) {
    const std::string path = pairPath(directory, ".tls1-cert", ".lock");
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        m_held->file =
            CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (m_held->file != INVALID_HANDLE_VALUE) return;
        const DWORD error = GetLastError();
        // Access is denied both by a directory that refuses new files and, for a moment, by the
        // lock file of a run that is just closing it.
        const bool held = error == ERROR_SHARING_VIOLATION ||
                          (error == ERROR_ACCESS_DENIED &&
                           GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES);
        if (!held) return;
        if (std::chrono::steady_clock::now() >= deadline) {
            throw ToolError(lockTimeoutText(directory, wait, "another process"), kFailed);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

DirectoryLock::~DirectoryLock() = default;

bool DirectoryLock::held() const noexcept { return m_held->file != INVALID_HANDLE_VALUE; }

}  // namespace tool
}  // namespace tls1
