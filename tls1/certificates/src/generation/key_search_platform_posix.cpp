#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "generation/key_search_platform.h"
#include "generation/key_search_slot.h"

namespace tls1 {

void nameThisThread(const char* name) noexcept { pthread_setname_np(pthread_self(), name); }

// Linux keeps a nice value for each thread: this one alone is lowered.
void lowerThisThreadsPriority() noexcept {
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
}

void forgetKeySearchesInForkedChildren() noexcept {
    // A failure (no memory for the handler) leaves a child with the parent's count: it then
    // runs one search per generation, which is slower but whole.
    pthread_atfork(nullptr, nullptr, resetKeySearchCount);
}

}  // namespace tls1
