#include "syscall_hooks.h"

#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace {

std::mutex g_lock;
std::atomic<bool> g_watchingWrites{false};
std::map<ino_t, tls1::test::FirstWrite> g_firstWrites;

std::atomic<bool> g_swapArmed{false};
std::atomic<bool> g_swapped{false};
std::string g_directory;
std::string g_movedTo;
std::string g_linkTarget;

void noteWrite(int descriptor) {
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return;
    const std::lock_guard<std::mutex> locked(g_lock);
    g_firstWrites.emplace(status.st_ino, tls1::test::FirstWrite{status.st_mode & 07777u,
                                                                status.st_uid, status.st_gid});
}

void swapOnce() {
    if (!g_swapArmed.exchange(false)) return;
    syscall(SYS_rename, g_directory.c_str(), g_movedTo.c_str());
    syscall(SYS_symlink, g_linkTarget.c_str(), g_directory.c_str());
    g_swapped = true;
}

}  // namespace

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count) {
    if (g_watchingWrites) noteWrite(descriptor);
    return static_cast<ssize_t>(syscall(SYS_write, descriptor, bytes, count));
}

extern "C" int rename(const char* from, const char* to) noexcept {
    swapOnce();
    return static_cast<int>(syscall(SYS_rename, from, to));
}

extern "C" int renameat(int fromDirectory, const char* from, int toDirectory,
                        const char* to) noexcept {
    swapOnce();
    return static_cast<int>(syscall(SYS_renameat, fromDirectory, from, toDirectory, to));
}

namespace tls1 {
namespace test {

FirstWrites::FirstWrites() {
    const std::lock_guard<std::mutex> locked(g_lock);
    g_firstWrites.clear();
    g_watchingWrites = true;
}

FirstWrites::~FirstWrites() { g_watchingWrites = false; }

std::map<ino_t, FirstWrite> FirstWrites::seen() const {
    const std::lock_guard<std::mutex> locked(g_lock);
    return g_firstWrites;
}

SwapBeforeRename::SwapBeforeRename(const std::string& directory, const std::string& movedTo,
                                   const std::string& linkTarget) {
    g_directory = directory;
    g_movedTo = movedTo;
    g_linkTarget = linkTarget;
    g_swapped = false;
    g_swapArmed = true;
}

SwapBeforeRename::~SwapBeforeRename() { g_swapArmed = false; }

bool SwapBeforeRename::swapped() const { return g_swapped; }

}  // namespace test
}  // namespace tls1
