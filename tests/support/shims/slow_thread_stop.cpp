// Loaded before OpenSSL (LD_PRELOAD): OPENSSL_thread_stop and EVP_PKEY_free on any thread but
// the main one take 300 ms longer, then fail the process with status 9 and "thread stop after
// cleanup" (or "key freed after cleanup") when OpenSSL was cleaned up meanwhile, before they hand
// on to OpenSSL's own. The key a program names with tls1_test_watch_key fails it likewise when
// it is freed on any thread once OpenSSL is gone. (OpenSSL's cleanup calls OPENSSL_thread_stop
// on the thread that exits, main's here.)
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

std::atomic<int> g_slowedStops{0};
std::atomic<const EVP_PKEY*> g_watchedKey{nullptr};

// Registered as the shim loads, before OpenSSL registers its cleanup, so run after it: the
// process lives on for up to two seconds while a slowed stop is still to find out.
void awaitSlowedStops() {
    for (int waited = 0; g_slowedStops.load() > 0 && waited < 200; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

__attribute__((constructor)) void registerAwait() { std::atexit(awaitSlowedStops); }

// Ends the process with the failure when OpenSSL is gone. Without options the call only tells
// whether OpenSSL is still up.
void requireOpenSsl(const char* failure) {
    if (OPENSSL_init_crypto(0, nullptr) != 1) {
        std::fputs(failure, stderr);
        _exit(9);
    }
}

// On a thread but main's: a moment's delay, then the end of the process when OpenSSL was
// cleaned up meanwhile.
void slowedOnOtherThreads(const char* failure) {
    if (gettid() == getpid()) return;
    ++g_slowedStops;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    requireOpenSsl(failure);
    --g_slowedStops;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void OPENSSL_thread_stop(void) {
    using Stop = void (*)();
    static const Stop real = reinterpret_cast<Stop>(dlsym(RTLD_NEXT, "OPENSSL_thread_stop"));
    slowedOnOtherThreads("thread stop after cleanup\n");
    if (real != nullptr) real();
}

extern "C" __attribute__((visibility("default"))) void EVP_PKEY_free(EVP_PKEY* key) {
    using Free = void (*)(EVP_PKEY*);
    static const Free real = reinterpret_cast<Free>(dlsym(RTLD_NEXT, "EVP_PKEY_free"));
    if (key != nullptr) {
        if (key == g_watchedKey.load()) requireOpenSsl("key freed after cleanup\n");
        slowedOnOtherThreads("key freed after cleanup\n");
    }
    if (real != nullptr) real(key);
}

// Found by the program with dlsym where the shim is loaded.
extern "C" __attribute__((visibility("default"))) void tls1_test_watch_key(const EVP_PKEY* key) {
    g_watchedKey = key;
}
