// What every fuzz target shares: a quiet component log and the use of an object it was given.
#pragma once

#include <memory>
#include <string>

#include "tls1/certificate.h"

namespace tls1 {
namespace fuzz {

// Turns the "tls" logger off: a failure line for each of millions of inputs is only noise.
void silenceComponentLog();

// Calls every operation that needs no key file on a certificate the library made, and aborts
// when the answers disagree with each other (a fault the sanitizers would not see).
void exercise(const ICertificate& certificate);

// True when the operation threw one of the library's documented failures.
template <typename Operation>
bool failsAsDocumented(Operation operation) {
    try {
        operation();
        return false;
    } catch (const std::runtime_error&) {
        return true;
    }
}

}  // namespace fuzz
}  // namespace tls1
