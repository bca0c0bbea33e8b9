// Loaded before OpenSSL (LD_PRELOAD): OPENSSL_thread_stop on any thread but the main one takes
// 300 ms longer, then fails the process with status 9 and "thread stop after cleanup" when
// OpenSSL was cleaned up meanwhile, before it hands on to OpenSSL's own. (OpenSSL's cleanup calls
// it on the thread that exits, main's here.)
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <openssl/crypto.h>

extern "C" __attribute__((visibility("default"))) void OPENSSL_thread_stop(void) {
    using Stop = void (*)();
    static const Stop real = reinterpret_cast<Stop>(dlsym(RTLD_NEXT, "OPENSSL_thread_stop"));
    const bool mainThread = gettid() == getpid();
    if (!mainThread) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Without options the call only tells whether OpenSSL is still up.
    if (!mainThread && OPENSSL_init_crypto(0, nullptr) != 1) {
        std::fputs("thread stop after cleanup\n", stderr);
        _exit(9);
    }
    if (real != nullptr) real();
}
