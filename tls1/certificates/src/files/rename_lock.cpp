#include "files/rename_lock.h"

#include <new>
#include <type_traits>

namespace tls1 {
namespace {

std::aligned_storage_t<sizeof(std::mutex), alignof(std::mutex)> g_lockStorage;

std::mutex& lockInStorage() noexcept {
    return *std::launder(reinterpret_cast<std::mutex*>(&g_lockStorage));
}

}  // namespace

std::mutex& renameLock() {
    static const bool made = [] {
        ::new (&g_lockStorage) std::mutex;
        renewRenameLockInForkedChildren();
        return true;
    }();
    (void)made;
    return lockInStorage();
}

// The parent's lock is left as it was, not destroyed: it may be held, by a thread that is not
// here to release it.
void renewRenameLock() noexcept { ::new (&g_lockStorage) std::mutex; }

}  // namespace tls1
