#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "generation/thread_priority.h"

namespace tls1 {

// Linux keeps a nice value for each thread: this one alone is lowered.
void lowerThisThreadsPriority() noexcept {
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
}

}  // namespace tls1
