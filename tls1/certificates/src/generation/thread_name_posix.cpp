/*
 * Names the calling thread through pthreads and drops any error code.
 */
#include <pthread.h>

#include "generation/thread_name.h"

namespace tls1 {

void nameThisThread(const char* name) noexcept { pthread_setname_np(pthread_self(), name); }

}  // namespace tls1
