#include <pthread.h>

#include "files/rename_lock.h"

namespace tls1 {

void renewRenameLockInForkedChildren() noexcept {
    // A failure (no memory for the handler) leaves a child with the parent's lock, as before.
    pthread_atfork(nullptr, nullptr, renewRenameLock);
}

}  // namespace tls1
