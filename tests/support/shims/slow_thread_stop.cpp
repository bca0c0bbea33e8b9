// Loaded before OpenSSL (LD_PRELOAD): OPENSSL_thread_stop on any thread but the main one takes
// 300 ms longer, then fails the process with status 9 and "thread stop after cleanup" when
// OpenSSL was cleaned up meanwhile, before it hands on to OpenSSL's own. (OpenSSL's cleanup calls
// it on the thread that exits, main's here.)
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <openssl/crypto.h>

namespace {

std::atomic<int> g_slowedStops{0};

// Registered as the shim loads, before OpenSSL registers its cleanup, so run after it: the
// process lives on for up to two seconds while a slowed stop is still to find out.
void awaitSlowedStops() {
    for (int waited = 0; g_slowedStops.load() > 0 && waited < 200; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

__attribute__((constructor)) void registerAwait() { std::atexit(awaitSlowedStops); }

}  // namespace

extern "C" __attribute__((visibility("default"))) void OPENSSL_thread_stop(void) {
    using Stop = void (*)();
    static const Stop real = reinterpret_cast<Stop>(dlsym(RTLD_NEXT, "OPENSSL_thread_stop"));
    if (gettid() != getpid()) {
        ++g_slowedStops;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Without options the call only tells whether OpenSSL is still up.
        if (OPENSSL_init_crypto(0, nullptr) != 1) {
            std::fputs("thread stop after cleanup\n", stderr);
            _exit(9);
        }
        --g_slowedStops;
    }
    if (real != nullptr) real();
}
