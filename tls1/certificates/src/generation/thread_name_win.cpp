#include "generation/thread_name.h"

namespace tls1 {

// SetThreadDescription is missing from older Windows versions; the name is only a debugging
// aid, so the thread stays unnamed.
void nameThisThread(const char*) noexcept {}

}  // namespace tls1
