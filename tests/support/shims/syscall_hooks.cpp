/*
 * Defines write, fsync, fdatasync, openat, rename and renameat in place of the C library's, so a
 * test can watch or disturb the file work of the code in its process. Each hook first notes the
 * call or runs a test's callback as the flags ask, then makes the real call through syscall(),
 * which cannot come back into a hook; openat alone calls back afterwards. Scoped objects at the
 * end set the flags in their constructors and clear them in their destructors. Their state is
 * global, so two objects of one type must not overlap.
 */
#include "syscall_hooks.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <set>

namespace {

// Guards the maps, the set and the event list. The flags are atomic so that a hook can test them
// without taking it.
std::mutex g_lock;
std::atomic<bool> g_watchingWrites{false};
std::map<ino_t, tls1::test::FirstWrite> g_firstWrites;

std::atomic<bool> g_recordingEvents{false};
std::vector<tls1::test::FileEvent> g_events;

std::atomic<bool> g_callingBeforeFirstWrite{false};
std::function<void()> g_beforeFirstWrite;
std::set<ino_t> g_calledFor;

std::atomic<bool> g_callingBeforeSync{false};
std::function<void()> g_beforeSync;

std::atomic<bool> g_callingAfterRefusedCreate{false};
std::function<void()> g_afterRefusedCreate;

std::atomic<bool> g_swapArmed{false};
std::atomic<bool> g_swapped{false};
std::string g_directory;
std::string g_movedTo;
std::string g_linkTarget;

// The kernel returns the names back to back, each ended by a NUL: "user.a" and "user.b" give
// length 14, and the offset goes 0, 7, 14. A failure gives -1, so the loop never runs and the list
// is empty.
std::vector<std::string> attributeNames(int descriptor) {
    char names[4096];
    const ssize_t length = flistxattr(descriptor, names, sizeof names);
    std::vector<std::string> listed;
    for (ssize_t offset = 0; offset < length;) {
        listed.emplace_back(names + offset);
        offset += static_cast<ssize_t>(listed.back().size()) + 1;
    }
    return listed;
}

void noteWrite(int descriptor) {
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return;
    if (g_callingBeforeFirstWrite) {
        bool first = false;
        {
            const std::lock_guard<std::mutex> locked(g_lock);
            // Only the insert is under the lock. The callback runs outside it because its own
            // writes come through this function again, and the mutex is not recursive; the inode
            // is already in the set by then, so writing to the same file does not call it again.
            first = g_calledFor.insert(status.st_ino).second;
        }
        if (first) g_beforeFirstWrite();
    }
    const std::lock_guard<std::mutex> locked(g_lock);
    if (g_watchingWrites && g_firstWrites.count(status.st_ino) == 0) {
        // Taken before the bytes go out, so it shows the file as it was while still unwritten. The
        // mask drops the file type: 0100600 becomes 0600.
        g_firstWrites.emplace(status.st_ino,
                              tls1::test::FirstWrite{status.st_mode & 07777u, status.st_uid,
                                                     status.st_gid, attributeNames(descriptor)});
    }
    if (g_recordingEvents) {
        g_events.push_back({tls1::test::FileEvent::Kind::write, status.st_ino, false, {}});
    }
}

void noteSync(int descriptor) {
    if (g_callingBeforeSync) g_beforeSync();
    struct stat status;
    if (!g_recordingEvents || fstat(descriptor, &status) != 0) return;
    const std::lock_guard<std::mutex> locked(g_lock);
    g_events.push_back(
        {tls1::test::FileEvent::Kind::sync, status.st_ino, S_ISDIR(status.st_mode), {}});
}

// Has to run before the rename, while the old name still leads to the inode. A symlink is noted as
// itself, since that is what a rename moves.
void noteRename(int fromDirectory, const char* from, const char* to) {
    struct stat status;
    if (!g_recordingEvents || fstatat(fromDirectory, from, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    const std::lock_guard<std::mutex> locked(g_lock);
    g_events.push_back({tls1::test::FileEvent::Kind::rename, status.st_ino, false, to});
}

void swapOnce() {
    // The exchange lets just one rename, on one thread, do the swap. The raw calls keep the swap
    // itself out of the recorded events.
    if (!g_swapArmed.exchange(false)) return;
    syscall(SYS_rename, g_directory.c_str(), g_movedTo.c_str());
    syscall(SYS_symlink, g_linkTarget.c_str(), g_directory.c_str());
    g_swapped = true;
}

}  // namespace

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count) {
    if (g_watchingWrites || g_recordingEvents || g_callingBeforeFirstWrite) noteWrite(descriptor);
    return static_cast<ssize_t>(syscall(SYS_write, descriptor, bytes, count));
}

extern "C" int fsync(int descriptor) {
    noteSync(descriptor);
    return static_cast<int>(syscall(SYS_fsync, descriptor));
}

extern "C" int fdatasync(int descriptor) {
    noteSync(descriptor);
    return static_cast<int>(syscall(SYS_fdatasync, descriptor));
}

extern "C" int openat(int directory, const char* path, int flags, ...) {
    mode_t mode = 0;
    // The mode argument exists only for these flags. O_TMPFILE includes the O_DIRECTORY bit, so it
    // is compared whole; a plain directory open would otherwise read an argument nobody passed.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    const int result = static_cast<int>(syscall(SYS_openat, directory, path, flags, mode));
    // Disarmed before the callback runs, so an openat refused inside it cannot call it again. The
    // refusal's errno is put back for the caller, as the callback may change it.
    if (result < 0 && (flags & O_CREAT) != 0 && (errno == EACCES || errno == EPERM) &&
        g_callingAfterRefusedCreate.exchange(false)) {
        const int reason = errno;
        g_afterRefusedCreate();
        errno = reason;
    }
    return result;
}

extern "C" int rename(const char* from, const char* to) noexcept {
    swapOnce();
    noteRename(AT_FDCWD, from, to);
    return static_cast<int>(syscall(SYS_rename, from, to));
}

extern "C" int renameat(int fromDirectory, const char* from, int toDirectory,
                        const char* to) noexcept {
    swapOnce();
    noteRename(fromDirectory, from, to);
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

FileEvents::FileEvents() {
    const std::lock_guard<std::mutex> locked(g_lock);
    g_events.clear();
    g_recordingEvents = true;
}

FileEvents::~FileEvents() { g_recordingEvents = false; }

std::vector<FileEvent> FileEvents::seen() const {
    const std::lock_guard<std::mutex> locked(g_lock);
    return g_events;
}

BeforeFirstWrite::BeforeFirstWrite(std::function<void()> atFirstWrite) {
    const std::lock_guard<std::mutex> locked(g_lock);
    g_calledFor.clear();
    g_beforeFirstWrite = std::move(atFirstWrite);
    g_callingBeforeFirstWrite = true;
}

BeforeFirstWrite::~BeforeFirstWrite() { g_callingBeforeFirstWrite = false; }

// The flag is set last, so a hook that sees it finds the function in place. It stays set during
// the callback, which therefore must not sync through these hooks, or it would call itself without
// end.
BeforeEachSync::BeforeEachSync(std::function<void()> beforeSync) {
    g_beforeSync = std::move(beforeSync);
    g_callingBeforeSync = true;
}

BeforeEachSync::~BeforeEachSync() { g_callingBeforeSync = false; }

AfterRefusedCreate::AfterRefusedCreate(std::function<void()> afterRefusal) {
    g_afterRefusedCreate = std::move(afterRefusal);
    g_callingAfterRefusedCreate = true;
}

AfterRefusedCreate::~AfterRefusedCreate() { g_callingAfterRefusedCreate = false; }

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
