#include "generation/openssl_state.h"

#include <stdexcept>

#include <openssl/crypto.h>

namespace tls1 {

void requireOpenSsl() {
    // Without options the call only tells whether OpenSSL is up: after its cleanup it answers 0,
    // and has no error queue left to put an entry in.
    if (OPENSSL_init_crypto(0, nullptr) != 1) {
        throw std::runtime_error(
            "Failed to generate certificate: OpenSSL has already been cleaned up.");
    }
}

}  // namespace tls1
