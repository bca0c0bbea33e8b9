// How the library follows the process's exit and fork(); the states it follows are in
// common/running_generations.h, the whole picture in docs/internals.md ("Exit and fork").
#pragma once

namespace tls1 {

// Once per process, before the first launch, where the platform needs them: an exit handler
// that waits for running generations, registered after OpenSSL's own cleanup handler and so run
// before it, the fork handlers of the generation count, and the rename lock with its own
// (generation_exit_posix.cpp). Nothing on Windows (generation_exit_win.cpp).
void followProcessExitAndFork();

}  // namespace tls1
