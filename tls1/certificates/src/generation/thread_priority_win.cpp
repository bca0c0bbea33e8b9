/*
 * Lowers only the calling thread, through a pseudo-handle that needs no closing.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "generation/thread_priority.h"

namespace tls1 {

void lowerThisThreadsPriority() noexcept {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
}

}  // namespace tls1
