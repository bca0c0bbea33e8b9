// A process that leaves while a generation over a kept key (the tool's --keep-key) is under way,
// through the internal entry as the tool reaches it (the library's static twin):
//
//   tls1_kept_key_exit_helper static-kept-key DIRECTORY
//       the future in static storage, made before main (so destroyed after every exit handler
//       registered later); a failing generation (into a missing directory) over a kept RSA-2048
//       key made by the helper; main returns while it runs
//   tls1_kept_key_exit_helper callout-past-grace DIRECTORY
//       a tracing collector whose task begin takes 1.5 s, past the second an exit waits for a
//       call out; std::exit while the generation of "host" over such a key is in it; the
//       process lingers two seconds after OpenSSL's cleanup
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include <openssl/evp.h>

#include "tls1/certificate.h"
#include "tls1_internal/entry.h"

namespace {

std::future<std::unique_ptr<tls1::ICertificate>> g_pending;

void linger() { std::this_thread::sleep_for(std::chrono::seconds(2)); }

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "static-kept-key" && mode != "callout-past-grace") {
        std::cerr << "usage: tls1_kept_key_exit_helper static-kept-key|callout-past-grace "
                     "DIRECTORY\n";
        return 2;
    }
    const std::string directory = argv[2];
    if (mode == "callout-past-grace") {
        setenv("TLS1_TRACING_COLLECTOR", TLS1_ACTING_COLLECTOR, 1);
        setenv("TLS1_TEST_COLLECTOR_ACTION", "stall", 1);
        // Registered before the first generation, so it runs after OpenSSL's cleanup: the
        // abandoned generation comes back from its call out while the process still lives.
        std::atexit(linger);
    }
    tls1::internal::GenerationRequest request;
    request.key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048}));
    if (!request.key) return 2;
    // The slowed thread stop's shim, where it is loaded, fails a free of this key after OpenSSL's
    // cleanup.
    using Watch = void (*)(const EVP_PKEY*);
    if (const auto watch = reinterpret_cast<Watch>(dlsym(RTLD_DEFAULT, "tls1_test_watch_key"))) {
        watch(request.key.get());
    }
    if (mode == "callout-past-grace") {
        const auto pending = tls1::internal::generate("host", directory, std::move(request));
        std::exit(0);
    }
    // Into a missing directory: no certificate is made that would hold the key too, so the
    // request's is its last reference.
    g_pending = tls1::internal::generate("host", directory + "/missing", std::move(request));
    return 0;
}
