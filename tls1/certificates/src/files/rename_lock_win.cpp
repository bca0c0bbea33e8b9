#include "files/rename_lock.h"

namespace tls1 {

// Windows has no fork: a new process starts with a lock of its own.
void renewRenameLockInForkedChildren() noexcept {}

}  // namespace tls1
