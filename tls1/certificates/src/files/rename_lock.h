// The lock under which this process's generations put their pairs in place, and how it follows
// fork().
#pragma once

#include <mutex>

namespace tls1 {

// Held around the copy of the old certificate and the two renames, so that two generations
// writing the same paths at once leave a matching pair. Made on first use and never destroyed:
// a generation still running when the process exits may reach it after the static objects go.
// The first use also registers, where the platform forks, a handler that gives a forked child a
// fresh lock: the thread that held the parent's, if any, is not copied into the child, which
// would otherwise wait for it for ever.
std::mutex& renameLock();

// In a forked child: a fresh, unlocked lock in place of the parent's. Only the forking thread
// runs in the child, and it never forks while it holds the lock, so no one in the child holds
// it or is inside what it guards; the state on disk is the parent's thread's to finish.
void renewRenameLock() noexcept;

// The platform's part, in rename_lock_posix.cpp and _win.cpp: registers renewRenameLock to run
// in every forked child.
void renewRenameLockInForkedChildren() noexcept;

}  // namespace tls1
