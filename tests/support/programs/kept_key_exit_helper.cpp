// A process that leaves while a generation over a kept key (the tool's --keep-key) is under way,
// through the internal entry as the tool reaches it (the library's static twin):
//
//   tls1_kept_key_exit_helper static-kept-key DIRECTORY
//       the future in static storage, made before main (so destroyed after every exit handler
//       registered later); a failing generation (into a missing directory) over a kept RSA-2048
//       key made by the helper; main returns while it runs
#include <dlfcn.h>

#include <future>
#include <iostream>
#include <memory>
#include <string>

#include <openssl/evp.h>

#include "tls1/certificate.h"
#include "tls1_internal/entry.h"

namespace {

std::future<std::unique_ptr<tls1::ICertificate>> g_pending;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "static-kept-key") {
        std::cerr << "usage: tls1_kept_key_exit_helper static-kept-key DIRECTORY\n";
        return 2;
    }
    const std::string directory = argv[2];
    tls1::internal::GenerationRequest request;
    request.key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048}));
    if (!request.key) return 2;
    // The slowed thread stop's shim, where it is loaded, fails a free of this key after OpenSSL's
    // cleanup.
    using Watch = void (*)(const EVP_PKEY*);
    if (const auto watch = reinterpret_cast<Watch>(dlsym(RTLD_DEFAULT, "tls1_test_watch_key"))) {
        watch(request.key.get());
    }
    // Into a missing directory: no certificate is made that would hold the key too, so the
    // request's is its last reference.
    g_pending = tls1::internal::generate("host", directory + "/missing", std::move(request));
    return 0;
}
