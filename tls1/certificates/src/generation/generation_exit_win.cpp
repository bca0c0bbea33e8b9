// Windows ends every other thread of an exiting process before the DLLs are told to detach,
// where OpenSSL cleans up, and waiting there for a generation would never end. The caller's
// own exit handlers, which destroy a future still held, run before that. Windows has no fork.
#include "generation/generation_exit.h"

namespace tls1 {

void followProcessExitAndFork() {}

}  // namespace tls1
