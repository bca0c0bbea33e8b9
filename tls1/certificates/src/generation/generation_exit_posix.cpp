// A process that exits runs its exit handlers while generations may still run on other threads.
// OpenSSL's handler frees what they use, so the library's handler, run before it, waits for their
// work; a forked child has none of the parent's other threads, so its count starts anew. How the
// two follow a generation's states: docs/internals.md, "Exit and fork".
#include <pthread.h>

#include <cstdlib>
#include <mutex>

#include <openssl/crypto.h>

#include "common/running_generations.h"
#include "files/rename_lock.h"
#include "generation/generation_exit.h"
#include "tracing_hooks.h"

namespace tls1 {
namespace {

void waitAtExit() {
    // Generations left calling the collector still point into the tracing state.
    tracing::keepStateToTheEnd();
    waitForRunningGenerations();
}

}  // namespace

void followProcessExitAndFork() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        makeGenerationCount();
        // Made here, on the caller's thread, before any generation's thread exists: a child
        // forked while another thread made it would wait for that thread for ever.
        renameLock();
        // Registers OpenSSL's cleanup handler if it is not registered yet: handlers run in the
        // reverse order of their registration. A call without options returns at once and
        // registers nothing; any other call does, or one before it did.
        OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
        std::atexit(waitAtExit);
        pthread_atfork(holdCountForFork, releaseCountInParent, restartCountInChild);
    });
}

}  // namespace tls1
