// Failures the library meets itself (a null OpenSSL object, a file that cannot be opened).
#pragma once

#include <stdexcept>

#include <openssl/err.h>

namespace tls1 {

// Throws std::runtime_error with the message, after emptying the thread's OpenSSL error queue
// so the entries that led here do not surface in a later, unrelated call.
[[noreturn]] inline void throwFailure(const char* message) {
    ERR_clear_error();
    throw std::runtime_error(message);
}

}  // namespace tls1
