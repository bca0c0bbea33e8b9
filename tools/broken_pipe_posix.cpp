#include <signal.h>

#include <atomic>

#include "broken_pipe.h"
#include "broken_pipe_posix.h"

namespace tls1 {
namespace tool {
namespace {

// Whether SIGPIPE came ignored from the tool's parent: its children get it that way too.
std::atomic<bool> g_ignoredAtStart{false};

}  // namespace

void reportBrokenPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction previous {};
    if (sigaction(SIGPIPE, &ignore, &previous) == 0) {
        g_ignoredAtStart.store(previous.sa_handler == SIG_IGN);
    }
}

short restoreBrokenPipeSignal(posix_spawnattr_t& attributes) {
    if (g_ignoredAtStart.load()) return 0;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    return POSIX_SPAWN_SETSIGDEF;
}

}  // namespace tool
}  // namespace tls1
