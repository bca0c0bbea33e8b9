#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "generation/key_search_platform.h"
#include "generation/key_search_slot.h"

namespace tls1 {

// SetThreadDescription is missing from older Windows versions; the name is only a debugging
// aid, so the thread stays unnamed.
void nameThisThread(const char*) noexcept {}

void lowerThisThreadsPriority() noexcept {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
}

// Windows has no fork: a new process starts with a count of its own.
void forgetKeySearchesInForkedChildren() noexcept {}

}  // namespace tls1
